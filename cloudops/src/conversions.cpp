/*
 * Turns OpenCV matrices, raw float buffers and PCL clouds into one another. It also prepares
 * clouds for display and for normal estimation. The three small helpers map coordinates to byte
 * colours and grey levels. convertXyzToCloud and cloud2depthVis read every step-th row and column.
 * Both overloads of computeNormals end in the same PCL estimator, which first receives a copy of
 * the cloud with a correct density flag.
 */
#include "brevane/conversions.h"

#include <cmath>
#include <cstdint>
#include <string>

#include <opencv2/imgproc.hpp>
#include <pcl/features/normal_3d_omp.h>

#include "brevane/logger.h"
#include "cloud_copy.h"
#include "finite_points.h"

namespace brevane {

namespace {

// Low 8 bits of an integral float value, for any magnitude.
std::uint8_t lowByte(float integral)
{
    // fmod keeps the sign of its argument, so a negative remainder is moved up by 256: -5 stays -5
    // and then becomes 251, and 300 gives 44.
    float m = std::fmod(integral, 256.f);
    if (m < 0.f)
        m += 256.f;
    return static_cast<std::uint8_t>(m);
}

// Green of a converted point: z / 10, or 255 from 2550 on.
std::uint8_t greenOf(float z)
{
    // Example: z = 123.7 gives q = 12 and a green of 12, while z = 3000 gives q = 300, which is
    // held at 255.
    const float q = std::trunc(z / 10.f);
    return q < 255.f ? lowByte(q) : 255;
}

// Grey of a depth picture: z * 100 held within 0..255 (no coordinate gives 0).
std::uint8_t depthGrey(float z)
{
    const float v = std::trunc(z * 100.f);
    // This one test catches zero, negative and NaN depths, since every comparison with NaN is
    // false. z = 0.5 gives 50, and z = 3 gives 300, which becomes 255.
    if (!(v > 0.f))
        return 0;
    return v >= 255.f ? 255 : static_cast<std::uint8_t>(v);
}

}  // namespace

// range holds six exclusive bounds in the order x min, x max, y min, y max, z min, z max. Returns
// the number of points kept, or -1 with the cloud untouched when the type or step is rejected.
int convertXyzToCloud(const cv::Mat& xyz, const float* range, pcl::PointCloud<pcl::PointXYZRGB>& cloud,
                      int step)
{
    if (xyz.type() != CV_32FC3) {
        BrevaneLogger::log(1, 2, "Invalid xyz type! type=" + std::to_string(xyz.type()));
        return -1;
    }
    // A step of 0 would never leave the loops below.
    if (step < 1) {
        BrevaneLogger::log(1, 2, "Invalid step! step=" + std::to_string(step));
        return -1;
    }

    cloud.points.clear();
    cloud.width = 0;
    cloud.height = 0;
    // The outer step rows and columns are never read: with 10 rows and step 2, only rows 2, 4 and
    // 6 are visited.
    for (int y = step; y < xyz.rows - step; y += step) {
        const cv::Vec3f* row = xyz.ptr<cv::Vec3f>(y);
        for (int x = step; x < xyz.cols - step; x += step) {
            const cv::Vec3f& v = row[x];
            // Coordinates that are not finite fail every comparison and are dropped.
            if (!(range[0] < v[0] && v[0] < range[1] && range[2] < v[1] && v[1] < range[3] &&
                  range[4] < v[2] && v[2] < range[5]))
                continue;
            pcl::PointXYZRGB p;
            p.x = v[0];
            p.y = v[1];
            p.z = v[2];
            p.r = 200;
            p.g = greenOf(v[2]);
            p.b = 200;
            // PCL's push_back keeps the width equal to the size and the height at 1, so the result
            // is one unorganised row.
            cloud.push_back(p);
        }
    }
    const int count = static_cast<int>(cloud.size());
    BrevaneLogger::log(1, 1, "brevane::convertXyzToCloud pts: " + std::to_string(count));
    return count;
}

// data must hold width * height triples of x, y, z. Each value is divided by 1000, and the cloud
// keeps the organised width and height.
std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> mmdata2cloud(float* data, int width, int height)
{
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>(width, height);
    for (std::size_t k = 0; k < cloud->size(); ++k) {
        pcl::PointXYZ& p = cloud->points[k];
        p.x = data[3 * k] / 1000.f;
        p.y = data[3 * k + 1] / 1000.f;
        p.z = data[3 * k + 2] / 1000.f;
    }
    // The cloud is marked dense whatever the values are; computeNormals checks the density again
    // before estimating.
    cloud->is_dense = true;
    return cloud;
}

cv::Mat cloud2depthVis(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, int step)
{
    // A step of 0 would divide by zero.
    if (step < 1)
        return cv::Mat();
    const unsigned ustep = static_cast<unsigned>(step);
    const unsigned rows = cloud->height / ustep;
    const unsigned cols = cloud->width / ustep;
    cv::Mat grey(static_cast<int>(rows), static_cast<int>(cols), CV_8UC1);
    for (unsigned r = 0; r < rows; ++r) {
        std::uint8_t* out = grey.ptr<std::uint8_t>(static_cast<int>(r));
        // Point (r * width + c) * step lies in row r * step, column c * step. With width 1280 and
        // step 4, r = 1 and c = 2 read index 5128, which is row 4, column 8.
        for (unsigned c = 0; c < cols; ++c)
            out[c] = depthGrey(cloud->at((std::size_t(r) * cloud->width + c) * ustep).z);
    }
    cv::Mat picture(static_cast<int>(rows), static_cast<int>(cols), CV_8UC3);
    // When the height or width is below step the grey picture has no cells and cvtColor is
    // skipped, so a zero-sized picture is returned.
    if (!grey.empty())
        cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
    return picture;
}

std::shared_ptr<pcl::PointCloud<pcl::Normal>> computeNormals(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, float radius, int k)
{
    auto normals = std::make_shared<pcl::PointCloud<pcl::Normal>>();
    pcl::NormalEstimationOMP<pcl::PointXYZ, pcl::Normal> estimator(1);
    // Points that are not finite get no neighbours and a normal that is not a number.
    estimator.setInputCloud(detail::withTrueDensity(cloud));
    // Normals are turned towards the cloud's sensor origin.
    estimator.useSensorOriginAsViewPoint();
    // A k below 3 selects the radius search; the side calibration passes radius 0 with k = 32, so
    // it searches by neighbour count.
    if (k < 3)
        estimator.setRadiusSearch(radius);
    else
        estimator.setKSearch(k);
    estimator.compute(*normals);
    return normals;
}

std::shared_ptr<pcl::PointCloud<pcl::Normal>> computeNormals(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, float radius, int k)
{
    auto xyz = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    detail::copyXyz(*cloud, *xyz);
    return computeNormals(xyz, radius, k);
}

std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> giveCloudColor(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, int r, int g, int b)
{
    auto coloured = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
    detail::copyXyz(*cloud, *coloured);
    for (pcl::PointXYZRGB& p : coloured->points) {
        // Colour values keep only their low 8 bits: 300 becomes 44.
        p.r = static_cast<std::uint8_t>(r);
        p.g = static_cast<std::uint8_t>(g);
        p.b = static_cast<std::uint8_t>(b);
    }
    return coloured;
}

}  // namespace brevane
