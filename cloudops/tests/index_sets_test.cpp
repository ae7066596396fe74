/*
 * Checks the multiset operators over int vectors and PCL cluster lists, and the rotation of
 * coloured clouds by a 3 x 3 matrix. Difference, intersection and union return sorted vectors
 * whose count of each value is max(m − n, 0), min(m, n) and max(m, n), and leave their operands
 * untouched. Cluster lists take part by flattening their indices in order, and + concatenates
 * lists along with their headers.
 */
#include <algorithm>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "brevane/index_sets.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

namespace {

using V = std::vector<int>;

std::vector<pcl::PointIndices> clustersOf(const std::vector<V>& lists, const std::string& frame = "")
{
    std::vector<pcl::PointIndices> clusters;
    for (const V& l : lists) {
        pcl::PointIndices c;
        c.indices = l;
        c.header.frame_id = frame;
        clusters.push_back(c);
    }
    return clusters;
}

// A sorted multiset from value counts.
V fromCounts(const std::map<int, int>& counts)
{
    // A plain m − n can be negative; such counts insert nothing, which gives the clamp that the
    // difference needs.
    V out;
    for (const auto& [value, count] : counts)
        out.insert(out.end(), static_cast<std::size_t>(std::max(count, 0)), value);
    return out;
}

std::map<int, int> countsOf(const V& v)
{
    std::map<int, int> counts;
    for (int x : v)
        ++counts[x];
    return counts;
}

}  // namespace

TEST(IndexSets, ExampleAndEdgeCases)
{
    const V a = {3, 1, 3, 2}, b = {3, 4};
    // 3 appears twice in a and once in b, so the difference keeps one 3, the intersection one and
    // the union two.
    EXPECT_EQ(a - b, (V{1, 2, 3}));
    EXPECT_EQ((a && b), (V{3}));
    EXPECT_EQ((a || b), (V{1, 2, 3, 3, 4}));
    EXPECT_EQ(a, (V{3, 1, 3, 2}));  // operands keep their order

    EXPECT_EQ(a - V{}, (V{1, 2, 3, 3}));
    EXPECT_TRUE((V{} - b).empty());
    EXPECT_TRUE((a && V{}).empty());
    EXPECT_TRUE((V{} && b).empty());
    EXPECT_EQ((a || V{}), (V{1, 2, 3, 3}));
    EXPECT_TRUE((a - a).empty());
    EXPECT_EQ((a && a), (V{1, 2, 3, 3}));
    EXPECT_EQ((a || a), (V{1, 2, 3, 3}));
    EXPECT_EQ((V{-5, 2, -1} || V{0}), (V{-5, -1, 0, 2}));

    V c = a;
    c -= b;
    EXPECT_EQ(c, (V{1, 2, 3}));
    // The clusters flatten to {3, 1, 1}; taking them from {1, 2, 3} removes 3 and 1 and leaves
    // {2}.
    c -= clustersOf({{3}, {1, 1}});
    EXPECT_EQ(c, (V{2}));
}

// Random multisets against counts: max(m - n, 0), min(m, n) and max(m, n).
TEST(IndexSets, MultisetCountsOfRandomVectors)
{
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> value(-6, 6), length(0, 30);
    // 200 rounds with lengths 0 to 30 make empty operands likely; values lie in -6..6, the same
    // range as the count loop.
    for (int round = 0; round < 200; ++round) {
        V a(static_cast<std::size_t>(length(rng))), b(static_cast<std::size_t>(length(rng)));
        for (int& x : a)
            x = value(rng);
        for (int& x : b)
            x = value(rng);
        const auto ca = countsOf(a), cb = countsOf(b);
        std::map<int, int> difference, intersection, join;
        for (int v = -6; v <= 6; ++v) {
            const int m = ca.count(v) ? ca.at(v) : 0, n = cb.count(v) ? cb.at(v) : 0;
            difference[v] = m - n;
            intersection[v] = std::min(m, n);
            join[v] = std::max(m, n);
        }
        ASSERT_EQ(a - b, fromCounts(difference));
        ASSERT_EQ((a && b), fromCounts(intersection));
        ASSERT_EQ((a || b), fromCounts(join));
    }
}

TEST(IndexSets, ClusterListsFlattenAndJoin)
{
    EXPECT_TRUE(brevane::extractIndices({}).empty());
    EXPECT_TRUE(brevane::extractIndices(clustersOf({{}, {}})).empty());
    EXPECT_EQ(brevane::extractIndices(clustersOf({{5, 1}, {1}})), (V{5, 1, 1}));

    const auto c1 = clustersOf({{5, 1}, {1}}, "one"), c2 = clustersOf({{1, 7}, {2}}, "two");
    // c1 flattens to {5, 1, 1}, so both 1s go and only 2 is left.
    EXPECT_EQ(V({1, 1, 2, 5}) - c1, (V{2}));  // an index in two clusters counts twice
    EXPECT_EQ(c1 - V{1}, (V{1, 5}));
    // {5, 1, 1} minus {1, 7, 2} removes a single 1, since c2 holds only one.
    EXPECT_EQ(c1 - c2, (V{1, 5}));

    const auto joined = c1 + c2;
    ASSERT_EQ(joined.size(), 4u);
    EXPECT_EQ(joined[1].indices, (V{1}));
    EXPECT_EQ(joined[1].header.frame_id, "one");
    EXPECT_EQ(joined[2].indices, (V{1, 7}));
    EXPECT_EQ(joined[3].header.frame_id, "two");
    auto grown = c1;
    // Appending a list to itself doubles it to 4 clusters, in order, without the growing list
    // feeding itself.
    grown += grown;
    ASSERT_EQ(grown.size(), 4u);
    EXPECT_EQ(grown[2].indices, (V{5, 1}));
}

TEST(IndexSets, RotationOfACloudKeepsEverythingButTheCoordinates)
{
    CloudRgb cloud;
    cloud.push_back(rgbPoint(1, 0, 0, 7, 8, 9));
    cloud.push_back(rgbPoint(0, 2, 3));
    cloud.header.frame_id = "cam";
    cloud.sensor_origin_ << 1, 2, 3, 0;
    // A quarter turn about z maps (x, y, z) to (−y, x, z), so (1, 0, 0) goes to (0, 1, 0) and (0,
    // 2, 3) goes to (−2, 0, 3).
    const Eigen::Matrix3f quarter = Eigen::AngleAxisf(float(M_PI) / 2, Eigen::Vector3f::UnitZ()).toRotationMatrix();

    const CloudRgb same = cloud * Eigen::Matrix3f::Identity();
    EXPECT_EQ(same[1].getVector4fMap(), cloud[1].getVector4fMap());
    const CloudRgb turned = cloud * quarter;
    EXPECT_TRUE(turned[0].getVector3fMap().isApprox(Eigen::Vector3f(0, 1, 0), 1e-6f));
    // The fourth coordinate stays 1, and colour, header and sensor origin are copied through
    // unchanged.
    EXPECT_EQ(turned[0].data[3], 1.f);
    EXPECT_EQ(turned[0].rgba, cloud[0].rgba);
    EXPECT_EQ(turned.header.frame_id, "cam");
    EXPECT_EQ(turned.sensor_origin_, cloud.sensor_origin_);

    cloud.is_dense = false;
    cloud.push_back(rgbPoint(kNaN, 1, 1));
    cloud *= quarter;
    EXPECT_TRUE(cloud[1].getVector3fMap().isApprox(Eigen::Vector3f(-2, 0, 3), 1e-6f));
    EXPECT_EQ(cloud[2].y, 1.f);  // a non-finite point is copied unchanged
}
