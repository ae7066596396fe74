/*
 * Checks Line3D and Plane geometry: point distances and projections, flipping a line, and fitting
 * a plane to points by least squares. Line directions are used without normalising, so results
 * scale with their length. The plane fit solves z = a x + b y + c and is compared with OpenCV's
 * SVD solve. It falls back to the zero plane and prints a reason when there are fewer than three
 * points or the system is singular.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "brevane/line3d.h"
#include "brevane/plane.h"

using brevane::Line3D;
using brevane::Plane;
using Eigen::Vector3f;

namespace {

void expectVec(const Vector3f& got, const Vector3f& want, float tolerance = 1e-6f)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.z(), want.z(), tolerance);
}

}  // namespace

TEST(Line3D, DefaultLineIsTheXAxis)
{
    const Line3D line;
    // The default line runs through the origin along x, so (7, 3, 4) lies √(3² + 4²) = 5 away and
    // projects to (7, 0, 0).
    EXPECT_FLOAT_EQ(line.distance(Vector3f(7.f, 3.f, 4.f)), 5.f);
    expectVec(line.projectOnto(Vector3f(7.f, 3.f, 4.f)), Vector3f(7.f, 0.f, 0.f));
}

TEST(Line3D, DirectionIsUsedAsGiven)
{
    // A direction of length 2 doubles the distance and overshoots the foot by 4.
    const Line3D line(Vector3f(1.f, 1.f, 0.f), Vector3f(2.f, 0.f, 0.f));
    // The offset (1, 1, 0) crossed with (2, 0, 0) has length 2; its dot product of 2 moves 2 × (2,
    // 0, 0) from (1, 1, 0), giving (5, 1, 0).
    EXPECT_FLOAT_EQ(line.distance(Vector3f(2.f, 2.f, 0.f)), 2.f);
    expectVec(line.projectOnto(Vector3f(2.f, 2.f, 0.f)), Vector3f(5.f, 1.f, 0.f));
    EXPECT_EQ(line.direction, Vector3f(2.f, 0.f, 0.f));
}

TEST(Line3D, OnLineAndFlip)
{
    Line3D line(Vector3f(0.f, 0.f, 1.f), Vector3f(0.f, 1.f, 0.f));
    EXPECT_TRUE(line.onLine(Vector3f(0.f, 42.f, 1.f)));
    // An offset of only 1e-5 already counts as off the line.
    EXPECT_FALSE(line.onLine(Vector3f(1e-5f, 42.f, 1.f)));

    // Flipping negates the direction and keeps the point; a second flip restores the direction.
    line.flip();
    EXPECT_EQ(line.direction, Vector3f(0.f, -1.f, 0.f));
    EXPECT_EQ(line.point, Vector3f(0.f, 0.f, 1.f));
    line.flip();
    EXPECT_EQ(line.direction, Vector3f(0.f, 1.f, 0.f));
}

TEST(Plane, ConstructorsDistancesAndProjection)
{
    const Plane fromCoefficients(Eigen::Vector4f(0.f, 0.f, 1.f, -5.f));
    // Signed distance is n·p + d, so 7 − 5 = 2; the projection moves back 2 along the normal, to
    // (3, 4, 5).
    EXPECT_FLOAT_EQ(fromCoefficients.signedDistance(Vector3f(0.f, 0.f, 7.f)), 2.f);
    expectVec(fromCoefficients.projectOnto(Vector3f(3.f, 4.f, 7.f)), Vector3f(3.f, 4.f, 5.f));

    const Vector3f n = Vector3f(1.f, 2.f, 2.f) / 3.f;
    const Vector3f p(4.f, -1.f, 2.f);
    const Plane fromPoint(n, p);
    EXPECT_NEAR(fromPoint.signedDistance(p), 0.f, 1e-6f);
    // n = (1, 2, 2) / 3 has unit length, and d = −n·p puts p at distance 0 and p + 2.5 n at 2.5.
    EXPECT_NEAR(fromPoint.signedDistance(p + 2.5f * n), 2.5f, 1e-5f);

    const Plane fromD(Vector3f(0.f, 1.f, 0.f), 3.f);
    // With normal (0, 1, 0) and d = 3, any point with y = −3 lies on the plane.
    EXPECT_FLOAT_EQ(fromD.signedDistance(Vector3f(9.f, -3.f, 9.f)), 0.f);

    const Plane zero;
    EXPECT_EQ(zero.signedDistance(Vector3f(1.f, 2.f, 3.f)), 0.f);
    // A default plane has a zero normal and zero d, so every distance is 0 and projection returns
    // the point unchanged.
    EXPECT_EQ(zero.projectOnto(Vector3f(1.f, 2.f, 3.f)), Vector3f(1.f, 2.f, 3.f));
}

TEST(Plane, LeastSquaresFitAgreesWithOpenCv)
{
    // Noisy samples of z = 0.3 x - 0.2 y + 4, fitted by us and by OpenCV's least squares.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-5.f, 5.f);
    std::normal_distribution<float> noise(0.f, 0.05f);
    std::vector<Vector3f> points;
    cv::Mat a(200, 3, CV_64F), b(200, 1, CV_64F);
    for (int i = 0; i < 200; ++i) {
        const float x = coord(rng), y = coord(rng);
        const float z = 0.3f * x - 0.2f * y + 4.f + noise(rng);
        points.emplace_back(x, y, z);
        a.at<double>(i, 0) = x;
        a.at<double>(i, 1) = y;
        a.at<double>(i, 2) = 1.0;
        b.at<double>(i) = z;
    }
    cv::Mat solution;
    ASSERT_TRUE(cv::solve(a, b, solution, cv::DECOMP_SVD));
    const double alpha = solution.at<double>(0), beta = solution.at<double>(1), gamma = solution.at<double>(2);
    const double length = std::sqrt(alpha * alpha + beta * beta + 1.0);

    const Plane plane(points, 0);
    // The fit z = α x + β y + γ is the plane (−α, −β, 1)·p − γ = 0; dividing by L = √(α² + β² + 1)
    // gives a unit normal and d = −γ / L.
    expectVec(plane.normal, Vector3f(float(-alpha / length), float(-beta / length), float(1.0 / length)), 1e-4f);
    EXPECT_NEAR(plane.d, -gamma / length, 1e-3);
    EXPECT_NEAR(plane.normal.norm(), 1.f, 1e-6f);
}

TEST(Plane, ThreePointsGiveTheUnitNormal)
{
    const Plane plane({Vector3f(0.f, 0.f, 1.f), Vector3f(1.f, 0.f, 1.f), Vector3f(0.f, 1.f, 1.f)}, 0);
    expectVec(plane.normal, Vector3f(0.f, 0.f, 1.f));
    // The three points fit z = 1 exactly, so α = β = 0 and γ = 1, giving normal (0, 0, 1) and d =
    // −1.
    EXPECT_FLOAT_EQ(plane.d, -1.f);
}

struct DegenerateFit {
    const char* name;
    std::vector<Vector3f> points;
    std::string line;
};

void PrintTo(const DegenerateFit& c, std::ostream* os) { *os << c.name; }

class PlaneDegenerate : public ::testing::TestWithParam<DegenerateFit> {};

TEST_P(PlaneDegenerate, GivesTheZeroPlaneAndSaysWhy)
{
    ::testing::internal::CaptureStdout();
    const Plane plane(GetParam().points, 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Only the start of the message is compared, since the test does not fix the determinant
    // printed for TinySpread.
    EXPECT_EQ(out.substr(0, GetParam().line.size()), GetParam().line);
    EXPECT_EQ(plane.normal, Vector3f::Zero());
    EXPECT_EQ(plane.d, 0.f);
}

// With all x equal, the x column matches the constant column, so the normal equations are singular
// with determinant 0. A spread of 1e-4 makes the determinant small rather than zero, but the fit
// is still refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneDegenerate,
    ::testing::Values(
        DegenerateFit{"Empty", {}, "At least 3 point need to plane fitting.\n"},
        DegenerateFit{"TwoPoints", {Vector3f(0, 0, 0), Vector3f(1, 1, 1)},
                      "At least 3 point need to plane fitting.\n"},
        // All x equal: a plane parallel to the z axis, which z = a x + b y + c cannot hold.
        DegenerateFit{"VerticalPlane",
                      {Vector3f(2, 0, 0), Vector3f(2, 1, 0), Vector3f(2, 0, 1), Vector3f(2, 1, 1)},
                      "[Warning] Input Cloud has singularities. Det: 0.000000.\n"},
        DegenerateFit{"TinySpread",
                      {Vector3f(0, 0, 1), Vector3f(1e-4f, 0, 1), Vector3f(0, 1e-4f, 1), Vector3f(1e-4f, 1e-4f, 1)},
                      "[Warning] Input Cloud has singularities. Det: "}),
    [](const ::testing::TestParamInfo<DegenerateFit>& info) { return std::string(info.param.name); });
