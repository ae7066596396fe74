#include "brevane/image_cloud.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <opencv2/imgcodecs.hpp>
#include <pcl/console/print.h>

#include "brevane/logger.h"
#include "image_cloud_codec.h"
#include "image_header.h"

namespace brevane {

namespace {

constexpr float kMillimetreScale = 10.f;
constexpr float kMetreScale = 10000.f;
constexpr float kSampleToMillimetre = 0.1f;

// A missing file reads as an empty image, without the image library's console warning: a
// missing companion is an ordinary case. So does a file whose header declares no size or more than
// detail::kMaxImagePixels pixels: it is refused before any pixel buffer is allocated.
cv::Mat readIfPresent(const std::string& filename, int flags)
{
    std::error_code ignored;
    if (filename.empty() || !std::filesystem::exists(filename, ignored))
        return cv::Mat();
    if (!detail::declaredSizeFits(filename)) {
        BrevaneLogger::log(1, 2, "Image size not accepted: " + filename);
        return cv::Mat();
    }
    // What the header check cannot see (a body the decoder refuses) ends as an empty image here.
    try {
        return cv::imread(filename, flags);
    } catch (const cv::Exception& e) {
        BrevaneLogger::log(1, 2, "Image not decoded: " + filename + ": " + e.what());
        return cv::Mat();
    }
}

// The file as the image library holds it, or an empty matrix when it is refused (missing,
// unreadable, without pixels or narrower than 2 columns).
cv::Mat readImage(const std::string& filename)
{
    cv::Mat image = readIfPresent(filename, cv::IMREAD_UNCHANGED);
    if (image.empty() || image.cols < 2)
        return cv::Mat();
    return image;
}

void logLoaded(const cv::Mat& image, const std::string& stamp)
{
    std::string line = "Image loaded " + std::to_string(image.cols) + "_" + std::to_string(image.rows);
    if (!stamp.empty())
        line += ". ts=" + stamp;
    BrevaneLogger::log(1, 1, line);
}

// Millimetre input when the mean of the valid depths is at least 50, metres otherwise.
float scaleFor(const cv::Mat& xyz)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (int r = 0; r < xyz.rows; ++r) {
        const cv::Vec3f* row = xyz.ptr<cv::Vec3f>(r);
        for (int c = 0; c < xyz.cols; ++c) {
            if (static_cast<double>(row[c][2]) > 1e-6) {
                sum += row[c][2];
                ++count;
            }
        }
    }
    const double mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
    return mean >= 50.0 ? kMillimetreScale : kMetreScale;
}

// The x, y, z samples of pixel c of a row: x and y signed, z unsigned, in millimetres.
struct PixelMm {
    float x, y, z;
};

PixelMm pixelMm(const cv::Vec3w& s)
{
    return {static_cast<std::int16_t>(s[0]) * kSampleToMillimetre,
            static_cast<std::int16_t>(s[1]) * kSampleToMillimetre, s[2] * kSampleToMillimetre};
}

void finishOrganised(pcl::PointCloud<pcl::PointXYZRGB>& cloud, const cv::Mat& image)
{
    cloud.width = static_cast<std::uint32_t>(image.cols);
    cloud.height = static_cast<std::uint32_t>(image.rows);
    cloud.is_dense = true;
}

// Colours from a companion of the image's size: 8-bit with three channels (blue, green, red)
// or one (grey). Returns false when the companion cannot colour the image.
bool colourFromCompanion(const cv::Mat& image, const cv::Mat& companion,
                         pcl::PointCloud<pcl::PointXYZRGB>& cloud)
{
    if (companion.rows != image.rows || companion.cols != image.cols || companion.depth() != CV_8U ||
        (companion.channels() != 3 && companion.channels() != 1))
        return false;
    const bool colour = companion.channels() == 3;
    for (int r = 0; r < image.rows; ++r) {
        const cv::Vec3w* row = image.ptr<cv::Vec3w>(r);
        for (int c = 0; c < image.cols; ++c) {
            const PixelMm mm = pixelMm(row[c]);
            pcl::PointXYZRGB p;
            p.x = mm.x;
            p.y = mm.y;
            p.z = mm.z;
            if (colour) {
                const cv::Vec3b& bgr = companion.at<cv::Vec3b>(r, c);
                p.b = bgr[0];
                p.g = bgr[1];
                p.r = bgr[2];
            } else {
                p.r = p.g = p.b = companion.at<std::uint8_t>(r, c);
            }
            cloud.points.push_back(p);
        }
    }
    return true;
}

// Grey from depth when there is no usable companion: z / 10, or 250 beyond 2550 mm.
void shadeByDepth(const cv::Mat& image, pcl::PointCloud<pcl::PointXYZRGB>& cloud)
{
    const cv::Mat xyz = detail::decodeImageCloud(image, kSampleToMillimetre);
    for (int r = 0; r < xyz.rows; ++r) {
        const cv::Vec3f* row = xyz.ptr<cv::Vec3f>(r);
        for (int c = 0; c < xyz.cols; ++c) {
            pcl::PointXYZRGB p;
            p.x = row[c][0];
            p.y = row[c][1];
            p.z = row[c][2];
            const std::uint8_t grey = row[c][2] > 2550.f ? 250 : static_cast<std::uint8_t>(row[c][2] / 10.f);
            p.r = p.g = p.b = grey;
            cloud.points.push_back(p);
        }
    }
}

// The companion image name: the first ".png" replaced by ".jpg", or empty without ".png".
std::string companionName(const std::string& filename)
{
    const std::size_t at = filename.find(".png");
    if (at == std::string::npos)
        return std::string();
    std::string name = filename;
    name.replace(at, 4, ".jpg");
    return name;
}

int writeImage(const std::string& filename, const cv::Mat& image)
{
    return cv::imwrite(filename, image) ? 1 : 0;
}

}  // namespace

bool endsWith(const char* name, const char* suffix)
{
    const std::size_t n = std::strlen(name);
    const std::size_t s = std::strlen(suffix);
    return n >= s && std::memcmp(name + n - s, suffix, s) == 0;
}

int saveImageCloud(const cv::Mat& xyz, const std::string& filename)
{
    if (xyz.type() != CV_32FC3) {
        std::printf("Invalid xyz image type!\n");
        return -1;
    }
    detail::SampleEncoder encoder(scaleFor(xyz));
    cv::Mat image(xyz.rows, xyz.cols, CV_16UC3);
    for (int r = 0; r < xyz.rows; ++r) {
        const cv::Vec3f* in = xyz.ptr<cv::Vec3f>(r);
        cv::Vec3w* out = image.ptr<cv::Vec3w>(r);
        for (int c = 0; c < xyz.cols; ++c)
            out[c] = cv::Vec3w(encoder.signedSample(in[c][0]), encoder.signedSample(in[c][1]),
                               encoder.unsignedSample(in[c][2]));
    }
    detail::reportClipped(encoder.clipped(), filename);
    detail::stampImage(image);
    return writeImage(filename, image);
}

int saveImageCloud(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, const std::string& filename)
{
    if (!endsWith(filename.c_str(), ".png") && !endsWith(filename.c_str(), ".PNG")) {
        BrevaneLogger::log(1, 2, "file name must be ended with .png. " + filename);
        return -1;
    }
    if (cloud->height < 2) {
        BrevaneLogger::log(1, 2, "Cloud Not Organized");
        return -1;
    }
    detail::SampleEncoder encoder(kMillimetreScale);
    cv::Mat image(static_cast<int>(cloud->height), static_cast<int>(cloud->width), CV_16UC3);
    const std::size_t count = std::size_t(cloud->width) * cloud->height;
    for (std::size_t i = 0; i < count; ++i) {
        const pcl::PointXYZ& p = cloud->at(i);
        image.at<cv::Vec3w>(static_cast<int>(i / cloud->width), static_cast<int>(i % cloud->width)) =
            cv::Vec3w(encoder.signedSample(p.x), encoder.signedSample(p.y), encoder.unsignedSample(p.z));
    }
    detail::reportClipped(encoder.clipped(), filename);
    return writeImage(filename, image);
}

int loadImageCloud(const std::string& filename, cv::Mat& xyz, bool negateY)
{
    const cv::Mat image = readImage(filename);
    if (image.empty()) {
        std::printf("Not a valid png file: %s\n", filename.c_str());
        return -1;
    }
    logLoaded(image, detail::readStamp(image));
    xyz = detail::decodeImageCloud(image, kSampleToMillimetre);
    if (negateY) {
        for (int r = 0; r < xyz.rows; ++r) {
            cv::Vec3f* row = xyz.ptr<cv::Vec3f>(r);
            for (int c = 0; c < xyz.cols; ++c)
                row[c][1] = -row[c][1];
        }
    }
    return 0;
}

int loadImageCloud(const std::string& filename, pcl::PointCloud<pcl::PointXYZ>& cloud)
{
    // Pixels of any other type would be read past the end of the buffer.
    const cv::Mat image = readImage(filename);
    if (image.empty() || image.type() != CV_16UC3) {
        std::printf("Un-supported image cloud file: %s\n", filename.c_str());
        return -1;
    }
    cloud.points.clear();
    cloud.points.reserve(image.total());
    for (int r = 0; r < image.rows; ++r) {
        const cv::Vec3w* row = image.ptr<cv::Vec3w>(r);
        for (int c = 0; c < image.cols; ++c) {
            const PixelMm mm = pixelMm(row[c]);
            cloud.points.emplace_back(mm.x, mm.y, mm.z);
        }
    }
    cloud.width = static_cast<std::uint32_t>(image.cols);
    cloud.height = static_cast<std::uint32_t>(image.rows);
    cloud.is_dense = true;
    return 0;
}

int loadImageCloud(const std::string& filename, pcl::PointCloud<pcl::PointXYZRGB>& cloud)
{
    cloud.points.clear();
    cloud.width = 0;
    cloud.height = 0;

    const std::size_t at = filename.find(".png");
    cv::Mat image;
    if (at != std::string::npos && at >= 2)
        image = readImage(filename);
    if (image.empty() || image.type() != CV_16UC3) {
        PCL_WARN("Not a valid png file: %s\n", filename.c_str());
        return -1;
    }

    const cv::Mat companion = readIfPresent(companionName(filename), cv::IMREAD_UNCHANGED);
    const std::string stamp = detail::readStamp(image);
    logLoaded(image, stamp);
    if (!stamp.empty())
        cloud.header.frame_id = stamp;

    cloud.points.reserve(image.total());
    if (!colourFromCompanion(image, companion, cloud))
        shadeByDepth(image, cloud);
    finishOrganised(cloud, image);
    return 0;
}

}  // namespace brevane

std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> getColorCloud(const std::string& filename)
{
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
    brevane::loadImageCloud(filename, *cloud);

    // A name without ".png" has no companion; it shades like a missing one.
    const std::string grey_name = brevane::companionName(filename);
    const cv::Mat grey = brevane::readIfPresent(grey_name, cv::IMREAD_GRAYSCALE);
    std::cout << "gray: " << (grey.empty() ? 1 : 0) << ". size: " << "[" << grey.cols << " x "
              << grey.rows << "]" << std::endl;

    // The grey image is read by point number; one smaller than the cloud is not used.
    const bool fits = grey.cols > 0 && grey.total() >= cloud->size();
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        pcl::PointXYZRGB& p = cloud->points[i];
        const std::uint8_t value =
            fits ? grey.at<std::uint8_t>(static_cast<int>(i / grey.cols), static_cast<int>(i % grey.cols)) : 200;
        p.r = p.g = p.b = value;
    }
    return cloud;
}

void savePngCloud(const pcl::PointCloud<pcl::PointXYZRGB>& /*cloud*/, const std::string& /*filename*/)
{
}
