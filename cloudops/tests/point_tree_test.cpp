// The library's k-d tree against PCL's k-d tree and octree, whose results its users replaced:
// the same squared distances to the bit, the same counts within a radius. And the mean distance
// the statistical filter forms from them, against PCL's sum in nearest-first order.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/octree/octree_search.h>

#include "cloud_fixtures.h"
#include "mean_of_nearest.h"
#include "point_tree.h"

using namespace cloudops_test;

namespace {

struct TreeCase {
    const char* name;
    std::shared_ptr<CloudRgb> (*make)();
};

// Points on a few noisy planes with 1 % strays, in metres.
std::shared_ptr<CloudRgb> surfaces()
{
    auto cloud = std::make_shared<CloudRgb>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::normal_distribution<float> noise(0.f, 0.002f);
    for (int i = 0; i < 6000; ++i) {
        const float u = unit(rng), v = unit(rng);
        Eigen::Vector3f p = i % 3 == 0 ? Eigen::Vector3f(u, v, 2.f) : i % 3 == 1 ? Eigen::Vector3f(u, 0.8f, 1.f + v)
                                                                                : Eigen::Vector3f(0.3f, u, 1.f + v);
        p.z() += noise(rng);
        if (unit(rng) < 0.01f)
            p *= 0.5f + unit(rng);
        cloud->push_back(rgbPoint(p.x(), p.y(), p.z()));
    }
    return cloud;
}

// Integer coordinates with repeated points: many equal distances, points exactly at a radius.
std::shared_ptr<CloudRgb> gridWithRepeats()
{
    auto cloud = std::make_shared<CloudRgb>();
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            for (int z = 0; z < 4; ++z)
                for (int copy = 0; copy < (x == 5 && y == 5 ? 3 : 1); ++copy)
                    cloud->push_back(rgbPoint(float(x), float(y), float(z)));
    return cloud;
}

// A handful of points, some not finite.
std::shared_ptr<CloudRgb> fewWithNonFinite()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto cloud = std::make_shared<CloudRgb>();
    for (const Eigen::Vector3f& p : {Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(nan, 1, 1), Eigen::Vector3f(1, 0, 0),
                                     Eigen::Vector3f(0, 2, 0), Eigen::Vector3f(std::numeric_limits<float>::infinity(), 0, 0),
                                     Eigen::Vector3f(3, 3, 3)})
        cloud->push_back(rgbPoint(p.x(), p.y(), p.z()));
    return cloud;
}

class PointTreeAgainstPcl : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PointTreeAgainstPcl, SameDistancesAndCounts)
{
    const auto cloud = GetParam().make();
    std::vector<int> finite;
    for (std::size_t i = 0; i < cloud->size(); ++i)
        if (pcl::isFinite((*cloud)[i]))
            finite.push_back(static_cast<int>(i));
    // The index form, with an entry repeated, over the finite points.
    std::vector<int> listed = finite;
    listed.push_back(finite.front());

    brevane::detail::PointTree tree;
    tree.build(*cloud, listed);
    ASSERT_EQ(tree.size(), listed.size());
    pcl::KdTreeFLANN<pcl::PointXYZRGB> flann(true);
    flann.setInputCloud(cloud, std::make_shared<const pcl::Indices>(listed));

    const double radius = GetParam().make == gridWithRepeats ? 1.0 : 0.02;
    pcl::octree::OctreePointCloudSearch<pcl::PointXYZRGB> octree(2.0 * radius);
    octree.setInputCloud(cloud, std::make_shared<const pcl::Indices>(listed));
    octree.addPointsFromInputCloud();

    const std::size_t step = std::max<std::size_t>(1, finite.size() / 300);
    // k beyond the cloud on the small clouds only.
    for (const int k : {1, 7, 51, listed.size() < 1000 ? 100000 : 52}) {
        brevane::detail::PointTree::Hint hint, distancesHint, unsortedHint;
        for (std::size_t f = 0; f < finite.size(); f += step) {
            const pcl::PointXYZRGB& q = (*cloud)[static_cast<std::size_t>(finite[f])];
            const int wanted = std::min(k, static_cast<int>(listed.size()));
            pcl::Indices expectedIndices;
            std::vector<float> expected;
            flann.nearestKSearch(q, wanted, expectedIndices, expected);

            std::vector<int> indices(static_cast<std::size_t>(wanted));
            std::vector<float> squared(static_cast<std::size_t>(wanted));
            ASSERT_EQ(tree.nearest(q.data, k, indices.data(), squared.data(), std::numeric_limits<float>::infinity(), &hint),
                      wanted);
            EXPECT_EQ(squared, expected) << "k " << k << " query " << finite[f];
            // Each index found is at the distance reported for it.
            for (std::size_t h = 0; h < indices.size(); ++h) {
                const pcl::PointXYZRGB& p = (*cloud)[static_cast<std::size_t>(indices[h])];
                const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
                EXPECT_EQ((dx * dx + dy * dy) + dz * dz, squared[h]);
            }
            std::vector<float> bare(static_cast<std::size_t>(wanted));
            ASSERT_EQ(tree.nearestDistances(q.data, k, bare.data(), distancesHint), wanted);
            EXPECT_EQ(bare, expected);
            ASSERT_EQ(tree.nearestDistances(q.data, k, bare.data(), unsortedHint, false), wanted);
            std::sort(bare.begin(), bare.end());
            EXPECT_EQ(bare, expected);

            // Within a radius, at most k: PCL's radius search with a result limit.
            std::vector<float> within;
            flann.radiusSearch(q, radius, expectedIndices, within, static_cast<unsigned>(wanted));
            std::sort(within.begin(), within.end());
            const int inside = tree.nearest(q.data, k, indices.data(), squared.data(),
                                            static_cast<float>(radius * radius));
            EXPECT_EQ(std::vector<float>(squared.begin(), squared.begin() + inside), within);

            // Counts within the radius, the radius itself included, as the octree's search.
            std::vector<int> found;
            std::vector<float> foundSquared;
            octree.radiusSearch(q, radius, found, foundSquared);
            for (const std::size_t n : {std::size_t{1}, found.size(), found.size() + 1})
                EXPECT_EQ(tree.hasWithin(q.data, radius * radius, n), found.size() >= n) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clouds, PointTreeAgainstPcl,
                         ::testing::Values(TreeCase{"Surfaces", surfaces}, TreeCase{"GridWithRepeats", gridWithRepeats},
                                           TreeCase{"FewWithNonFinite", fewWithNonFinite}),
                         [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(PointTree, EmptyAndNonFiniteOnly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto cloud = std::make_shared<CloudRgb>();
    cloud->push_back(rgbPoint(nan, 0, 0));
    brevane::detail::PointTree tree;
    tree.build(*cloud);
    EXPECT_EQ(tree.size(), 0u);
    const float q[3] = {0, 0, 0};
    int index = -1;
    float squared = -1.f;
    EXPECT_EQ(tree.nearest(q, 3, &index, &squared), 0);
    EXPECT_FALSE(tree.hasWithin(q, 1.0, 1));
    EXPECT_TRUE(tree.hasWithin(q, 1.0, 0));
    tree.build(*cloud, {0, 5, -1});  // not finite, outside the cloud
    EXPECT_EQ(tree.size(), 0u);
}

// PCL's mean: the square roots of all but the nearest, summed nearest first.
float nearestFirstMean(std::vector<float> squared, int k)
{
    std::sort(squared.begin(), squared.end());
    double sum = 0.;
    for (int h = 1; h <= k; ++h)
        sum += std::sqrt(static_cast<double>(squared[static_cast<std::size_t>(h)]));
    return static_cast<float>(sum / k);
}

TEST(MeanOfNearest, AnyOrderGivesTheNearestFirstMean)
{
    // Summed in the order given, these round to the float below; nearest first, the two
    // smallest terms add up to one unit of the last place and carry the mean to the float
    // above: 4 + 2^-22 + 2^-50, divided by 4.
    std::vector<float> tie = {16.f, 0x1p-44f, 0.f, 0x1p-102f, 0x1p-102f};
    EXPECT_EQ(nearestFirstMean(tie, 4), std::nextafter(1.f, 2.f));
    EXPECT_EQ(brevane::detail::meanOfNearest(tie.data(), 4), std::nextafter(1.f, 2.f));

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (int round = 0; round < 2000; ++round) {
        const int k = 1 + round % 60;
        const float scale = std::ldexp(1.f, static_cast<int>(unit(rng) * 40.f) - 30);
        std::vector<float> squared(static_cast<std::size_t>(k) + 1);
        for (float& s : squared)
            s = round % 3 == 0 ? std::floor(unit(rng) * 8.f) * scale : unit(rng) * unit(rng) * scale;
        std::vector<float> given = squared;
        ASSERT_EQ(brevane::detail::meanOfNearest(given.data(), k), nearestFirstMean(squared, k)) << round;
    }
}

}  // namespace
