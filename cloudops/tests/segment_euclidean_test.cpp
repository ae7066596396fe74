/*
 * Checks SegmentEuclidean's Euclidean clustering against both fixed expectations and PCL's own
 * EuclideanClusterExtraction. The order of calls is setParameter(minimum size, maximum size,
 * tolerance), then setInputCloud, then getClusters or getRenderResult. The tests cover the
 * tolerance deciding joins, size limits dropping whole clusters, and renders that colour clusters
 * and paint other points grey (45, 45, 45). They also cover exact agreement with PCL on noisy
 * clouds with duplicate points, an empty object, and copies of a SegmentEuclidean that share their
 * input.
 */
#include <algorithm>
#include <ctime>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/search/kdtree.h>
#include <pcl/segmentation/extract_clusters.h>

#include "brevane/segment_euclidean.h"
#include "cloud_fixtures.h"

using CloudXyz = pcl::PointCloud<pcl::PointXYZ>;
using CloudRgb = pcl::PointCloud<pcl::PointXYZRGB>;

using cloudops_test::asSets;

namespace {

std::shared_ptr<CloudRgb> rgbCloud(const std::vector<Eigen::Vector3f>& points)
{
    auto cloud = std::make_shared<CloudRgb>();
    for (const Eigen::Vector3f& p : points) {
        // Every input point is coloured (9, 9, 9) so the render's colours can be told apart from
        // the input's.
        pcl::PointXYZRGB q(std::uint8_t(9), 9, 9);
        q.x = p.x();
        q.y = p.y();
        q.z = p.z();
        cloud->push_back(q);
    }
    return cloud;
}

// A square grid of n x n points with the given spacing, at a corner.
void addGrid(CloudXyz& cloud, int n, float spacing, const Eigen::Vector3f& corner)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            cloud.push_back(pcl::PointXYZ(corner.x() + i * spacing, corner.y() + j * spacing, corner.z()));
}

bool isGrey(const pcl::PointXYZRGB& p)
{
    return p.r == 45 && p.g == 45 && p.b == 45;
}

}  // namespace

// gap is the distance between the two points; clusters is the count expected at tolerance 0.01.
struct PairCase {
    float gap;
    std::size_t clusters;
};

// Lets gtest print a case as its gap instead of as raw bytes.
void PrintTo(const PairCase& c, std::ostream* os) { *os << "gap " << c.gap; }

class SegmentPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(SegmentPairs, ToleranceDecidesWhetherTwoPointsJoin)
{
    brevane::SegmentEuclidean segment;
    // A minimum size of 1 lets a lone point form its own cluster, so a gap of 0.02 gives two
    // clusters rather than none.
    segment.setParameter(1, 10, 0.01f);
    segment.setInputCloud(rgbCloud({Eigen::Vector3f(0, 0, 1), Eigen::Vector3f(GetParam().gap, 0, 1)}));
    const std::vector<pcl::PointIndices> clusters = segment.getClusters();
    ASSERT_EQ(clusters.size(), GetParam().clusters);
    std::size_t total = 0;
    for (const pcl::PointIndices& c : clusters)
        total += c.indices.size();
    EXPECT_EQ(total, 2u);
}

INSTANTIATE_TEST_SUITE_P(Gaps, SegmentPairs, ::testing::Values(PairCase{0.005f, 1}, PairCase{0.02f, 2}));

TEST(SegmentEuclidean, RendersClustersInColourAndTheRestGrey)
{
    brevane::SegmentEuclidean segment;
    // Minimum 2: the pair 0.005 apart forms one cluster, while the point at (1, 1, 1) forms none
    // and is rendered grey.
    segment.setParameter(2, 10, 0.01f);
    segment.setInputCloud(
        rgbCloud({Eigen::Vector3f(0, 0, 1), Eigen::Vector3f(0.005f, 0, 1), Eigen::Vector3f(1, 1, 1)}));
    ASSERT_EQ(segment.getClusters().size(), 1u);

    const std::time_t before = std::time(nullptr);
    const auto first = segment.getRenderResult();
    const auto second = segment.getRenderResult();
    ASSERT_EQ(first->size(), 3u);
    EXPECT_TRUE(isGrey((*first)[2]));
    EXPECT_EQ((*first)[0].rgba, (*first)[1].rgba);
    for (const std::uint8_t c : {(*first)[0].r, (*first)[0].g, (*first)[0].b})
        EXPECT_LT(c, 255);
    // Seeded by the time in seconds: two renderings within one second colour alike.
    if (std::time(nullptr) == before) {
        EXPECT_EQ((*first)[0].rgba, (*second)[0].rgba);
    }
}

TEST(SegmentEuclidean, AgreesWithPclClusterExtraction)
{
    // Blobs of different sizes and gaps; the smallest is below the minimum.
    auto cloud = std::make_shared<CloudXyz>();
    // The grids hold 400, 144, 900 and 16 points.
    addGrid(*cloud, 20, 0.008f, Eigen::Vector3f(0, 0, 1));
    addGrid(*cloud, 12, 0.009f, Eigen::Vector3f(0.5f, 0, 1));
    addGrid(*cloud, 30, 0.005f, Eigen::Vector3f(0, 0.5f, 1.2f));
    addGrid(*cloud, 4, 0.005f, Eigen::Vector3f(1, 1, 1));
    std::shuffle(cloud->points.begin(), cloud->points.end(), std::mt19937(3));

    brevane::SegmentEuclidean segment;
    segment.setParameter(20, 600, 0.01f);
    segment.setInputCloud(cloud);
    const std::vector<pcl::PointIndices> ours = segment.getClusters();

    std::vector<pcl::PointIndices> reference;
    pcl::EuclideanClusterExtraction<pcl::PointXYZ> extraction;
    auto tree = std::make_shared<pcl::search::KdTree<pcl::PointXYZ>>();
    extraction.setClusterTolerance(0.01);
    extraction.setMinClusterSize(20);
    extraction.setMaxClusterSize(600);
    extraction.setSearchMethod(tree);
    extraction.setInputCloud(cloud);
    extraction.extract(reference);

    ASSERT_EQ(ours.size(), 2u);  // the 900-point blob is over the limit and dropped whole
    EXPECT_EQ(asSets(ours), asSets(reference));
    // Larger clusters come first: 400 points before 144. asSets compares membership only, not
    // order.
    EXPECT_GE(ours[0].indices.size(), ours[1].indices.size());
}

// Noisy blobs, isolated points, pairs and triples of equal size, and exact copies of points,
// alone and inside blobs: the same clusters, each in the same order, as PCL's extraction on its
// own sorted tree.
TEST(SegmentEuclidean, SameClustersAndOrderAsPclWithCopiesAndTies)
{
    // The six blobs hold 40, 50, 60, 40, 50 and 60 points, 300 in all.
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.f, 0.004f);
    std::uniform_real_distribution<float> anywhere(-2.f, 2.f);
    auto cloud = std::make_shared<CloudXyz>();
    for (int blob = 0; blob < 6; ++blob) {
        const Eigen::Vector3f centre(anywhere(random), anywhere(random), 2.f + blob);
        for (int i = 0; i < 40 + 10 * (blob % 3); ++i)
            cloud->push_back(pcl::PointXYZ(centre.x() + noise(random), centre.y() + noise(random),
                                           centre.z() + noise(random)));
    }
    // The 60 isolated points get 20 exact copies (i divisible by 3) and 12 neighbours 0.005 away
    // (i divisible by 5), which lie within the 0.012 tolerance.
    for (int i = 0; i < 60; ++i) {
        const pcl::PointXYZ p(anywhere(random), anywhere(random), 10.f + anywhere(random));
        cloud->push_back(p);
        if (i % 3 == 0)
            cloud->push_back(p);  // an exact copy
        if (i % 5 == 0)
            cloud->push_back(pcl::PointXYZ(p.x + 0.005f, p.y, p.z));
    }
    for (int i = 0; i < 30; ++i)
        cloud->push_back((*cloud)[static_cast<std::size_t>(i * 7)]);  // copies inside blobs
    std::shuffle(cloud->points.begin(), cloud->points.end(), random);
    cloud->width = static_cast<std::uint32_t>(cloud->size());

    for (const int minSize : {1, 2, 20}) {
        brevane::SegmentEuclidean segment;
        segment.setParameter(minSize, 100000, 0.012f);
        segment.setInputCloud(cloud);
        const std::vector<pcl::PointIndices> ours = segment.getClusters();

        std::vector<pcl::PointIndices> reference;
        pcl::EuclideanClusterExtraction<pcl::PointXYZ> extraction;
        extraction.setClusterTolerance(static_cast<double>(0.012f));
        extraction.setMinClusterSize(minSize);
        // A maximum equal to the cloud size can drop no cluster, matching the 100000 passed to
        // SegmentEuclidean.
        extraction.setMaxClusterSize(static_cast<pcl::uindex_t>(cloud->size()));
        extraction.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZ>>(true));
        extraction.setInputCloud(cloud);
        extraction.extract(reference);

        ASSERT_EQ(ours.size(), reference.size()) << minSize;
        for (std::size_t i = 0; i < ours.size(); ++i)
            EXPECT_EQ(ours[i].indices, reference[i].indices) << minSize << ", cluster " << i;
    }
}

TEST(SegmentEuclidean, SizeLimits)
{
    auto blob = std::make_shared<CloudXyz>();
    addGrid(*blob, 160, 0.005f, Eigen::Vector3f(0, 0, 0));  // 25,600 points in one blob

    brevane::SegmentEuclidean segment;
    segment.setInputCloud(blob);
    // 25,600 points over 20,000: the test requires no clusters at all, not a split.
    EXPECT_TRUE(segment.getClusters().empty()) << "over the default 20,000: dropped, not split";

    // The test expects a maximum of -1 to let the whole blob through as one cluster.
    segment.setParameter(20, -1, 0.01f);
    const auto all = segment.getClusters();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].indices.size(), blob->size());

    // A minimum one above the point count leaves nothing.
    segment.setParameter(25601, -1, 0.01f);
    EXPECT_TRUE(segment.getClusters().empty());
}

TEST(SegmentEuclidean, EmptyObjectAndRenderBeforeClusters)
{
    brevane::SegmentEuclidean empty;
    EXPECT_TRUE(empty.getClusters().empty());
    EXPECT_TRUE(empty.getRenderResult()->empty());

    // Twelve default points, all at the origin, in a 4 × 3 organised layout.
    auto cloud = std::make_shared<CloudXyz>(4, 3);  // organised
    brevane::SegmentEuclidean segment;
    segment.setParameter(1, 100, 0.01f);
    segment.setInputCloud(cloud);
    const auto picture = segment.getRenderResult();
    EXPECT_EQ(picture->width, 4u);
    EXPECT_EQ(picture->height, 3u);
    // getClusters has not been called, so the render paints every point grey and keeps the width
    // and height.
    EXPECT_TRUE(std::all_of(picture->begin(), picture->end(), isGrey));
}

TEST(SegmentEuclidean, CopiesShareTheInputAndOldClustersMustFit)
{
    brevane::SegmentEuclidean a;
    a.setParameter(1, 100, 0.01f);
    a.setInputCloud(rgbCloud({Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(1, 0, 0), Eigen::Vector3f(2, 0, 0)}));
    // Points 1 apart with tolerance 0.01 and minimum 1 make three singleton clusters.
    ASSERT_EQ(a.getClusters().size(), 3u);

    brevane::SegmentEuclidean b = a;
    b.setInputCloud(rgbCloud({Eigen::Vector3f(0, 0, 0)}));
    // a sees b's input; its clusters still name positions 1 and 2.
    EXPECT_THROW(a.getRenderResult(), std::out_of_range);

    // The input is copied: changing the caller's cloud afterwards changes nothing.
    auto input = rgbCloud({Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(0.005f, 0, 0)});
    // The two points are 0.005 apart, so they form one cluster; moving the second to x = 5 would
    // split them.
    b.setInputCloud(input);
    input->points[1].x = 5.f;
    EXPECT_EQ(b.getClusters().size(), 1u);
}
