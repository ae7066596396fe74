/*
 * Checks three math helpers against Eigen and OpenCV. rotationLog must give a rotation vector
 * whose length is the angle and whose rotation rebuilds the input, and it must match cv::Rodrigues
 * away from half turns. skewMatrix must multiply like the cross product. pseudoInverse must invert
 * large singular values, zero out tiny ones, and solve an overdetermined system the way cv::solve
 * with SVD does. The rotation cases run as a parameterised suite named by each case's name field,
 * and every random input comes from a fixed seed, so each run sees the same numbers.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "hand_eye_math.h"

using brevane::detail::pseudoInverse;
using brevane::detail::rotationLog;
using brevane::detail::skewMatrix;

namespace {

constexpr float kPi = 3.14159265358979f;

// One case of the rotation-log suite. The axis need not be unit length, since the test normalises
// it before building the matrix, and name becomes the test's suffix.
struct RotationCase {
    std::string name;
    float angle;  // radians
    Eigen::Vector3f axis;
};

// The rotation vector OpenCV finds for the same matrix.
Eigen::Vector3f openCvRodrigues(const Eigen::Matrix3f& r)
{
    // cv::Rodrigues works on OpenCV matrices, so the float matrix is copied element by element
    // into a double cv::Mat, and the vector is narrowed back to float for comparison with
    // rotationLog.
    cv::Mat m(3, 3, CV_64F), v;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.at<double>(i, j) = r(i, j);
    cv::Rodrigues(m, v);
    return Eigen::Vector3f(float(v.at<double>(0)), float(v.at<double>(1)), float(v.at<double>(2)));
}

}  // namespace

class RotationLog : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationLog, AgreesWithOpenCvAndRebuildsTheRotation)
{
    const RotationCase& c = GetParam();
    const Eigen::Matrix3f r = Eigen::AngleAxisf(c.angle, c.axis.normalized()).toRotationMatrix();
    const Eigen::Vector3f v = rotationLog(r);
    ASSERT_TRUE(v.allFinite());
    // The norm of the log is the rotation angle, so for the half-turn cases it must come out as pi
    // and not as 0.
    EXPECT_NEAR(v.norm(), c.angle, 1e-5f);
    // A half turn about n is also one about -n: compare the rotations it stands for.
    const Eigen::Matrix3f rebuilt = Eigen::AngleAxisf(v.norm(), v.normalized()).toRotationMatrix();
    EXPECT_TRUE(rebuilt.isApprox(r, 1e-5f)) << rebuilt;
    // At a half turn the vectors along n and along -n both stand for the same rotation, so
    // OpenCV's sign may differ; the direct comparison is kept to angles below 3 radians, where the
    // log is unique.
    if (c.angle < 3.f) {
        EXPECT_TRUE(v.isApprox(openCvRodrigues(r), 1e-4f)) << v.transpose();
    }
}

// The half turns about single, paired and oblique axes cover the angle pi, where the antisymmetric
// part of the matrix vanishes and the axis has to be found from its symmetric part.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationLog,
    ::testing::Values(RotationCase{"QuarterAboutX", kPi / 2, {1, 0, 0}},
                      RotationCase{"SmallAboutOblique", 0.05f, {1, 2, -1}},
                      RotationCase{"LargeAboutOblique", 2.7f, {-0.3f, 0.2f, 0.9f}},
                      RotationCase{"HalfTurnAboutX", kPi, {1, 0, 0}},
                      RotationCase{"HalfTurnAboutY", kPi, {0, 1, 0}},
                      RotationCase{"HalfTurnAboutZ", kPi, {0, 0, 1}},
                      RotationCase{"HalfTurnAboutXY", kPi, {1, 1, 0}},
                      RotationCase{"HalfTurnAboutYMinusZ", kPi, {0, 1, -1}},
                      RotationCase{"HalfTurnAboutOblique", kPi, {1, -2, 3}}),
    [](const ::testing::TestParamInfo<RotationCase>& info) { return info.param.name; });

TEST(RotationLogOf, IdentityIsZeroAndAScaledRotationIsOrthonormalisedFirst)
{
    // The identity is compared with EXPECT_EQ, so it must give exactly zero and not a tiny vector.
    EXPECT_EQ(rotationLog(Eigen::Matrix3f::Identity()), Eigen::Vector3f::Zero());
    const Eigen::Matrix3f r = Eigen::AngleAxisf(0.7f, Eigen::Vector3f(0, 0.6f, 0.8f)).toRotationMatrix();
    // Worked number: the axis (0, 0.6, 0.8) already has unit length, so the log is 0.7 times it,
    // (0, 0.42, 0.56); the factor 1.3 must not change that.
    EXPECT_TRUE(rotationLog(1.3f * r).isApprox(Eigen::Vector3f(0, 0.42f, 0.56f), 1e-5f));
}

TEST(SkewMatrix, IsTheCrossProduct)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-5.f, 5.f);
    for (int i = 0; i < 5; ++i) {
        const Eigen::Vector3f v(value(rng), value(rng), value(rng)), w(value(rng), value(rng), value(rng));
        EXPECT_TRUE((skewMatrix(v) * w).isApprox(v.cross(w), 1e-5f));
    }
}

TEST(PseudoInverse, InvertsLargeSingularValuesAndDropsTinyOnes)
{
    // Singular values 2 and 5e-7 between two rotations.
    const Eigen::Matrix3f u = Eigen::AngleAxisf(0.4f, Eigen::Vector3f(1, 1, 0).normalized()).toRotationMatrix();
    // m = u s vᵀ is built from its own SVD, so its singular values are exactly 2 and 5e-7 and its
    // pseudoinverse is known in advance.
    const Eigen::Matrix2f v = Eigen::Rotation2Df(0.9f).toRotationMatrix();
    Eigen::MatrixXf s = Eigen::MatrixXf::Zero(3, 2);
    s(0, 0) = 2.f;
    s(1, 1) = 5e-7f;
    const Eigen::MatrixXf m = u * s * v.transpose();
    Eigen::MatrixXf want = Eigen::MatrixXf::Zero(2, 3);
    // The expected inverse keeps 1/2 = 0.5 for the singular value 2 and puts 0 in place of 1/5e-7
    // = 2e6, so an inverse without a threshold would miss by a huge margin.
    want(0, 0) = 0.5f;
    const Eigen::MatrixXf expected = v * want * u.transpose();
    const Eigen::MatrixXf got = pseudoInverse(m);
    ASSERT_EQ(got.rows(), 2);
    ASSERT_EQ(got.cols(), 3);
    EXPECT_TRUE(got.isApprox(expected, 1e-4f)) << got;
}

TEST(PseudoInverse, SolvesATallSystemLikeOpenCv)
{
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> value(-1.f, 1.f);
    // 30 rows against 3 unknowns make a least-squares problem, and cv::solve with DECOMP_SVD gives
    // its least-squares solution, which pseudoInverse(m) * b must match.
    const int rows = 30;
    Eigen::MatrixXf m(rows, 3);
    Eigen::VectorXf b(rows);
    cv::Mat cm(rows, 3, CV_64F), cb(rows, 1, CV_64F), cx;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < 3; ++j)
            cm.at<double>(i, j) = m(i, j) = value(rng);
        cb.at<double>(i) = b(i) = value(rng);
    }
    ASSERT_TRUE(cv::solve(cm, cb, cx, cv::DECOMP_SVD));
    const Eigen::VectorXf x = pseudoInverse(m) * b;
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(x(j), cx.at<double>(j), 1e-4);
}
