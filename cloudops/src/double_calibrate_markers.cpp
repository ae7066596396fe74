/*
 * Drawing and saving helpers of DoubleCalibrate, used for visual checks. Points are appended one
 * at a time to the caller's cloud, so every drawing helper leaves it as one unorganised row.
 * addCube traces the twelve edges of a box with points 0.25 apart. savePNG stores an organised
 * 1024 by 1280 cloud twice under one local time stamp: as a grey picture of its red channel and as
 * an image cloud.
 */
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "brevane/axis_markers.h"
#include "brevane/double_calibrate.h"
#include "brevane/image_cloud.h"

namespace {

using CloudRgb = pcl::PointCloud<pcl::PointXYZRGB>;

constexpr float kCubeStep = 0.25f;
constexpr int kImageRows = 1024;
constexpr int kImageColumns = 1280;

void appendCubePoint(CloudRgb& cloud, float x, float y, float z)
{
    pcl::PointXYZRGB p(std::uint8_t{222}, std::uint8_t{211}, std::uint8_t{0});
    p.x = x;
    p.y = y;
    p.z = z;
    cloud.push_back(p);  // width = size, height 1
}

// The two edges along x at y = y0 and y = y1 of the face at height z.
void appendEdgesAlongX(CloudRgb& cloud, float x0, float x1, float y0, float y1, float z)
{
    // An edge's far end is drawn only when x0 plus whole steps reaches x1: from -5 to 5 that gives
    // 41 x values and 82 points.
    for (float x = x0; x <= x1; x += kCubeStep) {
        appendCubePoint(cloud, x, y0, z);
        appendCubePoint(cloud, x, y1, z);
    }
}

// The two edges along y at x = x0 and x = x1 of the face at height z.
void appendEdgesAlongY(CloudRgb& cloud, float y0, float y1, float x0, float x1, float z)
{
    for (float y = y0; y <= y1; y += kCubeStep) {
        appendCubePoint(cloud, x0, y, z);
        appendCubePoint(cloud, x1, y, z);
    }
}

// Local time as "<date>/<time>": the day folder and the file stem.
std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64] = {};
    // The slash makes the date a folder under ../log/cat/ and the time the file stem.
    std::strftime(text, sizeof text, "%Y-%m-%d/%H-%M-%S", &local);
    return text;
}

}  // namespace

void DoubleCalibrate::addCameraCloud(std::shared_ptr<CloudRgb> cloud, Eigen::Affine3f& /*pose*/)
{
    // pose is ignored; the axes always sit at the origin with length 80.
    brevane::add_axis(cloud, pcl::PointXYZ(0.f, 0.f, 0.f), 80.f);
}

void DoubleCalibrate::addCube(std::shared_ptr<CloudRgb> cloud, pcl::PointXYZRGB centre, int w, int h, int d)
{
    // The halving is integer division: w = 7 gives hw = 3, so the box is 6 wide.
    const float hw = static_cast<float>(w / 2);
    const float hh = static_cast<float>(h / 2);
    const float cx = centre.x, cy = centre.y, cz = centre.z;
    // The box hangs from the centre's height down by d.
    const float bottom = cz - static_cast<float>(d);

    const float corners[4][2] = {{cx - hw, cy - hh}, {cx - hw, cy + hh}, {cx + hw, cy + hh}, {cx + hw, cy - hh}};
    // These are the four vertical edges; with d = 4 each holds 17 points.
    for (const auto& corner : corners)
        for (float z = cz; z >= bottom; z -= kCubeStep)
            appendCubePoint(*cloud, corner[0], corner[1], z);
    appendEdgesAlongX(*cloud, cx - hw, cx + hw, cy - hh, cy + hh, cz);
    appendEdgesAlongY(*cloud, cy - hh, cy + hh, cx - hw, cx + hw, cz);
    appendEdgesAlongX(*cloud, cx - hw, cx + hw, cy - hh, cy + hh, bottom);
    appendEdgesAlongY(*cloud, cy - hh, cy + hh, cx - hw, cx + hw, bottom);
}

void DoubleCalibrate::savePNG(CloudRgb& cloud, bool left)
{
    const std::string stamp = timeStamp();
    const std::string jpgPath = "../log/cat/" + stamp + (left ? "-L.jpg" : "-R.jpg");
    const std::string pngPath = "../log/cat/" + stamp + (left ? "-L.png" : "-R.png");

    // Points are copied in index order, so the cloud must be organised row by row and hold at
    // least 1024 * 1280 points. Past its end, cloud.at throws std::out_of_range.
    cv::Mat grey(kImageRows, kImageColumns, CV_8UC1);
    auto xyz = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    xyz->points.reserve(static_cast<std::size_t>(kImageRows) * kImageColumns);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kImageRows) * kImageColumns; ++i) {
        const pcl::PointXYZRGB& p = cloud.at(i);
        // A freshly allocated Mat is continuous, so data[i] is pixel i in row-major order.
        grey.data[i] = p.r;
        xyz->points.emplace_back(p.x, p.y, p.z);
    }
    xyz->width = kImageColumns;
    xyz->height = kImageRows;

    std::printf("--- cat try to save image: %s\n", jpgPath.c_str());
    cv::imwrite(jpgPath, grey);
    // Both files share one stamp, so the picture and its image cloud pair up.
    brevane::saveImageCloud(xyz, pngPath);
}
