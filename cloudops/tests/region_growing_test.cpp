/*
 * Tests brevane::RegionGrowing, which groups points into regions through their neighbours by the
 * turn between normals, curvature, colour and distance. Each run sets a cloud and normals and then
 * calls extract. Regions come back largest first, and getSeedIndices names the point each kept
 * region started from. Results are checked on hand-built floors, walls, lines and ridges and
 * against PCL's region growing, along with defaults, setters, size limits, index subsets, the
 * virtual neighbour test and how copies share state.
 */
#include <cmath>
#include <random>
#include <stdexcept>
#include <tuple>

#include <gtest/gtest.h>
#include <pcl/features/normal_3d.h>
#include <pcl/search/kdtree.h>
#include <pcl/segmentation/region_growing.h>

#include "brevane/region_growing.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

namespace {

using Normals = pcl::PointCloud<pcl::Normal>;

pcl::Normal normalOf(float x, float y, float z, float curvature = 0.f)
{
    return pcl::Normal(x, y, z, curvature);
}

// A floor z = 0 of 30 x 30 points and, along its far side, a wall y = 3 of 30 x 15 points,
// spacing 0.1, with their exact normals.
void floorAndWall(std::shared_ptr<CloudRgb>& cloud, std::shared_ptr<Normals>& normals)
{
    cloud = std::make_shared<CloudRgb>();
    normals = std::make_shared<Normals>();
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) {
            cloud->push_back(rgbPoint(i * 0.1f, j * 0.1f, 0));
            normals->push_back(normalOf(0, 0, 1));
        }
    // Floor points take indices 0 to 899 and wall points 900 on, which the tests use to tell the
    // regions apart; the wall stands 0.1 past the floor's last row at y = 2.9.
    for (int i = 0; i < 30; ++i)
        for (int k = 1; k <= 15; ++k) {
            cloud->push_back(rgbPoint(i * 0.1f, 3.f, k * 0.1f));
            normals->push_back(normalOf(0, -1, 0));
        }
}

// Points along x with upward normals of the given curvatures.
void lineOf(const std::vector<float>& xs, const std::vector<float>& curvatures, std::shared_ptr<CloudRgb>& cloud,
            std::shared_ptr<Normals>& normals)
{
    cloud = std::make_shared<CloudRgb>();
    normals = std::make_shared<Normals>();
    // Each x needs a curvature at the same position.
    for (std::size_t i = 0; i < xs.size(); ++i) {
        cloud->push_back(rgbPoint(xs[i], 0, 0));
        normals->push_back(normalOf(0, 0, 1, curvatures[i]));
    }
}

std::vector<pcl::PointIndices> grow(brevane::RegionGrowing& rg, const std::shared_ptr<CloudRgb>& cloud,
                                    const std::shared_ptr<Normals>& normals)
{
    // The setters copy the clouds in, so a test that edits its cloud afterwards reaches rg only by
    // passing through grow again.
    rg.setInputCloud(cloud);
    rg.setInputNormals(normals);
    std::vector<pcl::PointIndices> clusters;
    rg.extract(clusters);
    return clusters;
}

std::vector<std::size_t> sizes(const std::vector<pcl::PointIndices>& clusters)
{
    std::vector<std::size_t> out;
    for (const pcl::PointIndices& c : clusters)
        out.push_back(c.indices.size());
    return out;
}

// Takes only its own point, so every point makes a region of its own.
class OnlyItself : public brevane::RegionGrowing {
public:
    int calls = 0;

protected:
    int discriminate(int current, int neighbour, float) override
    {
        ++calls;
        return current == neighbour ? 2 : 0;
    }
};

}  // namespace

TEST(RegionGrowing, FloorAndWallAreTwoRegionsLargerFirst)
{
    std::shared_ptr<CloudRgb> cloud;
    std::shared_ptr<Normals> normals;
    floorAndWall(cloud, normals);
    brevane::RegionGrowing rg;
    const auto clusters = grow(rg, cloud, normals);
    ASSERT_EQ(sizes(clusters), (std::vector<std::size_t>{900, 450}));
    for (int i : clusters[0].indices)
        EXPECT_LT(i, 900);
    // The resolution equals the grid spacing of 0.1.
    EXPECT_NEAR(rg.getCloudResolution(), 0.1f, 1e-5f);
    const std::vector<int> seeds = rg.getSeedIndices();
    ASSERT_EQ(seeds.size(), 2u);
    // One seed lies on the floor and one on the wall.
    EXPECT_NE(seeds[0] < 900, seeds[1] < 900);

    EXPECT_FLOAT_EQ(rg.getSmoothnessThreshold(), 0.9945219f);
    // The setter takes an angle in radians and the getter returns its cosine: 0.5 gives about
    // 0.87758.
    rg.setSmoothnessThreshold(0.5f);
    EXPECT_FLOAT_EQ(rg.getSmoothnessThreshold(), std::cos(0.5f));
    EXPECT_NEAR(rg.getSmoothnessThreshold(), 0.87758f, 1e-5f);
}

TEST(RegionGrowing, DefaultsAndSetters)
{
    brevane::RegionGrowing rg;
    EXPECT_EQ(rg.getNumberOfNeighbours(), 20);
    EXPECT_EQ(rg.getMinClusterSize(), 1);
    EXPECT_EQ(rg.getMaxClusterSize(), 2147483647);
    EXPECT_FLOAT_EQ(rg.getCurvatureThreshold(), 0.2f);
    EXPECT_EQ(rg.getRadius(), -1.f);
    EXPECT_EQ(rg.getRgbThreshold(), 255);
    EXPECT_EQ(rg.getDistanceThreshold_XY(), -1.f);
    EXPECT_EQ(rg.getCloudResolution(), 0.f);
    EXPECT_TRUE(rg.getInputCloud()->empty());
    EXPECT_TRUE(rg.getIndices()->empty());
    // Zero and negative neighbour counts are ignored, so 20 stays.
    rg.setNumberOfNeighbours(0);
    rg.setNumberOfNeighbours(-4);
    EXPECT_EQ(rg.getNumberOfNeighbours(), 20);
    rg.setNumberOfNeighbours(7);
    EXPECT_EQ(rg.getNumberOfNeighbours(), 7);

    // The setters copy into the object's own clouds; an empty cloud keeps the resolution.
    std::shared_ptr<CloudRgb> cloud;
    std::shared_ptr<Normals> normals;
    lineOf({0, 2}, {0, 0}, cloud, normals);
    rg.setInputCloud(cloud);
    rg.setInputNormals(normals);
    EXPECT_NE(rg.getInputCloud(), cloud);
    EXPECT_EQ(rg.getInputCloud()->size(), 2u);
    EXPECT_EQ(rg.getInputNormals()->size(), 2u);
    // Two points 2 apart give a resolution of 2.
    EXPECT_FLOAT_EQ(rg.getCloudResolution(), 2.f);
    rg.setInputCloud(std::make_shared<CloudRgb>());
    EXPECT_FLOAT_EQ(rg.getCloudResolution(), 2.f);
    std::vector<pcl::PointIndices> clusters(3);
    // extract empties the vector it is given, so the three prepared entries are gone.
    rg.extract(clusters);
    EXPECT_TRUE(clusters.empty());
}

// PCL's region growing over the k nearest neighbours computes the same regions when the
// search radius holds every k-th neighbour and convex joins are off.
TEST(RegionGrowing, SameRegionsAsPclRegionGrowing)
{
    // A jittered floor, a wall at y = 2 and a ramp rising with x give several smooth regions with
    // jagged borders.
    auto cloud = std::make_shared<CloudRgb>();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) {
            const float x = i * 0.05f + jitter(rng), y = j * 0.05f + jitter(rng);
            cloud->push_back(rgbPoint(x, y, jitter(rng) * 0.2f));                       // floor
            if (j < 20)
                cloud->push_back(rgbPoint(x, 2.f + jitter(rng) * 0.2f, y + 0.05f));    // wall
            if (i < 20 && j < 20)
                cloud->push_back(rgbPoint(x + 0.5f, y + 0.5f, 0.5f + 0.3f * x));        // ramp
        }
    pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> estimation;
    estimation.setInputCloud(cloud);
    estimation.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>());
    estimation.setKSearch(12);
    auto normals = std::make_shared<Normals>();
    estimation.compute(*normals);

    // Each case sets the neighbour count, the smoothness angle in degrees and the curvature
    // threshold.
    for (const auto& [k, degrees, curvature] : std::vector<std::tuple<int, float, float>>{
             {10, 5.f, 0.05f}, {15, 10.f, 0.02f}, {30, 3.f, 1.f}}) {
        const float angle = degrees * 3.14159265f / 180.f;
        pcl::RegionGrowing<pcl::PointXYZRGB, pcl::Normal> reference;
        reference.setInputCloud(cloud);
        reference.setInputNormals(normals);
        reference.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>());
        reference.setNumberOfNeighbours(static_cast<unsigned>(k));
        reference.setSmoothnessThreshold(angle);
        reference.setCurvatureThreshold(curvature);
        reference.setMinClusterSize(1);
        std::vector<pcl::PointIndices> expected;
        reference.extract(expected);

        brevane::RegionGrowing rg;
        rg.setNumberOfNeighbours(k);
        rg.setSmoothnessThreshold(angle);
        rg.setCurvatureThreshold(curvature);
        rg.setRadius(10.f);
        rg.setDistanceThreshold_XY(0.f);
        const auto clusters = grow(rg, cloud, normals);
        // Regions are compared as sets, so neither the order of the regions nor the order of
        // points within them matters.
        EXPECT_EQ(asSets(clusters), asSets(expected)) << "k " << k;
        EXPECT_GT(clusters.size(), 2u);
        for (std::size_t c = 1; c < clusters.size(); ++c)
            EXPECT_GE(clusters[c - 1].indices.size(), clusters[c].indices.size());
        // Every seed lies in a region of its own.
        std::set<int> seeded;
        for (int seed : rg.getSeedIndices())
            for (std::size_t c = 0; c < clusters.size(); ++c)
                if (std::count(clusters[c].indices.begin(), clusters[c].indices.end(), seed)) {
                    // The insert fails if two seeds fall in one region, and the size check after
                    // the loop shows that every region has a seed.
                    EXPECT_TRUE(seeded.insert(static_cast<int>(c)).second);
                }
        EXPECT_EQ(seeded.size(), clusters.size());
    }
}

// Normals that turn by more than the smoothness angle join only on an upward convex ridge,
// within the horizontal limit and with both normals steep.
TEST(RegionGrowing, ConvexRidgesJoinValleysDoNot)
{
    struct Case {
        const char* name;
        float slopeDegrees;
        float crest;  // +1 ridge (convex), -1 valley (concave)
        float limitXY;
        std::size_t regions;
    };
    const Case cases[] = {
        {"ridge", 15, 1, 0.15f, 1},
        {"valley", 15, -1, 0.15f, 2},
        {"steep ridge", 30, 1, 0.15f, 2},
        {"ridge beyond the horizontal limit", 15, 1, 0.05f, 2},
        {"flat patch ignores the horizontal limit", 0, 1, 0.f, 1},
    };
    for (const Case& c : cases) {
        const float slope = c.slopeDegrees * 3.14159265f / 180.f;
        auto cloud = std::make_shared<CloudRgb>();
        auto normals = std::make_shared<Normals>();
        for (int i = -10; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                const float x = (i + 0.5f) * 0.1f, side = x < 0 ? -1.f : 1.f;
                // With crest +1 the height falls away from x = 0 on both sides, forming a ridge;
                // with -1 it rises, forming a valley.
                cloud->push_back(rgbPoint(x, j * 0.1f, -c.crest * std::tan(slope) * std::fabs(x)));
                // Half of them point down: the test orients them up first.
                const float flip = j % 2 ? -1.f : 1.f;
                // Each normal leans by the slope angle, away from the crest on a ridge and towards
                // it in a valley, so across x = 0 the normals differ by 30 degrees in the
                // 15-degree cases.
                normals->push_back(normalOf(flip * c.crest * side * std::sin(slope), 0, flip * std::cos(slope)));
            }
        brevane::RegionGrowing rg;
        rg.setDistanceThreshold_XY(c.limitXY);
        // Across the crest the nearest points, at x = -0.05 and 0.05, are 0.1 apart in x: within
        // the 0.15 limit, beyond the 0.05 one.
        EXPECT_EQ(grow(rg, cloud, normals).size(), c.regions) << c.name;
    }
}

TEST(RegionGrowing, CurvatureStopsGrowthAndRejectedRegionsKeepTheirPoints)
{
    std::shared_ptr<CloudRgb> cloud;
    std::shared_ptr<Normals> normals;
    brevane::RegionGrowing rg;
    // A radius of 0.15 lets each point reach only the points 0.1 away on either side.
    rg.setRadius(0.15f);

    // Point 2 is curved: it joins the region of point 0 but does not reach on to point 3.
    lineOf({0, 0.1f, 0.2f, 0.3f, 0.4f}, {0, 0.01f, 0.5f, 0.02f, 0.03f}, cloud, normals);
    // Point 2's curvature of 0.5 is above the default threshold of 0.2, so it joins from point 1
    // but passes growth no further; point 3, at 0.02 the lowest curvature left, seeds the second
    // region.
    auto clusters = grow(rg, cloud, normals);
    EXPECT_EQ(asSets(clusters), (std::set<std::set<int>>{{0, 1, 2}, {3, 4}}));
    EXPECT_EQ(rg.getSeedIndices(), (std::vector<int>{0, 3}));
    normals->at(2).curvature = 0.1f;
    // At 0.1, below 0.2, point 2 passes growth on, and all five points join.
    EXPECT_EQ(sizes(grow(rg, cloud, normals)), (std::vector<std::size_t>{5}));

    // The region {0, 1} is too small; its point 1 is not offered to the next region.
    lineOf({0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0, 0.5f, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f}, cloud, normals);
    rg.setMinClusterSize(3);
    clusters = grow(rg, cloud, normals);
    // Seed 0 grows {0, 1} and stops at the curved point 1; that region is below the minimum of 3
    // and dropped, and seeding goes on at point 2 with curvature 0.01.
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(std::set<int>(clusters[0].indices.begin(), clusters[0].indices.end()), (std::set<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(rg.getSeedIndices(), (std::vector<int>{2}));

    // Size limits with their sign: a negative minimum keeps nothing, a negative maximum
    // any size.
    rg.setMinClusterSize(1);
    rg.setMaxClusterSize(4);
    // The regions are {0, 1} and {2, ..., 6}, and a maximum of 4 drops the five-point region.
    EXPECT_EQ(sizes(grow(rg, cloud, normals)), (std::vector<std::size_t>{2}));
    rg.setMaxClusterSize(-1);
    EXPECT_EQ(sizes(grow(rg, cloud, normals)), (std::vector<std::size_t>{5, 2}));
    rg.setMinClusterSize(-1);
    EXPECT_TRUE(grow(rg, cloud, normals).empty());
}

TEST(RegionGrowing, SearchRadiusColourAndSubset)
{
    std::shared_ptr<CloudRgb> cloud;
    std::shared_ptr<Normals> normals;
    brevane::RegionGrowing rg;
    // Resolution 0.1: without a radius the search reaches 0.4.
    lineOf({0, 0.1f, 0.45f, 0.55f}, {0, 0, 0, 0}, cloud, normals);
    EXPECT_EQ(grow(rg, cloud, normals).size(), 1u);
    // The gap from 0.1 to 0.55 is 0.45, beyond the 0.4 reach, while the 0.35 gap in the line
    // before stayed within it.
    lineOf({0, 0.1f, 0.55f, 0.65f}, {0, 0, 0, 0}, cloud, normals);
    EXPECT_EQ(grow(rg, cloud, normals).size(), 2u);
    rg.setRadius(0.05f);
    // A radius of 0.05 is shorter than the 0.1 spacing, so every point stands alone.
    EXPECT_EQ(grow(rg, cloud, normals).size(), 4u);
    rg.setRadius(-1.f);

    // Colour: the default threshold lets every colour join, 0 only identical ones.
    cloud->at(1).r = 11;
    EXPECT_EQ(grow(rg, cloud, normals).size(), 2u);
    rg.setRgbThreshold(0);
    // With threshold 0 the changed red value splits point 1 off point 0, while a threshold of 1
    // already lets it join again.
    EXPECT_EQ(grow(rg, cloud, normals).size(), 3u);
    rg.setRgbThreshold(1);
    EXPECT_EQ(grow(rg, cloud, normals).size(), 2u);
    rg.setRgbThreshold(1 << 20);  // the squared limit does not fit an int
    EXPECT_EQ(grow(rg, cloud, normals).size(), 2u);
    rg.setRgbThreshold(255);

    // A subset is sorted and made unique; only its points join regions.
    auto subset = std::make_shared<pcl::PointIndices>();
    subset->indices = {3, 0, 3};
    // getIndices returns the subset as given, unsorted and with its repeat; only points 0 and 3
    // take part, and they are 0.65 apart, so each forms its own region.
    rg.setIndices(subset);
    EXPECT_EQ(*rg.getIndices(), (std::vector<int>{3, 0, 3}));
    EXPECT_EQ(asSets(grow(rg, cloud, normals)), (std::set<std::set<int>>{{0}, {3}}));
    // getIndices hands out the stored list itself, so appending 1 reaches the next extract, and
    // point 1 joins point 0.
    rg.getIndices()->push_back(1);
    EXPECT_EQ(asSets(grow(rg, cloud, normals)), (std::set<std::set<int>>{{0, 1}, {3}}));
    rg.clearIndices();
    // clearIndices leaves a list of all four points, not an empty one.
    EXPECT_EQ(rg.getIndices()->size(), 4u);
    EXPECT_EQ(grow(rg, cloud, normals).size(), 2u);
    // An empty subset yields no regions.
    rg.setIndices(std::make_shared<pcl::PointIndices>());
    EXPECT_TRUE(grow(rg, cloud, normals).empty());
    subset->indices = {1, 9};
    rg.setIndices(subset);
    // Index 9 is past the four points, so extract throws.
    EXPECT_THROW(grow(rg, cloud, normals), std::out_of_range);
    rg.clearIndices();

    // Normals of another size give no regions.
    normals->push_back(normalOf(0, 0, 1));
    EXPECT_TRUE(grow(rg, cloud, normals).empty());
}

TEST(RegionGrowing, NeighbourTestIsVirtualAndCopiesShareTheCloud)
{
    std::shared_ptr<CloudRgb> cloud;
    std::shared_ptr<Normals> normals;
    lineOf({0, 0.1f, 0.2f}, {0, 0, 0}, cloud, normals);
    OnlyItself alone;
    EXPECT_EQ(sizes(grow(alone, cloud, normals)), (std::vector<std::size_t>{1, 1, 1}));
    // The count goes beyond the three self-comparisons, so neighbours are offered and refused.
    EXPECT_GT(alone.calls, 3);

    brevane::RegionGrowing original;
    original.setInputCloud(cloud);
    // Copies share the input cloud object: setting a new cloud on the original copies it into that
    // shared object, which the copy then sees with four points.
    brevane::RegionGrowing copy(original);
    std::shared_ptr<CloudRgb> other;
    lineOf({0, 1, 2, 3}, {0, 0, 0, 0}, other, normals);
    original.setInputCloud(other);
    EXPECT_EQ(copy.getInputCloud(), original.getInputCloud());
    EXPECT_EQ(copy.getInputCloud()->size(), 4u);
    brevane::RegionGrowing assigned;
    assigned = copy;
    // Assignment shares the index list in the same way.
    EXPECT_EQ(assigned.getIndices(), copy.getIndices());
}

// Points and curvatures that are not numbers: the point makes no region, the curvature is
// sorted last instead of breaking the order.
TEST(RegionGrowing, NonFinitePointsAndCurvatures)
{
    std::shared_ptr<CloudRgb> cloud;
    std::shared_ptr<Normals> normals;
    std::vector<float> xs, curvatures;
    for (int i = 0; i < 200; ++i) {
        xs.push_back(i * 0.1f);
        // Two of every three curvatures are NaN, and the rest range from 0 to 0.006.
        curvatures.push_back(i % 3 ? kNaN : 0.001f * static_cast<float>(i % 7));
    }
    lineOf(xs, curvatures, cloud, normals);
    cloud->at(50).x = kNaN;
    cloud->is_dense = false;
    brevane::RegionGrowing rg;
    rg.setRadius(0.15f);
    const auto clusters = grow(rg, cloud, normals);
    // With point 50 unusable, points 49 and 51 are 0.2 apart, beyond the 0.15 radius, which leaves
    // 50 points before the gap and 149 after it.
    ASSERT_EQ(sizes(clusters), (std::vector<std::size_t>{149, 50}));
    for (const pcl::PointIndices& c : clusters)
        EXPECT_EQ(std::count(c.indices.begin(), c.indices.end(), 50), 0);
    // NaN curvatures sort after every number, so no seed has one.
    for (int seed : rg.getSeedIndices())
        EXPECT_FALSE(std::isnan(normals->at(static_cast<std::size_t>(seed)).curvature));
}
