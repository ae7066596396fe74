/*
 * Tests detectChessBoard on synthetic scenes: a drawn board paired with an exact pinhole xyz image
 * of a tilted plane, so the expected normal, distance and axes are known in advance. Each case
 * checks the returned status, the pose, the log lines and the two PCD files written into the
 * scratch directory. Refused cases check that the pose keeps a sentinel value and that no file
 * appears. Further tests pin the corner index helpers and which of two angle triples for one
 * rotation printEulerAngles reports.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <pcl/io/pcd_io.h>

#include "chessboard_corners.h"
#include "palletscan/chessboard_pose.h"
#include "euler.h"
#include "print_euler_angles.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qzpl_test::countLogged;
using qzpl_test::InScratchDir;
using qzpl_test::logDump;

using qzpl_test::kPi;
// Inner corners per row and per column. 9 x 6 = 54 is the count the success log reports.
const cv::Size kPattern(9, 6);

// A board of 10 x 7 squares of 40 pixels (9 x 6 inner corners), centred in a white 640 x 480
// frame; turned by 180 degrees it runs the other way round.
cv::Mat drawBoard(bool turned = false)
{
    cv::Mat gray(480, 640, CV_8UC1, cv::Scalar(255));
    const int square = 40;
    // The board spans 400 x 280 pixels from (120, 100) to (520, 380), centred on the frame's
    // centre (320, 240).
    const cv::Point origin(320 - 5 * square, 240 - 7 * square / 2);
    // Squares with even r + c are black, so the top-left square is black.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 10; ++c)
            if ((r + c) % 2 == 0)
                cv::rectangle(gray, cv::Rect(origin.x + c * square, origin.y + r * square, square, square),
                              cv::Scalar(0), cv::FILLED);
    // The 180-degree turn keeps the board centred but reverses the order in which OpenCV reports
    // the corners.
    if (turned)
        cv::rotate(gray, gray, cv::ROTATE_180);
    return gray;
}

// The camera looking at a plane with unit normal n (pointing away from the camera) that
// crosses the optical axis at distance mm; pinhole with the principal point at the centre.
cv::Mat planeXyz(const Eigen::Vector3f& n, float distance)
{
    // (319.5, 239.5) is the exact centre of a 640 x 480 pixel grid.
    const float f = 525.f, cx = 319.5f, cy = 239.5f;
    cv::Mat xyz(480, 640, CV_32FC3);
    const float d = n.z() * distance;  // n . p = d, with p = (0, 0, distance) on the plane
    for (int r = 0; r < xyz.rows; ++r)
        for (int c = 0; c < xyz.cols; ++c) {
            const Eigen::Vector3f ray((c - cx) / f, (r - cy) / f, 1.f);
            // Scales each pixel's ray until it meets the plane. With n = (0, 0, 1) and distance
            // 1000, d = 1000 and every pixel gets z = 1000.
            const Eigen::Vector3f p = ray * (d / n.dot(ray));
            xyz.at<cv::Vec3f>(r, c) = {p.x(), p.y(), p.z()};
        }
    return xyz;
}

Eigen::Vector3f rotatedNormal(float aboutXDeg, float aboutYDeg)
{
    // The z axis is turned about y first, then about x, and the result is the normal the pose is
    // compared against.
    return (Eigen::AngleAxisf(aboutXDeg * kPi / 180.f, Eigen::Vector3f::UnitX()) *
            Eigen::AngleAxisf(aboutYDeg * kPi / 180.f, Eigen::Vector3f::UnitY()) * Eigen::Vector3f::UnitZ());
}

float angleDeg(const Eigen::Vector3f& a, const Eigen::Vector3f& b)
{
    // Clamping keeps acos defined when rounding puts the dot product just outside [-1, 1].
    return std::acos(std::clamp(a.normalized().dot(b.normalized()), -1.f, 1.f)) * 180.f / kPi;
}

// A pose the call must leave alone, its fourth row included.
Eigen::Affine3f sentinelPose()
{
    Eigen::Affine3f pose;
    // No entry matches an identity or a computed rotation, so a changed entry shows up in the
    // comparison.
    pose.matrix() << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1;
    return pose;
}

// The corners as OpenCV's own finder reports them, for placing holes.
std::vector<cv::Point2f> referenceCorners(const cv::Mat& gray)
{
    std::vector<cv::Point2f> corners;
    // EXPECT rather than ASSERT, because ASSERT only works in functions returning void. A miss
    // leaves the vector short, and the callers' size checks then stop the test.
    EXPECT_TRUE(cv::findChessboardCorners(gray, kPattern, corners, cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE));
    return corners;
}

void expectNoFiles(const fs::path& dir)
{
    EXPECT_FALSE(fs::exists(dir / "chess_out.pcd"));
    EXPECT_FALSE(fs::exists(dir / "chess_rotated.pcd"));
}

struct PlaneCase {
    const char* name;
    float aboutXDeg;
    float aboutYDeg;
    bool turned;
};

// Parameterised over board tilts. Each test runs in its own scratch directory, where the call
// writes its PCD files.
class ChessboardPose : public ::testing::TestWithParam<PlaneCase> {
protected:
    InScratchDir dir_;
};

TEST_P(ChessboardPose, NormalDistanceAndAxesOfTheBoard)
{
    const PlaneCase& c = GetParam();
    const Eigen::Vector3f normal = rotatedNormal(c.aboutXDeg, c.aboutYDeg);
    Eigen::Affine3f pose = sentinelPose();
    cv::Mat annotated;
    ::testing::internal::CaptureStdout();
    // Stdout is captured because the call prints its Euler angles there, checked below by their
    // "e-angles " prefix.
    const int status = detectChessBoard(drawBoard(c.turned), planeXyz(normal, 1000.f), pose, annotated, kPattern);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, QZ_CHESS_OK) << logDump();

    const Eigen::Matrix3f linear = pose.linear();
    // The pose's z axis must match the plane normal to within 1 degree.
    EXPECT_LT(angleDeg(linear.col(2), normal), 1.f) << linear;
    // The centre lies on the board's plane; a flat board's on the optical axis at 1000 mm.
    EXPECT_NEAR(linear.col(2).dot(pose.translation()), normal.z() * 1000.f, 5.f);
    // Exact zero comparisons are sound because the angles are literals from the case table.
    if (c.aboutXDeg == 0.f && c.aboutYDeg == 0.f) {
        EXPECT_NEAR(pose.translation().z(), 1000.f, 5.f);
        EXPECT_LT(pose.translation().head<2>().norm(), 5.f);
    }
    // x runs along the corner rows towards positive camera x, whichever way the board lies.
    EXPECT_GT(linear.col(0).x(), 0.9f) << linear;
    // The rotation part must be orthonormal to 1e-3 in every entry of R^T R - I.
    EXPECT_LT((linear.transpose() * linear - Eigen::Matrix3f::Identity()).cwiseAbs().maxCoeff(), 1e-3f) << linear;
    // The affine pose's last row stays 0 0 0 1.
    EXPECT_EQ(pose.matrix().row(3), Eigen::RowVector4f(0, 0, 0, 1));

    // The success log reports all 54 corners found, and the four Corner lines each appear once.
    EXPECT_EQ(countLogged(qzpl::kInfo, "找到棋盘格 54"), 1) << logDump();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(countLogged(qzpl::kInfo, "Corner " + std::to_string(i) + ": "), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "转换后欧拉角 rx ry rz = "), 1) << logDump();
    EXPECT_NE(out.find("e-angles "), std::string::npos) << out;
    EXPECT_EQ(annotated.type(), CV_8UC3);
    EXPECT_EQ(annotated.size(), cv::Size(640, 480));

    // PCL reads both clouds back; in the board's own frame the board is the plane z = 0.
    pcl::PointCloud<pcl::PointXYZRGB> board, rotated;
    ASSERT_EQ(pcl::io::loadPCDFile(dir_.path() / "chess_out.pcd", board), 0);
    ASSERT_EQ(pcl::io::loadPCDFile(dir_.path() / "chess_rotated.pcd", rotated), 0);
    ASSERT_EQ(board.size(), rotated.size());
    // Nearly every pixel becomes a point: 640 x 480 = 307200 pixels against a floor of 600 x 470 =
    // 282000.
    EXPECT_GT(board.size(), 600u * 470u);
    std::size_t boardPoints = 0;
    // Board points carry gray colour, with r = g = b copied from the one-channel image. Coloured
    // points are the drawn axes and are skipped.
    for (const pcl::PointXYZRGB& p : rotated) {
        if (p.r != p.g || p.g != p.b)
            continue;  // axis marks
        ++boardPoints;
        ASSERT_LT(std::fabs(p.z), 2.f) << p;
    }
    // 636 x 476 = 302736, as many points as the image gives once 2 pixels are trimmed from every
    // side.
    EXPECT_EQ(boardPoints, 636u * 476u);
}

// Test names come from the case names. The turned cases use the 180-degree board, so the x-axis
// check covers both corner orders.
INSTANTIATE_TEST_SUITE_P(Planes, ChessboardPose,
                         ::testing::Values(PlaneCase{"flat", 0.f, 0.f, false},
                                           PlaneCase{"flat_turned", 0.f, 0.f, true},
                                           PlaneCase{"turned_about_y", 0.f, 25.f, false},
                                           PlaneCase{"turned_about_x", -20.f, 0.f, false},
                                           PlaneCase{"turned_both_ways", 15.f, -15.f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChessboardOrder, TheTurnedBoardRunsRightToLeft)
{
    // Pins that the turned fixture really exercises the flip of the x axis.
    const std::vector<cv::Point2f> upright = referenceCorners(drawBoard(false));
    const std::vector<cv::Point2f> turned = referenceCorners(drawBoard(true));
    ASSERT_EQ(upright.size(), 54u);
    ASSERT_EQ(turned.size(), 54u);
    // The first two corners run in opposite x directions on the two boards.
    EXPECT_NE(upright[1].x < upright[0].x, turned[1].x < turned[0].x);
}

TEST(ChessboardNotFound, AllWhiteAnswersMinusOneAndSaysSo)
{
    InScratchDir dir;
    const cv::Mat white(480, 640, CV_8UC1, cv::Scalar(255));
    Eigen::Affine3f pose = sentinelPose();
    cv::Mat annotated;
    EXPECT_EQ(detectChessBoard(white, planeXyz(Eigen::Vector3f::UnitZ(), 1000.f), pose, annotated, kPattern),
              QZ_CHESS_NOT_FOUND);
    EXPECT_EQ(countLogged(qzpl::kWarning, "未找到棋盘格！"), 1) << logDump();
    // The pose must still equal the sentinel, entry for entry.
    EXPECT_TRUE(pose.matrix() == sentinelPose().matrix());
    // "Chess NOT Found" in red over the white frame.
    ASSERT_EQ(annotated.type(), CV_8UC3);
    cv::Mat red;
    cv::inRange(annotated, cv::Scalar(0, 0, 255), cv::Scalar(0, 0, 255), red);
    // Red pixels are counted in a 500 x 70 band starting at (60, 200), across the middle of the
    // frame. More than 1000 means the notice was drawn.
    EXPECT_GT(cv::countNonZero(red(cv::Rect(60, 200, 500, 70))), 1000);
    expectNoFiles(dir.path());
}

// A board that is found but lacks the depth for a pose is refused, not answered with a zero,
// singular pose.
TEST(ChessboardWithoutDepth, IsRefusedAndThePoseLeftAlone)
{
    const cv::Mat gray = drawBoard();
    const std::vector<cv::Point2f> corners = referenceCorners(gray);
    ASSERT_EQ(corners.size(), 54u);
    // Zeros a filled disc of the given radius around one corner of the flat plane's xyz image. The
    // rest stays at 1000 mm.
    const auto withHoleAt = [&](int corner, int radius) {
        cv::Mat xyz = planeXyz(Eigen::Vector3f::UnitZ(), 1000.f);
        cv::circle(xyz, corners[corner], radius, cv::Scalar::all(0), cv::FILLED);
        return xyz;
    };
    // Corners 0 and 53 are outer corners of the 9 x 6 board and 31 is a centre corner, as
    // ChessboardCorners pins. A hole at an outer corner is refused, while a hole at the centre
    // still gives a pose. A 12-pixel radius stays within one 40-pixel square of the corner.
    const struct {
        const char* name;
        cv::Mat xyz;
        int status;
    } cases[] = {
        {"no depth at all", cv::Mat::zeros(gray.size(), CV_32FC3), QZ_CHESS_NO_DEPTH},
        {"outer corner 2 without depth", withHoleAt(53, 12), QZ_CHESS_NO_DEPTH},
        {"outer corner 0 without depth", withHoleAt(0, 12), QZ_CHESS_NO_DEPTH},
        {"inner corner without depth", withHoleAt(31, 12), QZ_CHESS_OK},
    };
    for (const auto& c : cases) {
        // A fresh scratch directory and a cleared log for each case, so the file and log checks
        // see only this call.
        InScratchDir dir;
        qzpl_test::clearLog();
        Eigen::Affine3f pose = sentinelPose();
        cv::Mat annotated;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(detectChessBoard(gray, c.xyz, pose, annotated, kPattern), c.status) << c.name;
        ::testing::internal::GetCapturedStdout();
        if (c.status == QZ_CHESS_OK) {
            EXPECT_LT(angleDeg(pose.linear().col(2), Eigen::Vector3f::UnitZ()), 1.f) << c.name;
            EXPECT_TRUE(fs::exists(dir.path() / "chess_rotated.pcd")) << c.name;
            continue;
        }
        EXPECT_TRUE(pose.matrix() == sentinelPose().matrix()) << c.name;
        EXPECT_EQ(countLogged(qzpl::kWarning, "Chessboard without depth: "), 1) << c.name << logDump();
        // The board itself was found, so the refusal comes after corner detection.
        EXPECT_EQ(countLogged(qzpl::kInfo, "找到棋盘格 54"), 1) << c.name;
        expectNoFiles(dir.path());
    }
}

TEST(ChessboardBadInput, IsRefusedWithoutTouchingThePose)
{
    const cv::Mat gray = drawBoard();
    const cv::Mat xyz = planeXyz(Eigen::Vector3f::UnitZ(), 1000.f);
    cv::Mat colour;
    // A three-channel copy of the same board. Its case expects a refusal, so only one-channel
    // images are accepted.
    cv::cvtColor(gray, colour, cv::COLOR_GRAY2BGR);
    // The 2 x 6 and 9 x 1 patterns are refused even though the drawn board holds a larger one.
    const struct {
        const char* name;
        cv::Mat gray;
        cv::Mat xyz;
        cv::Size pattern;
    } cases[] = {
        {"xyz one channel", gray, cv::Mat(gray.size(), CV_32FC1, cv::Scalar(1000.f)), kPattern},
        {"xyz of another size", gray, xyz(cv::Rect(0, 0, 320, 240)).clone(), kPattern},
        {"xyz empty", gray, cv::Mat(), kPattern},
        {"colour image", colour, xyz, kPattern},
        {"empty image", cv::Mat(), xyz, kPattern},
        {"pattern too narrow", gray, xyz, cv::Size(2, 6)},
        {"pattern too flat", gray, xyz, cv::Size(9, 1)},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh directory, so expectNoFiles sees only what this call wrote.
        InScratchDir dir;
        Eigen::Affine3f pose = sentinelPose();
        cv::Mat annotated;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(detectChessBoard(c.gray, c.xyz, pose, annotated, c.pattern), QZ_CHESS_BAD_INPUT) << c.name;
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(pose.matrix() == sentinelPose().matrix()) << c.name;
        expectNoFiles(dir.path());
    }
}

TEST(ChessboardCorners, OuterAndCentreMarks)
{
    // Outer corners of a w x h pattern are indices 0, w - 1, w * h - 1 and w * (h - 1). For 9 x 6
    // that gives 0, 8, 53, 45.
    const struct {
        cv::Size pattern;
        std::array<int, 4> outer;
        std::array<int, 2> centre;
    } cases[] = {
        {{9, 6}, {0, 8, 53, 45}, {31, 22}},
        {{8, 6}, {0, 7, 47, 40}, {28, 27}},
        {{7, 5}, {0, 6, 34, 28}, {17, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qzpl::outerCorners(c.pattern), c.outer) << c.pattern;
        EXPECT_EQ(qzpl::centreCorners(c.pattern), c.centre) << c.pattern;
    }
}

// Euler angles come back as given while |y| <= 45 and re-expressed as the same rotation beyond.
TEST(PrintEulerAngles, AnglesOfTheSameRotation)
{
    const struct {
        Eigen::Vector3f degrees;
        bool reExpressed;
    } cases[] = {
        {{10.f, 40.f, 30.f}, false},
        {{-20.f, -10.f, 120.f}, false},
        {{10.f, 50.f, 30.f}, true},
        {{5.f, -70.f, 100.f}, true},
    };
    for (const auto& c : cases) {
        // Degrees are converted to radians for eulerToRotation, which takes the x, y and z angles
        // in that order.
        const Eigen::Vector3f rad = c.degrees * (kPi / 180.f);
        const Eigen::Matrix3f r = qzpl::eulerToRotation(rad.x(), rad.y(), rad.z());
        ::testing::internal::CaptureStdout();
        const Eigen::Vector3f angles = qzpl::printEulerAngles(r);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("e-angles ", 0), 0u) << out;
        // The second line, starting "re-angles", appears only when the given |y| exceeds 45
        // degrees.
        EXPECT_EQ(out.find("re-angles ") != std::string::npos, c.reExpressed) << out;
        EXPECT_LE(std::fabs(angles.y()), c.reExpressed ? 180.f : 45.f);
        const Eigen::Vector3f back = angles * (kPi / 180.f);
        // Whichever triple is returned must rebuild the same rotation to within 1e-4.
        EXPECT_TRUE(qzpl::eulerToRotation(back.x(), back.y(), back.z()).isApprox(r, 1e-4f)) << angles;
        if (!c.reExpressed) {
            EXPECT_TRUE(angles.isApprox(c.degrees, 1e-3f)) << angles;
        }
        // Every returned angle lies in (-180, 180].
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(angles[i] > -180.f && angles[i] <= 180.f) << angles;
    }
    ::testing::internal::CaptureStdout();
    qzpl::printEulerAngles(qzpl::eulerToRotation(10.f * kPi / 180.f, 50.f * kPi / 180.f, 30.f * kPi / 180.f));
    // A worked example: (10, 50, 30) is re-expressed as (-170, 130, -150). Here x and z each move
    // by 180 degrees and y becomes 180 - 50. The third angle is printed with one decimal, the
    // others with two.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "e-angles 10.00, 50.00, 30.0\nre-angles -170.00, 130.00, -150.0\n");
}

}  // namespace
