/*
 * Tests how the locator takes in a frame. Frames of the working size are shared without a copy,
 * and the listed larger sizes are resized to 640 × 480. Other sizes and wrong types are refused
 * with one logged line, and smaller frames are centred in a zero canvas. It then checks the turned
 * and rotated copy in xyz_trans_, the distance colouring of result_2d_, the front view in pocket
 * mode, ColorProjector's projection modes and the ground height estimate.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "color_projector.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;
using qzpl_test::TestLocator;

namespace {

// A frame of one point everywhere.
cv::Mat uniform(int cols, int rows, cv::Vec3f p)
{
    return cv::Mat(rows, cols, CV_32FC3, cv::Scalar(p[0], p[1], p[2]));
}

// A frame whose pixel (r, c) is (c, r, 1000 + c + r): every pixel is recognisable.
cv::Mat ramp(int cols, int rows)
{
    // z is at least 1000, so no pixel reads as unmeasured, and each pixel's value gives its
    // position.
    cv::Mat m(rows, cols, CV_32FC3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m.at<cv::Vec3f>(r, c) = cv::Vec3f(static_cast<float>(c), static_cast<float>(r), 1000.f + c + r);
    return m;
}

int countPixels(const cv::Mat& image, cv::Vec3b colour)
{
    int n = 0;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            n += image.at<cv::Vec3b>(r, c) == colour;
    return n;
}

}  // namespace

TEST(SetInput, WorkingSizeFrameIsNotCopied)
{
    TestLocator locator;
    cv::Mat frame = ramp(640, 480);
    locator.setInput(frame);
    // The locator keeps the caller's buffer, so later writes into the frame show through. Only
    // xyz_trans_ gets memory of its own.
    EXPECT_EQ(locator.xyz_.data, frame.data);
    frame.at<cv::Vec3f>(10, 20) = cv::Vec3f(1, 2, 3);
    EXPECT_EQ(locator.getXyzCopy().at<cv::Vec3f>(10, 20), cv::Vec3f(1, 2, 3));
    EXPECT_NE(locator.xyz_trans_.data, frame.data);
}

TEST(SetInput, LargeFramesOfKnownSizesAreScaled)
{
    for (const cv::Size size : {cv::Size(1920, 1080), cv::Size(1280, 960), cv::Size(1280, 1080), cv::Size(960, 540)}) {
        TestLocator locator;
        const cv::Mat frame = ramp(size.width, size.height);
        locator.setInput(frame);
        cv::Mat expected;
        // Each of these sizes must match a plain bilinear resize exactly.
        cv::resize(frame, expected, cv::Size(640, 480), 0, 0, cv::INTER_LINEAR);
        ASSERT_EQ(locator.xyz_.size(), cv::Size(640, 480)) << size;
        EXPECT_EQ(cv::norm(locator.xyz_, expected, cv::NORM_INF), 0.0) << size;
    }
}

TEST(SetInput, RefusedFramesLeaveNoInput)
{
    struct Case {
        cv::Mat frame;
        int level;
        std::string line;
    };
    const Case cases[] = {
        {uniform(1280, 720, {0, 0, 1000}), qzpl::kCritical, "Invalid input image size: [1280 x 720]"},
        {uniform(641, 480, {0, 0, 1000}), qzpl::kCritical, "Invalid input image size: [641 x 480]"},
        {cv::Mat(480, 640, CV_32FC1, cv::Scalar(1000)), qzpl::kWarning, "Invalid raw_xyz type: 5; need: 21"},
        {cv::Mat(480, 640, CV_16UC3, cv::Scalar::all(1000)), qzpl::kWarning, "Invalid raw_xyz type: 18; need: 21"},
    };
    for (const Case& c : cases) {
        TestLocator locator;
        // A valid frame comes first so that result_2d_ has a buffer; a refused frame must keep
        // that same buffer while clearing the input.
        locator.setInput(uniform(640, 480, {0, 0, 1200}));
        const cv::Mat previousResult = locator.result_2d_;
        qzpl_test::clearLog();
        locator.setInput(c.frame);
        EXPECT_EQ(countLogged(c.level, c.line), 1) << c.line << "\n" << logDump();
        EXPECT_TRUE(locator.xyz_.empty()) << c.line;
        EXPECT_TRUE(locator.getXyzCopy().empty());
        EXPECT_EQ(locator.result_2d_.data, previousResult.data) << "result image kept";
    }
    TestLocator locator;
    ::testing::internal::CaptureStdout();
    locator.setDebugLevel(1);
    locator.setInput(cv::Mat());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Input xyz is empty! return.\n");
    EXPECT_EQ(countLogged(qzpl::kInfo, "raw xyz input: [0 x 0]"), 1) << logDump();
}

TEST(SetInput, SmallFrameIsCentred)
{
    TestLocator locator;
    const cv::Mat frame = ramp(320, 240);
    locator.setInput(frame);
    const cv::Mat xyz = locator.getXyzCopy();
    ASSERT_EQ(xyz.size(), cv::Size(640, 480));
    EXPECT_EQ(cv::norm(xyz(cv::Rect(160, 120, 320, 240)), frame, cv::NORM_INF), 0.0);
    // Equal non-zero counts show that everything outside the centred block is zero. The offsets
    // are (640 − 320) / 2 = 160 and (480 − 240) / 2 = 120.
    EXPECT_EQ(cv::countNonZero(xyz.reshape(1)), cv::countNonZero(frame.reshape(1)));
    // Odd sizes: (640 - 101) / 2 = 269, (480 - 3) / 2 = 238.
    const cv::Mat odd = ramp(101, 3);
    locator.setInput(odd);
    EXPECT_EQ(cv::norm(locator.xyz_(cv::Rect(269, 238, 101, 3)), odd, cv::NORM_INF), 0.0);
}

TEST(SetInput, DistanceColours)
{
    TestLocator locator;
    cv::Mat frame = uniform(640, 480, {0, 0, 1200});
    frame.at<cv::Vec3f>(0, 1) = {0, 0, 3000};
    frame.at<cv::Vec3f>(0, 2) = {0, 0, 0.5f};
    frame.at<cv::Vec3f>(0, 3) = {0, 0, 5};
    frame.at<cv::Vec3f>(0, 4) = {0, 0, 2559};
    frame.at<cv::Vec3f>(0, 5) = {0, 0, std::nanf("")};
    locator.setDebugLevel(1);
    locator.setInput(frame);
    EXPECT_EQ(countLogged(qzpl::kInfo, "Matrix Identity !"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "setInput. passed: "), 1) << logDump();
    EXPECT_EQ(cv::norm(locator.xyz_trans_, locator.xyz_, cv::NORM_INF), 0.0);
    const cv::Mat& image = locator.result_2d_;
    ASSERT_EQ(image.type(), CV_8UC3);
    // In these values, z = 1200 gives blue 120 and green 135, while 2559 and 3000 both give blue
    // 255 and green 0. The value 0.5 is treated like NaN as unmeasured grey (10, 10, 10), but 5 is
    // measured.
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(120, 135, 2));
    EXPECT_EQ(image.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 0, 2));
    EXPECT_EQ(image.at<cv::Vec3b>(0, 2), cv::Vec3b(10, 10, 10));
    EXPECT_EQ(image.at<cv::Vec3b>(0, 3), cv::Vec3b(0, 0, 2));
    EXPECT_EQ(image.at<cv::Vec3b>(0, 4), cv::Vec3b(255, 0, 2));
    EXPECT_EQ(image.at<cv::Vec3b>(0, 5), cv::Vec3b(10, 10, 10));
    // Only the five changed pixels differ from the background colour; pixel (0, 0) keeps it.
    EXPECT_EQ(countPixels(image, {120, 135, 2}), 640 * 480 - 5);
    EXPECT_EQ(countPixels(locator.result_local_, {32, 32, 32}), 256 * 32);
}

// The quarter turn keeps the middle 480 x 480 of the turned scene, and the point values are
// rotated by the same turn about z.
TEST(SetInput, QuarterTurns)
{
    const cv::Mat frame = ramp(640, 480);
    for (int orientation : {1, 3}) {
        qzpl_test::clearLog();
        TestLocator locator;
        locator.setInstallOrientation(orientation);
        locator.setDebugLevel(1);
        locator.setInput(frame);
        EXPECT_EQ(countLogged(qzpl::kInfo, "Matrix NOT Identity! "), 1) << logDump();
        const cv::Mat& t = locator.xyz_trans_;
        ASSERT_EQ(t.size(), cv::Size(640, 480));
        EXPECT_EQ(cv::countNonZero(t(cv::Rect(0, 0, 80, 480)).reshape(1)), 0);
        EXPECT_EQ(cv::countNonZero(t(cv::Rect(560, 0, 80, 480)).reshape(1)), 0);
        // The empty side bands are drawn in the unmeasured grey.
        EXPECT_EQ(countPixels(locator.result_2d_(cv::Rect(0, 0, 80, 480)), {10, 10, 10}), 80 * 480);

        cv::Mat turned;
        cv::rotate(frame, turned, orientation == 1 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
        const Eigen::Matrix3f R = locator.getRotateMatrix();
        for (const cv::Point at : {cv::Point(80, 0), cv::Point(300, 200), cv::Point(559, 479)}) {
            // t at (x, y) comes from the turned image at row y + 80 and column x − 80. For
            // example, t(300, 200) comes from turned(280, 220), the middle 480 rows of its 640.
            const cv::Vec3f p = turned.at<cv::Vec3f>(at.y + 80, at.x - 80);
            const Eigen::Vector3f q = R * Eigen::Vector3f(p[0], p[1], p[2]);
            const cv::Vec3f got = t.at<cv::Vec3f>(at);
            EXPECT_NEAR(got[0], q.x(), 1e-3) << at;
            EXPECT_NEAR(got[1], q.y(), 1e-3) << at;
            EXPECT_NEAR(got[2], q.z(), 1e-3) << at;
        }
    }
}

TEST(SetInput, HalfTurnAndUnknownTurn)
{
    const cv::Mat frame = ramp(640, 480);
    TestLocator half;
    half.setInstallOrientation(2);
    half.setInput(frame);
    // A half turn maps (10, 20) back to (469, 619) and negates x and y while keeping z.
    const cv::Vec3f p = frame.at<cv::Vec3f>(479 - 10, 639 - 20);
    EXPECT_EQ(half.xyz_trans_.at<cv::Vec3f>(10, 20), cv::Vec3f(-p[0], -p[1], p[2]));

    TestLocator unknown;
    unknown.setInstallOrientation(7);
    unknown.setInput(frame);
    // An orientation outside the known values leaves the frame unturned.
    EXPECT_EQ(cv::norm(unknown.xyz_trans_, frame, cv::NORM_INF), 0.0);
}

// A camera pitched by 90 degrees looks at the ground: points ahead end up below it.
TEST(SetInput, InstallationRotationIsApplied)
{
    TestLocator locator;
    locator.setRotateMatrix(-90, 0, 0);
    cv::Mat frame = uniform(640, 480, {0, 1500, 0});
    frame.at<cv::Vec3f>(5, 5) = {0, 0, 1000};
    locator.setInput(frame);
    // (0, 1500, 0) has no valid z: left as it is and not coloured.
    EXPECT_EQ(locator.xyz_trans_.at<cv::Vec3f>(0, 0), cv::Vec3f(0, 1500, 0));
    const cv::Vec3f q = locator.xyz_trans_.at<cv::Vec3f>(5, 5);
    // The rotation moves the depth of 1000 into y, so the point's turned z is about 0 and it gets
    // the unmeasured grey.
    EXPECT_NEAR(q[1], 1000.f, 1e-2);
    EXPECT_NEAR(q[2], 0.f, 1e-2);
    EXPECT_EQ(locator.result_2d_.at<cv::Vec3b>(5, 5), cv::Vec3b(10, 10, 10));
}

// In pocket mode the result image is the front view of the unturned frame.
TEST(SetInput, PocketModeDrawsTheFrontView)
{
    TestLocator locator;
    locator.updatePara(R"({"ground_y":500,"locate_hole":1})");
    // One point inside the window above the ground, the rest outside the depth range.
    cv::Mat frame = uniform(640, 480, {0, 0, 5000});
    frame.at<cv::Vec3f>(100, 100) = {0, 400, 1500};   // window: coloured by depth
    frame.at<cv::Vec3f>(200, 200) = {500, 100, 1500};  // above the window: grey
    frame.at<cv::Vec3f>(1, 300) = {-500, 400, 1500};   // row 1 is skipped
    locator.setInput(frame);
    const cv::Mat& image = locator.result_2d_;
    ASSERT_EQ(image.size(), cv::Size(640, 480));
    // Centre y = 500 - 128 = 372: (0, 400) maps to row 240 - (-28 / 5) = 245, column 320.
    for (const cv::Point at : {cv::Point(320, 245), cv::Point(321, 245), cv::Point(320, 246)})
        EXPECT_EQ(image.at<cv::Vec3b>(at), cv::Vec3b(150, 105, 2)) << at;
    // (500, 100): row 240 - (272 / 5) = 186, column 100 + 320 = 420.
    EXPECT_EQ(image.at<cv::Vec3b>(186, 420), cv::Vec3b(150, 150, 150));
    EXPECT_EQ(image.at<cv::Vec3b>(245, 220), cv::Vec3b(102, 102, 102));
    EXPECT_EQ(image.at<cv::Vec3b>(1, 1), cv::Vec3b(110, 110, 110));
    EXPECT_EQ(image.at<cv::Vec3b>(240, 320 - 9), cv::Vec3b(200, 200, 200));
    // Only the three pixels checked above carry the depth colour, so the window point is drawn
    // nowhere else.
    EXPECT_EQ(countPixels(image, {150, 105, 2}), 3);
}

TEST(ColorProjector, Modes)
{
    struct Case {
        int mode;
        cv::Point expected;  // column, row; (-1, -1): not drawn
    };
    // Point (50, -20, 1100) around centre (0, 0, 1000), 5 mm per pixel, 100 x 80 canvas.
    const Case cases[] = {
        {0, {60, 44}}, {1, {60, 36}}, {2, {60, 20}}, {3, {30, 36}}, {9, {50, 40}},
    };
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
    // The point is built from r, g, b = 1, 2, 3, and the canvas holds it in BGR order as (3, 2,
    // 1).
    pcl::PointXYZRGB p(std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3});
    p.x = 50;
    p.y = -20;
    p.z = 1100;
    cloud->push_back(p);
    const float centre[3] = {0, 0, 1000};
    for (const Case& c : cases) {
        const qzpl::ColorProjector projector(cloud, centre, 100, 80, c.mode, 5);
        // Each point is drawn as three pixels: its own, the one to the right and the one below.
        EXPECT_EQ(countPixels(projector.canvas, {3, 2, 1}), 3) << c.mode;
        // The expected pixels fit column 50 + 50 / 5 = 60. For mode 0 the row is 40 − (−20) / 5 =
        // 44, and mode 2 uses depth, giving row 40 − (1100 − 1000) / 5 = 20. Mode 9 lands at the
        // canvas centre.
        EXPECT_EQ(projector.canvas.at<cv::Vec3b>(c.expected), cv::Vec3b(3, 2, 1)) << c.mode;
        EXPECT_EQ(projector.canvas.at<cv::Vec3b>(c.expected + cv::Point(1, 0)), cv::Vec3b(3, 2, 1)) << c.mode;
        EXPECT_EQ(projector.canvas.at<cv::Vec3b>(c.expected + cv::Point(0, 1)), cv::Vec3b(3, 2, 1)) << c.mode;
    }
    // Near the border and far away: not drawn.
    for (const float x : {-240.f, 240.f, 1e30f, std::nanf("")}) {
        // At x = −240 the column is 50 − 48 = 2, still inside the canvas, yet nothing is drawn.
        cloud->points[0].x = x;
        const qzpl::ColorProjector projector(cloud, centre, 100, 80, 0, 5);
        EXPECT_EQ(countPixels(projector.canvas, {3, 2, 1}), 0) << x;
    }
}

TEST(ComputeGround, MostPopulatedHeight)
{
    TestLocator locator;
    cv::Mat frame = uniform(640, 480, {0, 500, 2000});
    // A few higher points in the lower half do not move the ground.
    frame(cv::Rect(0, 400, 640, 20)).setTo(cv::Scalar(0, 300, 2000));
    locator.setInput(frame);
    locator.computeGround();
    // The 20-row band at y = 300 is outvoted by the points at y = 500.
    EXPECT_EQ(locator.getGroundY(), 515);

    // Fewer than 1000 counted points keep the ground.
    TestLocator sparse;
    cv::Mat few = uniform(640, 480, {0, 500, 5000});
    // The points at z = 5000 are not counted, leaving only these 40 × 20 = 800.
    few(cv::Rect(10, 300, 40, 20)).setTo(cv::Scalar(0, 500, 2000));  // 800 points
    sparse.setInput(few);
    sparse.computeGround();
    // −100 is the ground value of a fresh locator, unchanged here.
    EXPECT_EQ(sparse.getGroundY(), -100);
}
