/*
 * Checks brevane::planeFitting, which returns six values: plane coefficients a, b, c and d,
 * followed by the highest and lowest z among the inliers. The boolean chooses between the two
 * fitting methods the instances name Ransac and Lmeds. Fewer than three points, or collinear
 * points, give the neutral result (0, 0, 1, 0, 0, 0). A noisy tilted plane with outliers is
 * compared with an OpenCV least-squares fit of its inliers. The vector and point-cloud forms must
 * agree, and convert2PointCloud must give one point per element.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "brevane/plane_fitting.h"

using Eigen::Vector3f;

namespace {

// A 20 by 20 grid with 0.05 spacing, all at height z.
std::vector<Vector3f> flatGrid(float z)
{
    std::vector<Vector3f> points;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            points.emplace_back(i * 0.05f, j * 0.05f, z);
    return points;
}

}  // namespace

TEST(PlaneFitting, TooFewPointsGiveTheNeutralResult)
{
    std::vector<Vector3f> two = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    ::testing::internal::CaptureStdout();
    // Two points print a warning with their count and give the neutral vector.
    const Eigen::VectorXf result = brevane::planeFitting(two, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Warning: Not Enough Points: 2.\n");
    ASSERT_EQ(result.size(), 6);
    EXPECT_EQ(result, (Eigen::VectorXf(6) << 0, 0, 1, 0, 0, 0).finished());
}

TEST(PlaneFitting, NoPlaneOnCollinearPoints)
{
    std::vector<Vector3f> line;
    for (int i = 0; i < 50; ++i)
        line.emplace_back(i * 0.1f, 0.f, 1.f);
    // Fifty points on a line define no plane, so the neutral vector is returned.
    EXPECT_EQ(brevane::planeFitting(line, true), (Eigen::VectorXf(6) << 0, 0, 1, 0, 0, 0).finished());
}

class PlaneFittingMethod : public ::testing::TestWithParam<bool> {};

TEST_P(PlaneFittingMethod, FlatGrid)
{
    std::vector<Vector3f> points = flatGrid(5.f);
    const Eigen::VectorXf r = brevane::planeFitting(points, GetParam());
    ASSERT_EQ(r.size(), 6);
    // The normal's sign is not fixed, so only |c| is checked.
    EXPECT_NEAR(std::fabs(r[2]), 1.f, 1e-5f);
    EXPECT_NEAR(r[0], 0.f, 1e-5f);
    EXPECT_NEAR(r[1], 0.f, 1e-5f);
    // c z + d = 0 at z = 5 requires d = -5c, whichever sign c has.
    EXPECT_NEAR(r[3], -5.f * r[2], 1e-4f);
    // On a flat grid the highest and lowest inlier z are both 5.
    EXPECT_FLOAT_EQ(r[4], 5.f);
    EXPECT_FLOAT_EQ(r[5], 5.f);
}

TEST_P(PlaneFittingMethod, TiltedPlaneWithOutliersAgreesWithOpenCvFit)
{
    // Inliers near z = 0.1 x + 0.05 y + 1 with noise well inside the 0.01 threshold, and
    // outliers 0.3 above it.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(0.f, 1.f);
    std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
    std::vector<Vector3f> points;
    float inlierTop = -1e9f, inlierBottom = 1e9f;
    // The least-squares system z = s0 x + s1 y + s2 is filled with the inliers only.
    cv::Mat a(300, 3, CV_64F), b(300, 1, CV_64F);
    for (int i = 0; i < 300; ++i) {
        const float x = coord(rng), y = coord(rng);
        const float z = 0.1f * x + 0.05f * y + 1.f + noise(rng);
        points.emplace_back(x, y, z);
        inlierTop = std::max(inlierTop, z);
        inlierBottom = std::min(inlierBottom, z);
        a.at<double>(i, 0) = x;
        a.at<double>(i, 1) = y;
        a.at<double>(i, 2) = 1.0;
        b.at<double>(i) = z;
    }
    for (int i = 0; i < 15; ++i)
        points.emplace_back(coord(rng), coord(rng), 1.5f + 0.3f * coord(rng));
    const std::vector<Vector3f> before = points;

    const Eigen::VectorXf r = brevane::planeFitting(points, GetParam());
    EXPECT_EQ(points, before) << "the vector form leaves the points alone";

    cv::Mat s;
    ASSERT_TRUE(cv::solve(a, b, s, cv::DECOMP_SVD));
    // The plane z = s0 x + s1 y + s2 has the normal (-s0, -s1, 1).
    Eigen::Vector3f want(float(-s.at<double>(0)), float(-s.at<double>(1)), 1.f);
    want.normalize();
    // The sign is flipped to make c positive before comparing with the reference normal.
    const Eigen::Vector3f got = r.head<3>() * (r[2] < 0 ? -1.f : 1.f);
    EXPECT_NEAR(got.dot(want), 1.f, 1e-4f);
    // Exact equality with the inlier extremes shows that no outlier was counted as an inlier.
    EXPECT_FLOAT_EQ(r[4], inlierTop);
    EXPECT_FLOAT_EQ(r[5], inlierBottom);

    // Deterministic, and the same as the cloud form.
    EXPECT_EQ(brevane::planeFitting(points, GetParam()), r);
    EXPECT_EQ(brevane::planeFitting(brevane::convert2PointCloud(points), GetParam()), r);
}

INSTANTIATE_TEST_SUITE_P(Methods, PlaneFittingMethod, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // These names appear as the test instance suffixes.
                             return std::string(info.param ? "Ransac" : "Lmeds");
                         });

TEST(Convert2PointCloud, OnePointPerElement)
{
    const auto cloud = brevane::convert2PointCloud({Vector3f(1, 2, 3), Vector3f(4, 5, 6)});
    ASSERT_EQ(cloud->size(), 2u);
    EXPECT_EQ(cloud->width, 2u);
    EXPECT_EQ(cloud->height, 1u);
    // is_dense is expected to be set for the built cloud.
    EXPECT_TRUE(cloud->is_dense);
    EXPECT_EQ((*cloud)[1].getVector3fMap(), Vector3f(4, 5, 6));
}
