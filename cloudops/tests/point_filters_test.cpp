/*
 * Checks the brevane point filters against PCL and against small hand-built clouds: condFilter's
 * box test against PCL's conditional removal, downsampling against PCL's voxel grid,
 * extractPointCloud for clusters and selections, findOutermostPoint along a direction, and
 * projectToPlane onto plane coefficients. Each test builds its own clouds from the shared
 * fixtures, so no state passes between tests.
 */
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>
#include <pcl/filters/conditional_removal.h>

#include "brevane/point_filters.h"
#include "cloud_fixtures.h"
#include "selection_fixtures.h"

using namespace cloudops_test;

namespace {

}  // namespace

TEST(CondFilter, BoxConditionMatchesPclConditionalRemoval)
{
    auto cloud = blobs(3000, 7);
    const Eigen::Vector3f lo(2, 3, 0.5f), hi(7, 8, 1.5f);
    // The true argument makes PCL keep the indices it removes, which the negated condFilter call
    // is compared with further down.
    pcl::ConditionalRemoval<pcl::PointXYZRGB> removal(true);
    removal.setCondition(pclBoxCondition(lo, hi));
    removal.setInputCloud(cloud);
    CloudRgb kept;
    removal.filter(kept);

    // With the last flag false, condFilter returns the indices of the points inside the box in the
    // order PCL keeps them, so the kept cloud can be matched point by point.
    const std::vector<int> inside = brevane::condFilter(cloud, lo, hi, false, nullptr);
    ASSERT_EQ(inside.size(), kept.size());
    for (std::size_t i = 0; i < inside.size(); ++i)
        EXPECT_EQ((*cloud)[static_cast<std::size_t>(inside[i])].getVector3fMap(), kept[i].getVector3fMap());
    EXPECT_EQ(brevane::condFilter(cloud, lo, hi, true, nullptr), *removal.getRemovedIndices());

    // Bounds are inside; a coordinate that is not a number is neither below nor above.
    auto edges = cloudOf({{1, 1, 1}, {0.5f, kNaN, 0.5f}, {2, kNaN, 0}, {-0.1f, 0, 0}});
    // Point 0 lies on the upper corner and point 1 has a NaN y with x and z inside, so both pass;
    // point 2 has x = 2, above the bound, and point 3 has x = -0.1, below it.
    EXPECT_EQ(brevane::condFilter(edges, Eigen::Vector3f::Zero(), Eigen::Vector3f::Ones(), false, nullptr),
              (std::vector<int>{0, 1}));
    // Negated with a selection, the outside points come back in selection order, and the repeated
    // 3 is kept.
    EXPECT_EQ(brevane::condFilter(edges, Eigen::Vector3f::Zero(), Eigen::Vector3f::Ones(), true, selectionOf({3, 2, 3})),
              (std::vector<int>{3, 2, 3}));
    EXPECT_THROW(brevane::condFilter(edges, Eigen::Vector3f::Zero(), Eigen::Vector3f::Ones(), false, selectionOf({4})),
                 std::out_of_range);
}

TEST(Downsampling, VoxelGridWithCubicFallbackLeaves)
{
    auto cloud = blobs(3000, 8);
    // A zero second leaf and a negative third leaf fall back to the first, so the result matches
    // PCL's voxel grid with 0.1 cubes.
    const CloudRgb cubic = brevane::downsampling(cloud, 0.1f, 0.f, -1.f);
    expectSamePoints(cubic, pclVoxelGrid(cloud, 0.1f));
    EXPECT_GT(brevane::downsampling(cloud, 0.1f, 0.5f, 0.5f).size(), 0u);
    EXPECT_LT(brevane::downsampling(cloud, 0.1f, 0.5f, 0.5f).size(), cubic.size());
    // A zero or NaN first leaf gives an empty cloud even when the other leaves are valid.
    EXPECT_TRUE(brevane::downsampling(cloud, 0.f, 0.1f, 0.1f).empty());
    EXPECT_TRUE(brevane::downsampling(cloud, kNaN, 0.1f, 0.1f).empty());
}

TEST(ExtractPointCloud, ClustersSelectionsAndTheOutermostPoint)
{
    auto cloud = cloudOf({{1, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 0, 0}});
    std::vector<pcl::PointIndices> clusters(2);
    clusters[0].indices = {2, 0};
    clusters[1].indices = {0};
    // Clusters are joined in order with repeats kept, giving points 2, 0 and 0, so the first
    // output point is (3, 1, 0) and the last is (1, 0, 0).
    const CloudRgb joined = brevane::extractPointCloud(cloud, clusters);
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined.width, 3u);
    EXPECT_EQ(joined[0].y, 1.f);
    EXPECT_EQ(joined[2].x, 1.f);
    clusters[1].indices = {4};
    EXPECT_THROW(brevane::extractPointCloud(cloud, clusters), std::out_of_range);

    // Kept points follow the selection's order, so point 3 at x = 2 comes first; negated, points 0
    // and 2 remain in cloud order.
    const CloudRgb picked = brevane::extractPointCloud(cloud, selectionOf({3, 1}), false);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].x, 2.f);
    const CloudRgb others = brevane::extractPointCloud(cloud, selectionOf({3, 1}), true);
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[1].y, 1.f);
    EXPECT_EQ(brevane::extractPointCloud(cloud, nullptr, false).size(), 4u);
    EXPECT_TRUE(brevane::extractPointCloud(cloud, nullptr, true).empty());

    const Eigen::Vector3f alongX(1, 0, 0);
    EXPECT_EQ(brevane::findOutermostPoint(cloud, alongX, nullptr), 1);  // the first of the two at x = 3
    // Scaling the direction by 5 does not change the winner: x = 2 of point 3 beats x = 1 of point
    // 0.
    EXPECT_EQ(brevane::findOutermostPoint(cloud, alongX * 5, selectionOf({3, 0})), 3);
    EXPECT_EQ(brevane::findOutermostPoint(cloud, -alongX, nullptr), 0);
    EXPECT_EQ(brevane::findOutermostPoint(cloud, alongX, selectionOf({})), -1);
    EXPECT_EQ(brevane::findOutermostPoint(std::make_shared<CloudRgb>(), alongX, nullptr), -1);
    EXPECT_THROW(brevane::findOutermostPoint(cloud, alongX, selectionOf({0, 9})), std::out_of_range);
}

TEST(ProjectToPlane, PointsMoveOntoTheUnitPlaneWithTheirColours)
{
    auto cloud = std::make_shared<CloudRgb>();
    cloud->push_back(rgbPoint(5, 6, 7, 1, 2, 3));
    cloud->push_back(rgbPoint(-1, 0, -4, 4, 5, 6));
    pcl::ModelCoefficients plane;
    plane.values = {0, 0, 1, -1};
    CloudRgb projected = brevane::projectToPlane(cloud, plane, nullptr);
    ASSERT_EQ(projected.size(), 2u);
    EXPECT_TRUE(projected[0].getVector3fMap().isApprox(Eigen::Vector3f(5, 6, 1)));
    EXPECT_EQ(projected[0].r, 1);
    EXPECT_EQ(projected[0].b, 3);
    EXPECT_TRUE(projected[1].getVector3fMap().isApprox(Eigen::Vector3f(-1, 0, 1)));

    // The normal is normalised; d stays as given.
    plane.values = {0, 0, 4, -1};
    projected = brevane::projectToPlane(cloud, plane, selectionOf({1}));
    ASSERT_EQ(projected.size(), 1u);
    // With the normal scaled to unit length and d still -1, the plane stays z = 1, so point 1 goes
    // to (-1, 0, 1) and not to z = 0.25.
    EXPECT_TRUE(projected[0].getVector3fMap().isApprox(Eigen::Vector3f(-1, 0, 1)));
    EXPECT_EQ(projected[0].g, 5);

    plane.values = {0, 0, 1};
    EXPECT_TRUE(brevane::projectToPlane(cloud, plane, nullptr).empty());
}
