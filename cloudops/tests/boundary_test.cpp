/*
 * Tests two boundary estimators through one function-pointer signature. The cases cover the exact
 * index list on a regular grid, how the search radius is limited, and how a selection maps results
 * back to cloud indices. They also cover which points can never be boundary, agreement with PCL's
 * own normal and boundary estimation on an irregular patch, and skipping of non-finite points.
 * Each parameterised test runs once per estimator.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <pcl/features/boundary.h>
#include <pcl/features/normal_3d.h>

#include "brevane/boundary.h"
#include "cloud_fixtures.h"
#include "selection_fixtures.h"

using namespace cloudops_test;

namespace {

using Boundary = std::vector<int> (*)(const std::shared_ptr<CloudRgb>&, int, float, float,
                                      const std::shared_ptr<pcl::PointIndices>&);

// A side x side grid of spacing 1 in the plane z = 0, point i at (i % side, i / side).
std::shared_ptr<CloudRgb> grid(int side)
{
    auto cloud = std::make_shared<CloudRgb>();
    for (int i = 0; i < side * side; ++i)
        cloud->push_back(rgbPoint(float(i % side), float(i / side), 0.f));
    return cloud;
}

std::vector<int> outerRing(int side)
{
    std::vector<int> ring;
    for (int i = 0; i < side * side; ++i)
        if (i % side == 0 || i % side == side - 1 || i / side == 0 || i / side == side - 1)
            ring.push_back(i);
    return ring;
}

// A tilted, slightly noisy disc of random points with a hole off its centre.
std::shared_ptr<CloudRgb> discWithHole(unsigned seed)
{
    auto cloud = std::make_shared<CloudRgb>();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    std::normal_distribution<float> noise(0.f, 0.002f);
    while (cloud->size() < 3000) {
        const float x = unit(rng), y = unit(rng);
        // Rejects points outside the unit disc and inside the circle of radius 0.2 around (0.3,
        // 0).
        if (x * x + y * y > 1.f || (x - 0.3f) * (x - 0.3f) + y * y < 0.04f)
            continue;
        // The disc lies on the plane z = 0.3x + 0.2y with small Gaussian noise, so the normals are
        // tilted and slightly uneven.
        cloud->push_back(rgbPoint(x, y, 0.3f * x + 0.2f * y + noise(rng)));
    }
    return cloud;
}

class BoundaryFunctions : public ::testing::TestWithParam<Boundary> {};

}  // namespace

TEST_P(BoundaryFunctions, GridGivesExactlyItsOuterRing)
{
    const Boundary boundary = GetParam();
    auto cloud = grid(20);
    const std::vector<int> ring = outerRing(20);
    ASSERT_EQ(ring.size(), 76u);
    // Radius 1.5 on spacing 1 reaches the eight grid neighbours, diagonals included.
    EXPECT_EQ(boundary(cloud, 8, 1.5f, 90.f, nullptr), ring);

    // A radius above 20 x resolution is cut to it; 0 or below means 5 x resolution.
    EXPECT_EQ(boundary(cloud, 8, 100.f, 90.f, nullptr), boundary(cloud, 8, 20.f, 90.f, nullptr));
    EXPECT_EQ(boundary(cloud, 8, 0.f, 90.f, nullptr), boundary(cloud, 8, 5.f, 90.f, nullptr));
    EXPECT_EQ(boundary(cloud, 8, -1.f, 90.f, nullptr), boundary(cloud, 8, 5.f, 90.f, nullptr));

    // Nothing to test: no normals, an empty selection, an empty cloud.
    EXPECT_TRUE(boundary(cloud, 0, 1.5f, 90.f, nullptr).empty());
    EXPECT_TRUE(boundary(cloud, 8, 1.5f, 90.f, selectionOf({})).empty());
    EXPECT_TRUE(boundary(std::make_shared<CloudRgb>(), 8, 1.5f, 90.f, nullptr).empty());
}

TEST_P(BoundaryFunctions, SelectionResultsAreCloudIndicesInSelectionOrder)
{
    const Boundary boundary = GetParam();
    // The grid's points shuffled among points far away that the selection leaves out.
    auto cloud = std::make_shared<CloudRgb>();
    const std::vector<int> order = shuffled(400, 3);
    std::vector<int> selection(400);
    const auto base = grid(20);
    for (int i = 0; i < 400; ++i) {
        cloud->push_back(rgbPoint(100.f + float(i), 0.f, 0.f));
        // Grid point order[i] goes to cloud index 2i + 1, right after a far point at 2i, so
        // selection[j] is the cloud index of grid point j and the selection lists the grid in grid
        // order.
        selection[std::size_t(order[std::size_t(i)])] = int(cloud->size());
        cloud->push_back((*base)[std::size_t(order[std::size_t(i)])]);
    }
    std::vector<int> expected;
    for (int i : outerRing(20))
        expected.push_back(i);
    std::vector<int> result = boundary(cloud, 8, 1.5f, 90.f, selectionOf(selection));
    ASSERT_EQ(result.size(), expected.size());
    for (std::size_t i = 0; i < result.size(); ++i)
        EXPECT_EQ(result[i], selection[std::size_t(expected[i])]);
}

TEST_P(BoundaryFunctions, PointsWithFewerThanThreeNeighboursAreNeverBoundary)
{
    auto cloud = grid(20);
    // Two points 1 apart and far from the grid: each has only one neighbour within 1.5.
    cloud->push_back(rgbPoint(30.f, 30.f, 0.f));
    cloud->push_back(rgbPoint(30.f, 31.f, 0.f));
    const std::vector<int> result = GetParam()(cloud, 8, 1.5f, 90.f, nullptr);
    EXPECT_EQ(result, outerRing(20));
}

INSTANTIATE_TEST_SUITE_P(BothEstimators, BoundaryFunctions,
                         ::testing::Values(&brevane::estimateBoundary, &brevane::parallel_estimateBoundary),
                         [](const ::testing::TestParamInfo<Boundary>& info) {
                             // Names the cases by their position in the list.
                             return info.index == 0 ? std::string("Pcl") : std::string("Parallel");
                         });

TEST(Boundary, ParallelMatchesPclBoundaryEstimationOnAnIrregularPatch)
{
    auto cloud = discWithHole(11);
    // PCL by itself: normals from 8 neighbours facing the origin, then its boundary estimator.
    auto normals = std::make_shared<pcl::PointCloud<pcl::Normal>>();
    pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> estimation;
    estimation.setInputCloud(cloud);
    estimation.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>());
    estimation.setKSearch(8);
    // Normals are flipped to face the origin viewpoint.
    estimation.setViewPoint(0, 0, 0);
    estimation.compute(*normals);
    const float radius = 0.08f;
    pcl::BoundaryEstimation<pcl::PointXYZRGB, pcl::Normal, pcl::Boundary> boundary;
    boundary.setInputCloud(cloud);
    boundary.setInputNormals(normals);
    boundary.setRadiusSearch(radius);
    // PCL takes the angle in radians; the estimators below take the same 90 in degrees.
    boundary.setAngleThreshold(float(M_PI / 2));
    pcl::PointCloud<pcl::Boundary> flags;
    boundary.compute(flags);
    std::vector<int> reference;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i].boundary_point)
            reference.push_back(int(i));
    // Sanity bounds: the patch must have a real but partial boundary for the comparison to mean
    // anything.
    ASSERT_GT(reference.size(), 100u);
    ASSERT_LT(reference.size(), 1000u);

    EXPECT_EQ(brevane::estimateBoundary(cloud, 8, radius, 90.f, nullptr), reference);
    const auto [serial, parallel] =
        serialAndParallel([&] { return brevane::parallel_estimateBoundary(cloud, 8, radius, 90.f, nullptr); });
    EXPECT_EQ(serial, reference);
    EXPECT_EQ(parallel, reference);
}

TEST(Boundary, NonFinitePointsAreNeitherBoundaryNorNeighbours)
{
    auto cloud = grid(20);
    // The non-finite point is index 400; the ring must come out unchanged and without it.
    cloud->push_back(rgbPoint(kNaN, 0.f, 0.f));
    cloud->is_dense = false;
    EXPECT_EQ(brevane::estimateBoundary(cloud, 8, 1.5f, 90.f, nullptr), outerRing(20));
    EXPECT_EQ(brevane::parallel_estimateBoundary(cloud, 8, 1.5f, 90.f, nullptr), outerRing(20));
}
