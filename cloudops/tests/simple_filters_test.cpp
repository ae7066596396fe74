/*
 * Typed tests run cropByMinMax and voxelFilter on both XYZ and XYZRGB points, via cloudOfType,
 * which fills either type from plain vectors. They check the closed box, the printed voxel line,
 * the centroid of a single voxel, and that the input cloud stays unchanged. Further tests compare
 * voxelFilter with PCL's voxel grid and check that getSubCloud repeats listed points in order.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "brevane/simple_filters.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

namespace {

using CloudXyz = pcl::PointCloud<pcl::PointXYZ>;

template <typename PointT>
std::shared_ptr<pcl::PointCloud<PointT>> cloudOfType(const std::vector<Eigen::Vector3f>& points)
{
    auto cloud = std::make_shared<pcl::PointCloud<PointT>>();
    for (const Eigen::Vector3f& v : points) {
        PointT p;
        p.getVector3fMap() = v;
        cloud->push_back(p);
    }
    return cloud;
}

}  // namespace

template <typename PointT>
class SimpleFilters : public ::testing::Test {};
using PointTypes = ::testing::Types<pcl::PointXYZ, pcl::PointXYZRGB>;
TYPED_TEST_SUITE(SimpleFilters, PointTypes);

TYPED_TEST(SimpleFilters, CropKeepsTheClosedBoxAndLeavesTheInput)
{
    // (1,1,1) lies on the bound and is kept, z 1.001 and x -0.01 fall outside, and the point with
    // a y that is not a number is dropped.
    auto cloud = cloudOfType<TypeParam>({{1, 1, 1}, {1, 1, 1.001f}, {0, 0, 0}, {0.5f, kNaN, 0.5f}, {-0.01f, 0.5f, 0.5f}});
    // The flag is set to false because the cloud holds a point that is not a number.
    cloud->is_dense = false;
    // The fourth components have no effect.
    const auto kept = brevane::cropByMinMax(cloud, Eigen::Vector4f(0, 0, 0, 5), Eigen::Vector4f(1, 1, 1, -5));
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ((*kept)[0].getVector3fMap(), Eigen::Vector3f(1, 1, 1));
    EXPECT_EQ((*kept)[1].getVector3fMap(), Eigen::Vector3f(0, 0, 0));
    EXPECT_EQ(cloud->size(), 5u);
    // A minimum above the maximum keeps nothing.
    EXPECT_TRUE(brevane::cropByMinMax(cloud, Eigen::Vector4f(1, 1, 1, 0), Eigen::Vector4f(0, 0, 0, 0))->empty());
}

TYPED_TEST(SimpleFilters, VoxelOfOneCellIsTheCentroidAndIsPrinted)
{
    std::vector<Eigen::Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(0.1f + 0.8f * float(i & 1), 0.2f + 0.6f * float((i >> 1) & 1), 0.3f + 0.4f * float(i >> 2));
    auto cloud = cloudOfType<TypeParam>(corners);
    testing::internal::CaptureStdout();
    const auto result = brevane::voxelFilter(cloud, 1.f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[voxel] point change 8->1. 1.000000\n");
    ASSERT_EQ(result->size(), 1u);
    EXPECT_TRUE((*result)[0].getVector3fMap().isApprox(Eigen::Vector3f(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(cloud->size(), 8u);
}

TEST(SimpleFilters, VoxelMatchesPclVoxelGrid)
{
    auto cloud = blobs(4000, 21);
    const CloudRgb reference = pclVoxelGrid(cloud, 0.2f);

    testing::internal::CaptureStdout();
    const auto result = brevane::voxelFilter(cloud, 0.2f);
    char line[128];
    // The expected line is built with the same %f format the filter prints, so the leaf size
    // appears as 0.200000.
    std::snprintf(line, sizeof line, "[voxel] point change 4000->%d. %f\n", int(reference.size()), double(0.2f));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    expectSamePoints(*result, reference);
}

TEST(SimpleFilters, SubCloudRepeatsListedPointsInOrder)
{
    auto cloud = cloudOfType<pcl::PointXYZ>({{0, 0, 0}, {1, 0, 0}, {2, kNaN, 0}});
    cloud->is_dense = false;
    pcl::PointIndices indices;
    // Index 2 is repeated and index 1 is left out.
    indices.indices = {2, 2, 0};
    const auto sub = brevane::getSubCloud(cloud, indices);
    ASSERT_EQ(sub->size(), 3u);
    EXPECT_EQ(sub->width, 3u);
    EXPECT_EQ(sub->height, 1u);
    // The result is marked dense even though the source was not, and its point that is not a
    // number was copied.
    EXPECT_TRUE(sub->is_dense);
    EXPECT_EQ((*sub)[0].x, 2.f);
    EXPECT_EQ((*sub)[1].x, 2.f);
    EXPECT_EQ((*sub)[2].x, 0.f);
    // Empty indices give an empty cloud.
    EXPECT_TRUE(brevane::getSubCloud(cloud, pcl::PointIndices())->empty());
}
