#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <pcl/PointIndices.h>
#include <pcl/filters/conditional_removal.h>
#include <pcl/filters/voxel_grid.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace cloudops_test {

using CloudRgb = pcl::PointCloud<pcl::PointXYZRGB>;

inline pcl::PointXYZRGB rgbPoint(float x, float y, float z, std::uint8_t r = 10, std::uint8_t g = 20,
                                 std::uint8_t b = 30)
{
    pcl::PointXYZRGB p(r, g, b);
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

inline std::shared_ptr<CloudRgb> cloudOf(const std::vector<Eigen::Vector3f>& points)
{
    auto cloud = std::make_shared<CloudRgb>();
    for (const Eigen::Vector3f& p : points)
        cloud->push_back(rgbPoint(p.x(), p.y(), p.z()));
    return cloud;
}

// Blobs of points around random centres in a 10 x 10 x 2 box, plus scattered single points:
// something for the filters to keep and to drop, and clusters at a tolerance of about 0.15.
inline std::shared_ptr<CloudRgb> blobs(int points, unsigned seed, int blobCount = 12)
{
    auto cloud = std::make_shared<CloudRgb>();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> box(0.f, 10.f), depth(0.f, 2.f), unit(0.f, 1.f);
    std::normal_distribution<float> spread(0.f, 0.25f);
    std::vector<Eigen::Vector3f> centres;
    for (int b = 0; b < blobCount; ++b)
        centres.emplace_back(box(rng), box(rng), depth(rng));
    for (int i = 0; i < points; ++i) {
        if (unit(rng) < 0.05f) {
            cloud->push_back(rgbPoint(box(rng), box(rng), depth(rng)));
            continue;
        }
        const Eigen::Vector3f& c = centres[static_cast<std::size_t>(i) % centres.size()];
        cloud->push_back(rgbPoint(c.x() + spread(rng), c.y() + spread(rng), c.z() + spread(rng)));
    }
    return cloud;
}

// PCL's voxel grid of a cloud with cubic leaves: the reference for the library's downsampling.
inline CloudRgb pclVoxelGrid(const std::shared_ptr<CloudRgb>& cloud, float leaf)
{
    pcl::VoxelGrid<pcl::PointXYZRGB> grid;
    grid.setLeafSize(leaf, leaf, leaf);
    grid.setInputCloud(cloud);
    CloudRgb out;
    grid.filter(out);
    return out;
}

// A PCL condition that keeps the points inside [lo, hi] on every axis, bounds included.
inline std::shared_ptr<pcl::ConditionAnd<pcl::PointXYZRGB>> pclBoxCondition(const Eigen::Vector3f& lo,
                                                                           const Eigen::Vector3f& hi)
{
    auto condition = std::make_shared<pcl::ConditionAnd<pcl::PointXYZRGB>>();
    for (int axis = 0; axis < 3; ++axis) {
        const std::string field(1, char('x' + axis));
        condition->addComparison(std::make_shared<pcl::FieldComparison<pcl::PointXYZRGB>>(
            field, pcl::ComparisonOps::GE, lo[axis]));
        condition->addComparison(std::make_shared<pcl::FieldComparison<pcl::PointXYZRGB>>(
            field, pcl::ComparisonOps::LE, hi[axis]));
    }
    return condition;
}

// The same points in the same order, coordinates and colours alike.
inline void expectSamePoints(const CloudRgb& actual, const CloudRgb& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].getVector3fMap(), expected[i].getVector3fMap()) << "point " << i;
        EXPECT_EQ(actual[i].rgba, expected[i].rgba) << "point " << i;
    }
}

// Every index in a random order, seeded.
inline std::vector<int> shuffled(int n, unsigned seed)
{
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
}

inline std::set<std::set<int>> asSets(const std::vector<pcl::PointIndices>& clusters)
{
    std::set<std::set<int>> sets;
    for (const pcl::PointIndices& c : clusters)
        sets.emplace(c.indices.begin(), c.indices.end());
    return sets;
}

// Sets OpenCV's worker count for a scope, to compare serial and parallel runs.
class ThreadCount {
public:
    explicit ThreadCount(int threads) : previous_(cv::getNumThreads()) { cv::setNumThreads(threads); }
    ~ThreadCount() { cv::setNumThreads(previous_); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    int previous_;
};

// Runs f once on one thread and once on every core and returns both results.
template <typename F>
auto serialAndParallel(F f)
{
    auto serial = [&] {
        ThreadCount one(1);
        return f();
    }();
    return std::make_pair(serial, f());
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace cloudops_test
