#include "cloud_tool_files.h"

#include <QDir>

#include <opencv2/imgcodecs.hpp>

#include <string>

namespace {

// Writes the image where it can; the tool works without the slider pictures.
void WriteImage(const std::string& path, const cv::Mat& image) {
  try {
    static_cast<void>(cv::imwrite(path, image));
  } catch (const cv::Exception&) {
  }
}

}  // namespace

int CloudFileKind(const QString& path) {
  if (path.endsWith(QStringLiteral(".png"), Qt::CaseSensitive)) return 1;
  if (path.endsWith(QStringLiteral(".pcd"), Qt::CaseSensitive)) return 2;
  if (path.endsWith(QStringLiteral(".ply"), Qt::CaseSensitive)) return 3;
  return 0;
}

QStringList CollectFolderFiles(const QString& folder) {
  QStringList files;
  for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Unsorted)) {
    if (CloudFileKind(name) != 0) files << folder + "/" + name;
  }
  return files;
}

cv::Mat BuildColorBar(bool write) {
  cv::Mat bar = cv::Mat::zeros(20, 1020, CV_8UC3);
  cv::Vec3b* first = bar.ptr<cv::Vec3b>(0);
  for (int j = 0; j < 255; ++j) {
    const auto up = static_cast<uchar>(j), down = static_cast<uchar>(255 - j);
    first[j] = cv::Vec3b(down, up, 0);          // blue to green
    first[255 + j] = cv::Vec3b(0, down, up);    // green to red
    first[510 + j] = cv::Vec3b(up, 0, down);    // red to blue
    first[765 + j] = cv::Vec3b(up, up, up);     // black to grey
  }
  for (int row = 1; row < bar.rows; ++row) bar.row(0).copyTo(bar.row(row));
  if (write) WriteImage("./res/colorbar.png", bar);

  // The handle: black with a white bar in column 1 (rows 2 to 7) and a clear column 3.
  cv::Mat handle(10, 5, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  for (int row = 0; row < handle.rows; ++row) {
    handle.at<cv::Vec4b>(row, 3) = cv::Vec4b(0, 0, 0, 0);
    if (row >= 2 && row <= 7) handle.at<cv::Vec4b>(row, 1) = cv::Vec4b(255, 255, 255, 255);
  }
  if (write) WriteImage("./res/colorch.png", handle);
  return bar;
}
