/*
 * Tests the installation pose of a PalletLocator, reached through TestLocator: its values on
 * construction, the mounting rotation built from Euler angles or from a matrix, the extra turn for
 * the mounting orientation, the ground and translation setters with their log lines, and how the
 * pallet pose becomes a vehicle-frame pose and a flat QzPalletPose record. Each test builds its
 * own locator. reference() gives the expected Rz*Ry*Rx matrix against which the locator's
 * rotations are compared.
 */
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;
using qzpl_test::TestLocator;

namespace {

using qzpl_test::kPi;

// Rz(z) * Ry(y) * Rx(x), angles in degrees, composed with Eigen's own rotations.
Eigen::Matrix3f reference(float x, float y, float z)
{
    // Degrees to radians; every angle passed to reference() is in degrees.
    const float d = kPi / 180.f;
    return (Eigen::AngleAxisf(z * d, Eigen::Vector3f::UnitZ()) * Eigen::AngleAxisf(y * d, Eigen::Vector3f::UnitY()) *
            Eigen::AngleAxisf(x * d, Eigen::Vector3f::UnitX()))
        .toRotationMatrix();
}

}  // namespace

TEST(InstallationPose, NewLocator)
{
    TestLocator locator;
    // A new locator reports -100 both as its result and as its ground Y, before any run or
    // setting.
    EXPECT_EQ(locator.getAlgResult(), -100);
    EXPECT_EQ(locator.getGroundY(), -100);
    EXPECT_STREQ(locator.getVersion(), "0.6.2_@Dec  4 2023");
    EXPECT_STREQ(locator.getFullVersion(), "Pickwise (Pallet Locate) VERSION: 0.6.2_compiled_@Dec  4 2023");
    const PalletLocator::Pallet_Pose pose = locator.getPalletPose();
    EXPECT_EQ(pose.leg_num, 3);
    EXPECT_EQ(pose.x, 0.f);
    // Pinning sizeof makes any change to the pose struct's layout show up here.
    EXPECT_EQ(sizeof(PalletLocator::Pallet_Pose), 72u);
    // A tolerance of 0 asks for an exact identity: no mounting rotation before one is set.
    EXPECT_TRUE(locator.getRotateMatrix().isIdentity(0.f));
}

TEST(InstallationPose, RotationFromAnglesMatchesEigen)
{
    TestLocator locator;
    const float cases[][3] = {{10, 20, 30}, {-35, 5, 170}, {0, 0, 90}, {90, 0, 0}, {3, -60, -120}};
    for (const auto& a : cases) {
        locator.setRotateMatrix(a[0], a[1], a[2]);
        // Exact equality: the Euler angles are stored as passed, not recovered from the matrix.
        EXPECT_EQ(locator.getEulers(), Eigen::Vector3f(a[0], a[1], a[2]));
        EXPECT_TRUE(locator.getInstallRot().isApprox(reference(a[0], a[1], a[2]), 1e-5f))
            << a[0] << " " << a[1] << " " << a[2];
    }
    // Tiny angles about y and z count as none; about x they still turn.
    locator.setRotateMatrix(1e-5f, 1e-5f, 1e-5f);
    Eigen::Matrix3f onlyX = Eigen::Matrix3f::Identity();
    // 0.017453293 is pi/180, so a is 1e-5 degrees in radians; the expected matrix turns about x
    // only, so the same tiny angle about y and z must be dropped.
    const float a = 1e-5f * 0.017453293f;
    onlyX << 1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a);
    EXPECT_TRUE(locator.getInstallRot().isApprox(onlyX, 1e-7f));
}

TEST(InstallationPose, MountingTurn)
{
    TestLocator locator;
    locator.setRotateMatrix(0, 0, 0);
    const struct {
        int orientation;
        float degrees;
    } cases[] = {{0, 0}, {1, 90}, {2, 180}, {3, 270}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) {
        locator.setInstallOrientation(c.orientation);
        EXPECT_EQ(locator.getOrientation(), c.orientation);
        EXPECT_TRUE(locator.getRotateMatrix().isApprox(reference(0, 0, c.degrees), 1e-6f)) << c.orientation;
    }
    locator.setRotateMatrix(10, 0, 0);
    locator.setInstallOrientation(1);
    // The orientation turn is applied after the mounting rotation: Rx(10) * Rz(90), not the other
    // order.
    EXPECT_TRUE(locator.getRotateMatrix().isApprox(reference(10, 0, 0) * reference(0, 0, 90), 1e-6f));
    const Eigen::Affine3f homo = locator.getHomoMatrix();
    EXPECT_TRUE(homo.linear().isApprox(locator.getRotateMatrix()));
    // No translation has been set, so the homogeneous transform has only its rotation part.
    EXPECT_EQ(homo.translation(), Eigen::Vector3f::Zero());
}

TEST(InstallationPose, AnglesFromAMatrix)
{
    TestLocator locator;
    ::testing::internal::CaptureStdout();
    locator.setRotateMatrix(reference(10, 20, 30));
    // Recovering angles from a matrix prints them to stdout, which the test captures to check the
    // exact text.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "e-angles 10.00, 20.00, 30.0\n");
    EXPECT_TRUE(locator.getEulers().isApprox(Eigen::Vector3f(10, 20, 30), 1e-4f));

    // A solution with |y| above 45 degrees is exchanged for its twin; both give the same rotation.
    const Eigen::Matrix3f steep = reference(10, 60, 30);
    ::testing::internal::CaptureStdout();
    locator.setRotateMatrix(steep);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // "re-angles" is printed when the twin solution replaces the first one.
    EXPECT_NE(printed.find("re-angles "), std::string::npos) << printed;
    const Eigen::Vector3f e = locator.getEulers();
    EXPECT_LE(std::fabs(e.y()), 180.f);
    // The exact angles may differ from (10, 60, 30), so the test rebuilds the rotation from them
    // and compares matrices.
    EXPECT_TRUE(reference(e.x(), e.y(), e.z()).isApprox(steep, 1e-4f)) << e.transpose();
}

TEST(InstallationPose, GroundAndTranslationSetters)
{
    TestLocator locator;
    locator.setGroundY(-100);
    // Setting an unchanged ground Y logs one debug line; a new value logs one info line giving the
    // old and the new value.
    EXPECT_EQ(countLogged(qzpl::kDebug, "Ground Y remain the same: -100"), 1) << logDump();
    locator.setGroundY(420);
    EXPECT_EQ(countLogged(qzpl::kInfo, "Ground y update from -100 to 420"), 1) << logDump();
    EXPECT_EQ(locator.getGroundY(), 420);

    locator.setTransVector(100, -5, 900);
    EXPECT_EQ(locator.getTranslation(), Eigen::Vector3f(100, -5, 900));
    std::ostringstream expected;
    expected << "trans updated, t=" << Eigen::Vector3f(100, -5, 900);
    EXPECT_EQ(countLogged(qzpl::kInfo, expected.str()), 1) << logDump();
    // Eigen prints a column vector with one component per line, so the expected log text spans
    // several lines.
    EXPECT_NE(expected.str().find('\n'), std::string::npos);

    locator.setPitch(7.5f);
    EXPECT_EQ(locator.getEulers().x(), 7.5f);
    locator.setDebugLevel(3);
    EXPECT_EQ(locator.log_level_, 3);
}

TEST(InstallationPose, PoseInTheVehicleFrame)
{
    TestLocator locator;
    locator.setTransVector(100, 0, 900);
    locator.pose_.x = 50;
    locator.pose_.z = 2000;
    locator.pose_.yaw = 3;
    const algo::orientedpoint<float> p = locator.getPoseInForklift();
    // Traced: x = 900 - 2000 = -1100 (translation z minus pallet z), y = 50 + 100 = 150 (pallet x
    // plus translation x), theta is the yaw in radians.
    EXPECT_FLOAT_EQ(p.x, -1100.f);
    EXPECT_FLOAT_EQ(p.y, 150.f);
    EXPECT_FLOAT_EQ(p.theta, 3 * 0.017453292f);
}

TEST(InstallationPose, ApiPoseRecord)
{
    TestLocator locator;
    EXPECT_EQ(sizeof(QzPalletPose), 32784u);
    QzPalletPose record = locator.getApiPose();
    // A fresh record carries status -100 and leg count 0.
    EXPECT_EQ(record.status, -100);
    EXPECT_EQ(record.leg_num, 0);

    locator.setTransVector(100, 0, 900);
    locator.status_ = 0;
    // After this reset pose_.leg_num is 3, not 0, since the record below reads back 3 and this
    // test never sets it.
    locator.pose_ = {};
    locator.pose_.x = 50;
    locator.pose_.z = 2000;
    locator.pose_.yaw = 3.5f;
    locator.pose_.height = -77.9f;
    locator.pose_.roll = -1.2345f;
    const float legs[3][3] = {{-350, 0, 2000}, {0, 0, 2000}, {350, 0, 2100}};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            locator.pose_.legs[k][j] = legs[k][j];
    record = locator.getApiPose();
    EXPECT_EQ(record.status, 0);
    EXPECT_FLOAT_EQ(record.x, -1100.f);
    EXPECT_FLOAT_EQ(record.y, 150.f);
    EXPECT_FLOAT_EQ(record.yaw, 3.5f);
    // Height is truncated toward zero (-77.9 gives -77); roll becomes millidegrees, also truncated
    // (-1.2345 gives -1234).
    EXPECT_EQ(record.height, -77);
    // The span runs from the first leg to the last in x and z: (-350, 2000) to (350, 2100) gives
    // sqrt(700² + 100²) ≈ 707.1, stored as 707.
    EXPECT_EQ(record.leg_span, static_cast<int>(std::sqrt(700.f * 700.f + 100.f * 100.f)));
    EXPECT_EQ(record.leg_num, 3);
    EXPECT_EQ(record.roll_mdeg, -1234);
    EXPECT_EQ(record.image_width, 0);

    // A leg count outside 1..4 has no span to measure.
    for (int n : {0, 5, -2}) {
        locator.pose_.leg_num = n;
        record = locator.getApiPose();
        EXPECT_EQ(record.leg_span, 0) << n;
        EXPECT_EQ(record.leg_num, n);
    }
    locator.pose_.height = std::nanf("");
    // A NaN height is written as 0 rather than converted.
    EXPECT_EQ(locator.getApiPose().height, 0);
}

TEST(InstallationPose, RecordLayouts)
{
    // Fixed offsets keep the flat records readable by callers that rely on their byte layout.
    EXPECT_EQ(offsetof(QzPalletPose, roll_mdeg), 28u);
    EXPECT_EQ(offsetof(QzPalletPose, reserved), 32u);
    EXPECT_EQ(offsetof(QzPalletPose, image_width), 132u);
    EXPECT_EQ(offsetof(QzPalletPose, image_channels), 140u);
    EXPECT_EQ(offsetof(QzPalletPose, image_data), 144u);
    EXPECT_EQ(sizeof(QzPalletImage), 24u);
    EXPECT_EQ(offsetof(QzPalletImage, channels), 12u);
    EXPECT_EQ(offsetof(QzPalletImage, data), 16u);
}
