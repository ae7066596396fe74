/*
 * Checks the segment pickers, each of which splits a cloud into Euclidean clusters and returns one
 * of them. The cluster returned is, by picker, the one whose centroid is nearest x 0, nearest a
 * given depth or highest, or else the largest. Test clouds are flat square patches built by
 * patches from addPatch, and kTolerance joins each patch into one cluster while keeping patches
 * apart. Most tests capture standard output to check the printed candidate count. expectEmptyCloud
 * fixes the shape an empty pick must have.
 */
#include <string>

#include <gtest/gtest.h>

#include "brevane/segment_pickers.h"
#include "cloud_fixtures.h"
#include "near_segment_colored.h"

using namespace cloudops_test;

namespace {

using CloudXyz = pcl::PointCloud<pcl::PointXYZ>;

// A square patch of side x side points, spacing 0.01, centred on (x, y, z) in the plane z.
void addPatch(CloudXyz& cloud, int side, float x, float y, float z)
{
    // Offsets run symmetric about the centre: side 5 gives -0.02 to 0.02 and side 6 gives -0.025
    // to 0.025. Points go in patch by patch, so each patch's indices follow those of the patches
    // before it.
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            cloud.push_back(pcl::PointXYZ(x + 0.01f * (float(i) - float(side - 1) / 2.f),
                                          y + 0.01f * (float(j) - float(side - 1) / 2.f), z));
}

struct Patch {
    int side;
    float x, y, z;
};

std::shared_ptr<CloudXyz> patches(const std::vector<Patch>& list)
{
    auto cloud = std::make_shared<CloudXyz>();
    for (const Patch& p : list)
        addPatch(*cloud, p.side, p.x, p.y, p.z);
    return cloud;
}

// Above the grid spacing of 0.01, and above the 0.0141 diagonal, so each patch chains into one
// cluster. It is far below the 0.3 or more between patch centres.
constexpr float kTolerance = 0.015f;

// Mean of a picked cloud.
Eigen::Vector3f meanOf(const CloudXyz& cloud)
{
    Eigen::Vector3f sum = Eigen::Vector3f::Zero();
    for (const pcl::PointXYZ& p : cloud.points)
        sum += p.getVector3fMap();
    // Used only after the picked size has been asserted non-zero.
    return sum / float(cloud.size());
}

void expectEmptyCloud(const CloudXyz& cloud)
{
    EXPECT_TRUE(cloud.empty());
    EXPECT_EQ(cloud.width, 0u);
    EXPECT_EQ(cloud.height, 0u);
    // An empty pick must still have zero width and height and be marked dense.
    EXPECT_TRUE(cloud.is_dense);
}

}  // namespace

TEST(SegmentPickers, FrontPicksTheClusterNearestXZeroAndPrintsTheCount)
{
    // Centroid x -0.2 (36 points) and 0.1 (25 points); n 10 allows up to 200 points.
    auto cloud = patches({{6, -0.2f, 0, 1}, {5, 0.1f, 0, 1}});
    testing::internal::CaptureStdout();
    const auto front = getFrontSegment(cloud, kTolerance, 10);
    // The printed count is the number of clusters left as candidates after the size limit.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "total cluster size: 2.\n");
    // The 25-point patch wins because |0.1| is less than |-0.2|.
    ASSERT_EQ(front->size(), 25u);
    EXPECT_NEAR(meanOf(*front).x(), 0.1f, 1e-5f);
    EXPECT_EQ(front->width, 25u);
    EXPECT_EQ(front->height, 1u);
    // The pick is a new cloud, not the input pointer handed back.
    EXPECT_NE(front, cloud);

    // A cluster above 20 n points is no candidate: with n 1 the 25 and 36 points are too many.
    testing::internal::CaptureStdout();
    // With n 1 the limit is 20 points, so neither patch, of 25 or 36 points, is a candidate.
    expectEmptyCloud(*getFrontSegment(cloud, kTolerance, 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "total cluster size: 0.\n");
}

TEST(SegmentPickers, NearPicksTheClusterNearestTheDepthSilently)
{
    // Depths 0.7, 1.2 and 5 against a target of 1: distances 0.3, 0.2 and 4, so the 1.2 patch
    // should win.
    auto cloud = patches({{6, 0, 0, 0.7f}, {5, 0.5f, 0, 1.2f}, {5, -0.5f, 0, 5.f}});
    testing::internal::CaptureStdout();
    const auto near = getNearSegment(cloud, 1.f, kTolerance, 10);
    // Unlike the other pickers, the near picker prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(near->size(), 25u);
    EXPECT_NEAR(meanOf(*near).z(), 1.2f, 1e-5f);
    // Its points in the order of the cluster, which are the cloud's points 36 to 60.
    std::set<std::vector<float>> picked, expected;
    for (const pcl::PointXYZ& p : near->points)
        picked.insert({p.x, p.y, p.z});
    // The second patch follows the 36 points of the 6 by 6 patch, so it spans indices 36 to 60.
    for (std::size_t i = 36; i < 61; ++i)
        expected.insert({(*cloud)[i].x, (*cloud)[i].y, (*cloud)[i].z});
    EXPECT_EQ(picked, expected);

    // Every score at 1,000,000 or more: nothing is chosen.
    expectEmptyCloud(*getNearSegment(cloud, 2e6f, kTolerance, 10));
}

TEST(SegmentPickers, NearColouredIsTheNearClusterInLightGrey)
{
    auto xyz = patches({{6, 0, 0, 0.7f}, {5, 0.5f, 0, 1.2f}});
    auto rgb = std::make_shared<CloudRgb>();
    for (const pcl::PointXYZ& p : xyz->points)
        rgb->push_back(rgbPoint(p.x, p.y, p.z, 1, 2, 3));
    const auto expected = getNearSegment(xyz, 1.f, kTolerance, 10);
    const auto coloured = getNearSegmentColored(rgb, 1.f, kTolerance, 10);
    ASSERT_EQ(coloured->size(), expected->size());
    for (std::size_t i = 0; i < coloured->size(); ++i) {
        // Same coordinates in the same order as the plain near pick, with every colour replaced by
        // 200, 200, 200.
        EXPECT_EQ((*coloured)[i].getVector3fMap(), (*expected)[i].getVector3fMap());
        EXPECT_EQ(std::vector<int>({(*coloured)[i].r, (*coloured)[i].g, (*coloured)[i].b}),
                  std::vector<int>({200, 200, 200}));
    }
}

TEST(SegmentPickers, TopPicksTheHighestClusterWithinItsSizeLimit)
{
    // 36 points at z 2, 25 at z 1, 144 at z 3: the last exceeds 120 n for n 1.
    auto cloud = patches({{6, 0, 0, 2}, {5, 0.5f, 0, 1}, {12, -0.5f, 0, 3}});
    testing::internal::CaptureStdout();
    // With n 1 the limit is 120, which leaves the z 2 and z 1 patches; z 2 is the higher.
    const auto top = getTopSegment(cloud, kTolerance, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "total cluster size: 2.\n");
    ASSERT_EQ(top->size(), 36u);
    EXPECT_NEAR(meanOf(*top).z(), 2.f, 1e-5f);
    testing::internal::CaptureStdout();
    // With n 2 the limit is 240, so the 144-point patch at z 3 becomes a candidate and wins.
    EXPECT_EQ(getTopSegment(cloud, kTolerance, 2)->size(), 144u);
    // Read only to end the capture.
    testing::internal::GetCapturedStdout();

    // Centroids below -1,000,000 are never chosen.
    auto deep = std::make_shared<CloudXyz>();
    // Ten points spaced 1 apart, under tolerance 1.5, form one cluster. It is counted as a
    // candidate (printed as 1), yet its centroid at -2e6 is not chosen.
    for (int i = 0; i < 10; ++i)
        deep->push_back(pcl::PointXYZ(float(i), 0, -2e6f));
    testing::internal::CaptureStdout();
    expectEmptyCloud(*getTopSegment(deep, 1.5f, 5));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "total cluster size: 1.\n");
}

TEST(SegmentPickers, MaxReturnsTheLargestClusterEvenOfNearlyAllPoints)
{
    // A 400-point patch, a 4-point patch and a lone point; only two clusters are reported.
    auto cloud = patches({{20, 0, 0, 1}, {2, 1, 1, 1}});
    cloud->push_back(pcl::PointXYZ(5, 5, 5));
    testing::internal::CaptureStdout();
    const auto largest = brevane::getMaxSegment(cloud, kTolerance, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "total cluster size: 2.\n");
    ASSERT_EQ(largest->size(), 400u);
    EXPECT_NEAR(meanOf(*largest).z(), 1.f, 1e-5f);

    testing::internal::CaptureStdout();
    // An empty input gives an empty pick and a count of 0.
    expectEmptyCloud(*brevane::getMaxSegment(std::make_shared<CloudXyz>(), kTolerance, 2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "total cluster size: 0.\n");
}
