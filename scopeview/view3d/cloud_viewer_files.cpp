// The 3-D view's cloud files: PCD, PLY and image-cloud PNG read into named clouds, and the current
// cloud written when a frame is saved.
//
// The image cloud: a 16-bit three-channel PNG, one pixel per point, x and y signed and z unsigned
// samples in tenths of a millimetre. A file whose first byte is '2' carries a time stamp over its
// first 19 bytes (pixels 0 to 3), which holds no point.
#include <QString>

#include <opencv2/imgcodecs.hpp>
#include <pcl/io/pcd_io.h>
#include <pcl/io/ply_io.h>

#include <cmath>
#include <exception>

#include "cloud_viewer.h"
#include "ui_language.h"

namespace {

constexpr int kStampedPixels = 4;  // the 19 stamp bytes cover pixels 0 to 3

// Samples of the PNG form: the coordinate in tenths of a millimetre, truncated toward zero and held
// within the sample range; NaN gives 0. Counts the samples it had to hold.
class ImageCloudEncoder {
 public:
  uint16_t Signed(float coordinate) { return Encode(coordinate, -32768.0, 32767.0); }
  uint16_t Unsigned(float coordinate) { return Encode(coordinate, 0.0, 65535.0); }
  size_t clipped = 0;

 private:
  uint16_t Encode(float coordinate, double low, double high) {
    const double tenths = std::trunc(10.0 * static_cast<double>(coordinate));
    if (std::isnan(tenths)) return 0;
    if (tenths < low || tenths > high) {
      ++clipped;
      return static_cast<uint16_t>(static_cast<int32_t>(tenths < low ? low : high));
    }
    return static_cast<uint16_t>(static_cast<int32_t>(tenths));
  }
};

// The points of an image cloud (pixels with z = 0 and the stamp's pixels left out), white.
bool ReadImageCloud(const std::string& path, pcl::PointCloud<PointT>* points) {
  const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
  if (image.empty() || image.total() == 0 || image.type() != CV_16UC3) return false;
  const bool stamped = image.data[0] == '2';
  int index = 0;
  for (int r = 0; r < image.rows; ++r) {
    const cv::Vec3w* row = image.ptr<cv::Vec3w>(r);
    for (int c = 0; c < image.cols; ++c, ++index) {
      if ((stamped && index < kStampedPixels) || row[c][2] == 0) continue;
      PointT point;
      point.x = 0.1f * static_cast<float>(static_cast<int16_t>(row[c][0]));
      point.y = 0.1f * static_cast<float>(static_cast<int16_t>(row[c][1]));
      point.z = 0.1f * static_cast<float>(row[c][2]);
      point.r = point.g = point.b = point.a = 255;
      points->push_back(point);
    }
  }
  return true;
}

// The request path with its last ".pcd" replaced by ".png" (".png" added when it has none).
std::string PngPath(const std::string& path) {
  const size_t at = path.rfind(".pcd");
  return at == std::string::npos ? path + ".png" : path.substr(0, at) + ".png" + path.substr(at + 4);
}

}  // namespace

bool CloudViewer::LoadCloudFile(const std::string& path, int kind) {
  pcl::PointCloud<PointT> points;
  if (kind == 1) {
    if (!ReadImageCloud(path, &points)) return false;
    if (points.empty()) return true;
    std::lock_guard<std::recursive_mutex> lock(namedCloudsMutex);
    NamedCloud& record = namedClouds[path];
    record.cloud.points.insert(record.cloud.points.end(), points.points.begin(), points.points.end());
    record.cloud.width = static_cast<uint32_t>(record.cloud.points.size());
    record.cloud.height = 1;
    return true;
  }
  int result = -1;
  try {
    if (kind == 2) {
      result = pcl::PCDReader().read(path, points, 0);
    } else if (kind == 3) {
      result = pcl::io::loadPLYFile(path, points);
    } else {
      return false;
    }
  } catch (const std::exception&) {
    result = -1;
  }
  if (result == -1) return false;
  std::lock_guard<std::recursive_mutex> lock(namedCloudsMutex);
  namedClouds[path].cloud = std::move(points);
  return true;
}

bool CloudViewer::SaveCloud(Cloud_data_info info) {
  if (!visualizer) return false;
  {
    std::lock_guard<std::mutex> lock(cloudMutex);
    info.cloud = *currentCloud;
  }
  pcl::PointCloud<PointT>& cloud = info.cloud;
  if (info.mode == 1) {
    size_t kept = 0;
    for (const PointT& point : cloud.points) {
      if (point.x != 0 || point.y != 0 || point.z != 0) cloud.points[kept++] = point;
    }
    cloud.points.resize(kept);
    cloud.width = static_cast<uint32_t>(kept);
    cloud.height = 1;
  }
  if (cloud.width == 0) {
    Message(LanguageText("保存点云失败，点云为空 ", "Failed to save point cloud, point cloud is empty "), 0);
    return true;
  }
  // The PNG form holds tenths of a millimetre whatever the unit; the unit applies to PCD files.
  if (info.mode == 2) return SaveCloudPng(std::move(info));
  if (info.unit == 1) {
    for (PointT& point : cloud.points) {
      point.x /= 1000;
      point.y /= 1000;
      point.z /= 1000;
    }
  }
  int result = -1;
  try {
    pcl::PCDWriter writer;
    result = info.binary == 1 ? writer.writeBinary(info.path, cloud) : writer.writeASCII(info.path, cloud, 8);
  } catch (const std::exception&) {
    result = -1;
  }
  const QString path = QString::fromStdString(info.path);
  if (result != 0) {
    Message(LanguageText("保存点云失败: ", "Failed to save point cloud: ") + path, 2);
    return false;
  }
  Message(LanguageText("保存点云完成: ", "Save point cloud: ") + path, 0);
  return true;
}

bool CloudViewer::SaveCloudPng(Cloud_data_info info) {
  const pcl::PointCloud<PointT>& cloud = info.cloud;
  const int rows = static_cast<int>(cloud.height), columns = static_cast<int>(cloud.width);
  cv::Mat image = cv::Mat::zeros(rows, columns, CV_16UC3);
  ImageCloudEncoder encoder;
  for (int i = 0; i < rows; ++i) {
    cv::Vec3w* row = image.ptr<cv::Vec3w>(i);
    for (int j = 0; j < columns; ++j) {
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(columns) + static_cast<size_t>(j);
      if (at >= cloud.points.size()) break;
      const PointT& point = cloud.points[at];
      if (point.z == 0) continue;  // NaN is not 0: such a point is written (as zero samples)
      row[j] = cv::Vec3w(encoder.Signed(point.x), encoder.Signed(point.y), encoder.Unsigned(point.z));
    }
  }
  const std::string png = PngPath(info.path);
  bool written = false;
  try {
    written = cv::imwrite(png, image);
  } catch (const cv::Exception&) {
    written = false;
  }
  const QString path = QString::fromStdString(png);
  if (!written) {
    Message(LanguageText("保存点云失败: ", "Failed to save point cloud: ") + path, 2);
    return false;
  }
  if (encoder.clipped > 0) {
    Message(LanguageText("%1 个坐标超出PNG点云的16位范围，已截断: %2", "%1 samples clipped to the 16-bit range in %2")
                .arg(encoder.clipped)
                .arg(path),
            1);
  }
  Message(LanguageText("保存点云完成: ", "Save point cloud: ") + path, 0);
  return true;
}
