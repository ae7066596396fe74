/*
 * Tests PointSetLocator's detection through PointSetLocatorAccess (aliased A), which reaches its
 * status, pose, working cloud, projector and result images. Each test renders a synthetic scene or
 * builds an XYZ frame by hand, gives it to a fresh locator through updatePara and then setInput
 * (wrapped by prepare), and calls detect. It then compares the status code, the logged lines and
 * the pose with what the scene implies. The log is shared across locators, so tests that count
 * messages clear it first. MiniProjector and the radius filter are also checked on their own, the
 * filter against PCL's RadiusOutlierRemoval, and a global thread hook injects failures to check
 * the error path.
 */
#include <cmath>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <pcl/filters/radius_outlier_removal.h>

#include "mini_projector.h"
#include "point_set_locator_access.h"
#include "scene_generator.h"
#include "test_support.h"
#include "tree_thread_hook.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;
using A = PointSetLocatorAccess;

namespace {

// A locator with the given parameters and frame.
void prepare(PointSetLocator& locator, const char* params, const cv::Mat& frame)
{
    // prepare only applies the parameter text and the frame; each test calls detect itself, after
    // any extra setup on the locator.
    locator.updatePara(params);
    locator.setInput(frame);
}

// One pose scenario: the three-leg scene is turned by yaw_deg and moved by shift, and the
// rendering gets the given sensor imperfections; name labels the failure output.
struct PoseCase {
    const char* name;
    float yaw_deg;
    Eigen::Vector3f shift;
    qzpl_test::Imperfections imperfections;
};

// The seed is fixed at 7, so the noisy and missing pixels are the same on every run; nan chooses
// whether missing pixels are written as NaN or as zero.
qzpl_test::Imperfections sensor(float sigma, float missing, bool nan)
{
    qzpl_test::Imperfections i;
    i.noise_sigma_mm = sigma;
    i.missing_fraction = missing;
    i.missing_as_nan = nan;
    i.seed = 7;
    return i;
}

}  // namespace

// Missing data, and a ground_y below -300, are refused before any search. detect returns -1 or -4
// and logs exactly one line at the given level, and the pose is left as it was.
TEST(Detect, InputChecksComeFirst)
{
    struct Case {
        const char* params;
        bool frame;
        int status;
        int level;
        const char* line;
    };
    const Case cases[] = {
        {R"({"ground_y":500})", false, -1, qzpl::kInfo, "Invalid input xyz PALLET_ERROR_NODATA!"},
        {R"({"ground_y":-301})", true, -4, qzpl::kWarning, "Cannot locate the ground! ground_y = -301"},
    };
    const cv::Mat frame = qzpl_test::renderXyz(qzpl_test::threeLegScene());
    for (const Case& c : cases) {
        qzpl_test::clearLog();
        PointSetLocator locator;
        prepare(locator, c.params, c.frame ? frame : cv::Mat());
        // Marks the pose so that the test can see an early refusal does not reset it, unlike the
        // later failures in SceneOutcomes, which set x back to 0.
        A::pose(locator).x = 7.f;
        EXPECT_EQ(A::detect(locator), c.status) << c.line;
        EXPECT_EQ(countLogged(c.level, c.line), 1) << logDump();
        EXPECT_EQ(A::pose(locator).x, 7.f) << "the pose is not touched";
    }
    // -300 itself passes the ground check (and finds nothing in that window).
    PointSetLocator locator;
    prepare(locator, R"({"ground_y":-300})", frame);
    EXPECT_EQ(A::detect(locator), -2);
}

// For every pose, with or without noise and missing pixels, the deck pallet must be found with
// status 0. x and z must lie within 15 of the reference point, yaw within 1.5 degrees, and the
// outer legs must be about 700 apart.
TEST(Detect, ThreeLegsWithDeckGiveThePose)
{
    const PoseCase cases[] = {
        {"straight", 0.f, {0, 0, 0}, {}},
        {"turned left", -6.f, {0, 0, 0}, {}},
        {"turned right, moved", 5.f, {120, 0, 400}, {}},
        {"moved left, noisy", 0.f, {-150, 0, -300}, sensor(2.f, 0.f, false)},
        {"missing as zero", 3.f, {60, 0, 200}, sensor(1.5f, 0.05f, false)},
        {"missing as NaN", -3.f, {-60, 0, 100}, sensor(1.5f, 0.05f, true)},
    };
    for (const PoseCase& c : cases) {
        qzpl_test::Scene scene = qzpl_test::threeLegScene();
        scene.yaw_deg = c.yaw_deg;
        scene.shift = c.shift;
        PointSetLocator locator;
        prepare(locator, R"({"ground_y":500})", qzpl_test::renderXyz(scene, {}, c.imperfections));
        ASSERT_EQ(A::detect(locator), 0) << c.name << "\n" << logDump();
        const PalletLocator::Pallet_Pose pose = A::pose(locator);
        // The reference point is given in the scene's own frame; toWorld applies the case's yaw
        // and shift, so the same point serves every case.
        const Eigen::Vector3f truth = scene.toWorld({0, 445, 2000});
        EXPECT_NEAR(pose.x, truth.x(), 15.f) << c.name;
        EXPECT_NEAR(pose.z, truth.z(), 15.f) << c.name;
        EXPECT_NEAR(pose.yaw, c.yaw_deg, 1.5f) << c.name;
        EXPECT_EQ(pose.leg_num, 3) << c.name;
        // The span is the first-to-third leg distance in the x-z plane, so it stays near 700
        // whatever the yaw is.
        const float span = std::hypot(pose.legs[2][0] - pose.legs[0][0], pose.legs[2][2] - pose.legs[0][2]);
        EXPECT_NEAR(span, 700.f, 20.f) << c.name;
        // Each leg's y is exactly 445, which is ground_y 500 minus the default cutting_height 55.
        // legs[3] holds one value per leg, and each must lie strictly between 45 and 125.
        for (int m = 0; m < 3; ++m) {
            EXPECT_FLOAT_EQ(pose.legs[m][1], 445.f) << c.name;
            EXPECT_GT(pose.legs[3][m], 45.f) << c.name;
            EXPECT_LT(pose.legs[3][m], 125.f) << c.name;
        }
        // The crossbar band is the deck board's front, y 350 to 380.
        EXPECT_NEAR(pose.height, 365.f, 6.f) << c.name;
        EXPECT_NEAR(pose.roll, 0.f, 1.f) << c.name;
        // The checkpoints must not decrease from 1 to 2 to 3.
        EXPECT_LE(A::checkpoint(locator, 1), A::checkpoint(locator, 2)) << c.name;
        EXPECT_LE(A::checkpoint(locator, 2), A::checkpoint(locator, 3)) << c.name;
    }
}

// Each scene maps to one status and, where a text is given, exactly one warning. A failing status
// here also leaves pose.x at 0.
TEST(Detect, SceneOutcomes)
{
    struct Case {
        const char* name;
        qzpl_test::Scene scene;
        const char* params;
        int status;
        const char* warning;
    };
    // This shape has no deck. A single box from x -400 to 0, y 350 to 380, is added in front of
    // one pocket only, so the bar check still fails with the same warning as no deck at all.
    qzpl_test::PalletShape oneBar;
    oneBar.deck = false;
    qzpl_test::Scene oneBarScene = qzpl_test::palletScene(oneBar);
    oneBarScene.boxes.push_back({{-400, 350, 2000}, {0, 380, 2150}});
    const Case cases[] = {
        {"no deck", qzpl_test::threeLegScene(false), R"({"ground_y":500})", -5, "Find [3] legs but no bars!"},
        {"a bar over one pocket", oneBarScene, R"({"ground_y":500})", -5, "Find [3] legs but no bars!"},
        {"two legs", qzpl_test::twoLegScene(), R"({"ground_y":500})", -2, nullptr},
        {"nothing in the window", qzpl_test::threeLegScene(), R"({"ground_y":200})", -2, nullptr},
        {"legs too far apart", qzpl_test::threeLegScene(), R"({"ground_y":500, "max_hole":300})", -3,
         "[No Candidata] Cannot found 3 good legs"},
        // The four-leg search answers nothing here; the three-leg search still runs and must not
        // join the thread again.
        {"quad first", qzpl_test::threeLegScene(), R"({"ground_y":500, "quad":1})", 0, nullptr},
    };
    for (const Case& c : cases) {
        qzpl_test::clearLog();
        PointSetLocator locator;
        prepare(locator, c.params, qzpl_test::renderXyz(c.scene));
        EXPECT_EQ(A::detect(locator), c.status) << c.name << "\n" << logDump();
        if (c.warning) {
            EXPECT_EQ(countLogged(qzpl::kWarning, c.warning), 1) << c.name << "\n" << logDump();
        }
        // These are later failures, so the pose is reset to zero, unlike the input refusals, which
        // leave it untouched.
        if (c.status != 0) {
            EXPECT_EQ(A::pose(locator).x, 0.f) << c.name << ": the pose is reset";
        }
    }
}

TEST(Detect, NearestMiddleLegWinsAndFewBarPointsKeepTheTriple)
{
    // Two confirmed triples, middle legs at -150 and 120: the one at 120 is nearer x = 0.
    qzpl_test::PalletShape four;
    four.leg_centres_x = {-450.f, -150.f, 120.f, 420.f};
    PointSetLocator locator;
    prepare(locator, R"({"ground_y":500})", qzpl_test::renderXyz(qzpl_test::palletScene(four)));
    ASSERT_EQ(A::detect(locator), 0) << logDump();
    EXPECT_NEAR(A::pose(locator).x, 120.f, 10.f);

    // Legs 230 apart: the bar search radius (230 - 120) reaches no point 120 mm from the
    // middle leg, yet the crossbar scan passed, so the triple stands with the default height.
    qzpl_test::PalletShape narrow;
    narrow.leg_centres_x = {-230.f, 0.f, 230.f};
    qzpl_test::clearLog();
    PointSetLocator narrowLocator;
    prepare(narrowLocator, R"({"ground_y":500})", qzpl_test::renderXyz(qzpl_test::palletScene(narrow)));
    ASSERT_EQ(A::detect(narrowLocator), 0) << logDump();
    // The default height when no bar points are found: 500 - 55 - 50 = 395, that is, ground_y less
    // cutting_height less a further 50.
    EXPECT_EQ(A::pose(narrowLocator).height, 500.f - 55.f - 50.f);
    EXPECT_EQ(A::pose(narrowLocator).roll, 0.f);
    // The warning must be logged exactly once, with the count 0 at the end of its text.
    EXPECT_EQ(countLogged(qzpl::kWarning, "2 few bar clouds! only 0"), 1) << logDump();
}

// Hand-made working frames: which pixels enter the window cloud and the slice.
TEST(Detect, WindowAndSliceSelection)
{
    // One planted pixel: its row, column and XYZ value, whether it must appear in the window
    // cloud, and the red value expected in the result image.
    struct Pixel {
        const char* name;
        int row, col;
        cv::Vec3f p;
        float zUp;       // z of the pixel above (0 = none)
        bool inCloud;
        int red;         // red of the result image at the pixel with log_level 1
    };
    // Ground 500, cutting line 445, min_z 1200, max_z 3200, x within +-980.
    const Pixel pixels[] = {
        {"one slice point in its column", 300, 100, {100, 445, 2000}, 0, true, 55},
        {"two slice points: first", 300, 110, {110, 440, 2000}, 0, true, 255},
        {"two slice points: second", 310, 110, {111, 450, 2000}, 0, true, 255},
        {"depth edge to a far neighbour", 300, 120, {120, 400, 2000}, 2060, false, 2},
        {"neighbour at min_z is no edge", 300, 130, {130, 400, 2000}, 1200, true, 2},
        {"z at min_z - 20", 300, 140, {140, 400, 1180}, 0, true, 2},
        {"z below min_z - 20.1", 300, 150, {150, 400, 1179.8f}, 0, false, 2},
        {"z at max_z", 300, 160, {160, 400, 3200}, 0, true, 2},
        {"z beyond max_z", 300, 170, {170, 400, 3200.5f}, 0, false, 2},
        {"x at max_x", 300, 180, {980, 400, 2000}, 0, true, 2},
        {"x beyond min_x", 300, 190, {-980.5f, 400, 2000}, 0, false, 2},
        {"below the ground band", 300, 200, {200, 515, 2000}, 0, false, 2},
        {"above the window", 300, 210, {210, 244, 2000}, 0, false, 2},
        {"NaN x", 300, 220, {NAN, 400, 2000}, 0, false, 2},
        {"row above the selection", 240, 230, {230, 445, 2000}, 0, false, 2},
        {"odd column", 300, 241, {241, 445, 2000}, 0, false, 2},
    };
    // Every pixel that is not planted stays zero. The planted pixels mark boundaries: z from min_z
    // - 20 up to max_z inclusive, x up to 980 in size, y values 244 and 515 lying outside, row 240
    // lying above the selection, and odd column 241 being skipped. Red is 55 for a lone slice
    // point in its column, 255 for two, and 2 for other window pixels.
    cv::Mat frame(480, 640, CV_32FC3, cv::Scalar::all(0));
    for (const Pixel& px : pixels) {
        frame.at<cv::Vec3f>(px.row, px.col) = px.p;
        // A zUp pixel sits directly above. At z 2060 against 2000 it marks a depth edge that drops
        // the point, while a neighbour at exactly min_z does not.
        if (px.zUp > 0)
            frame.at<cv::Vec3f>(px.row - 1, px.col) = cv::Vec3f(0, 0, px.zUp);
    }
    PointSetLocator locator;
    prepare(locator, R"({"ground_y":500, "log_level":1})", frame);
    // The planted points make no pallet, so the status is -2, yet the window cloud and the result
    // image are still filled for inspection.
    EXPECT_EQ(A::detect(locator), -2);
    const cv::Mat& result = A::result2d(locator);
    int expected = 0;
    for (const Pixel& px : pixels) {
        expected += px.inCloud;
        bool found = false;
        // The comparison is exact: cloud points must carry the frame's values unchanged.
        for (const pcl::PointXYZRGB& q : A::cloud(locator)->points)
            found |= q.x == px.p[0] && q.y == px.p[1] && q.z == px.p[2];
        EXPECT_EQ(found, px.inCloud) << px.name;
        EXPECT_EQ(result.at<cv::Vec3b>(px.row, px.col)[2], px.red) << px.name;
    }
    // The size check rules out duplicates and any points beyond those marked inCloud.
    EXPECT_EQ(A::cloud(locator)->size(), static_cast<std::size_t>(expected));
    const pcl::PointXYZRGB& first = A::cloud(locator)->points.front();
    EXPECT_EQ(first.r, 200);
    EXPECT_EQ(first.g, 200);
    EXPECT_EQ(first.b, 200);
    EXPECT_EQ(first.a, 255);
}

// After a detection, the projector holds a 512 by 160 depth image whose origin_y is ground_y. The
// front image is that depth turned to gray, and resultLocal is the front image halved and cropped.
TEST(Detect, FrontProjection)
{
    PointSetLocator locator;
    prepare(locator, R"({"ground_y":500})", qzpl_test::renderXyz(qzpl_test::threeLegScene()));
    A::detect(locator);
    const MiniProjector& proj = *A::projector(locator);
    EXPECT_EQ(proj.cols, 512);
    EXPECT_EQ(proj.rows, 160);
    EXPECT_EQ(proj.origin_y, 500.f);
    // The middle leg's front at the cutting line: column 256, row 80 - 11.
    EXPECT_NEAR(proj.depth.at<uint16_t>(69, 256), 2000, 2);
    const cv::Mat& front = A::frontImage(locator);
    ASSERT_EQ(front.size(), cv::Size(512, 160));
    EXPECT_EQ(front.type(), CV_8UC3);
    // The gray level is depth times 0.1, saturated to 0..255, so a depth of 2000 gives 200 in all
    // three channels.
    const uchar v = cv::saturate_cast<uchar>(proj.depth.at<uint16_t>(69, 256) * 0.1);
    EXPECT_EQ(front.at<cv::Vec3b>(69, 256), cv::Vec3b(v, v, v));
    cv::Mat half;
    cv::resize(front, half, cv::Size(256, 80), 0, 0, cv::INTER_LINEAR);
    // Halving with linear interpolation and taking 32 rows from row 8 (rows 8 to 39) must match
    // resultLocal exactly, with an infinity norm of 0.
    EXPECT_EQ(cv::norm(A::resultLocal(locator), half(cv::Rect(0, 8, 256, 32)), cv::NORM_INF), 0.0);

    // Pocket mode: a taller projection centred on the search window.
    PointSetLocator pockets;
    prepare(pockets, R"({"ground_y":500, "locate_hole":1})", qzpl_test::renderXyz(qzpl_test::pocketFaceScene()));
    qzpl_test::clearLog();
    A::detect(pockets);
    // In pocket mode the height is search_height 256 / 5 in integer division, 51, plus 96, which
    // gives 147 rows.
    EXPECT_EQ(A::projector(pockets)->rows, 256 / 5 + 96);
    EXPECT_EQ(A::projector(pockets)->origin_y, 372.f);
    // The pocket face scene must produce exactly one of these debug lines.
    EXPECT_EQ(countLogged(qzpl::kDebug, ">>> Multiply supported "), 1);
}

// Projects into a 20 by 12 grid. Each point falls in one cell, and the nearest depth wins it. The
// winner is drawn as a block around the cell, clipped at the image edges, while points in column
// 0, row 0 or the last row are not drawn.
TEST(MiniProjector, NearestPointWinsTheCentreAndBlocksStayInside)
{
    MiniProjector proj(20, 12);
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
    const auto add = [&](float x, float y, float z) {
        pcl::PointXYZRGB p;
        p.x = x;
        p.y = y;
        p.z = z;
        cloud->push_back(p);
    };
    add(0, 0, 2000.7f);  // cell (6, 10)
    add(3, 2, 1500);     // same cell, nearer: wins
    add(4, 4, 2500);     // same cell, farther: not drawn
    add(-50, 0, 1000);   // column 0: not drawn
    add(0, -30, 1000);   // row 0: not drawn
    add(-45, 25, 1800);  // column 1, row 11: last row, not drawn
    add(-45, 20, 1700);  // column 1, row 10: block clipped at the left and bottom edges
    proj.project(cloud);
    EXPECT_EQ(proj.depth.at<uint16_t>(6, 10), 1500);
    // points keeps the full XYZ of the winning point in its centre cell; the depth image only
    // keeps the depth as uint16.
    EXPECT_EQ(proj.points.at<cv::Vec3f>(6, 10), cv::Vec3f(3, 2, 1500));
    // The block spans rows r-1 to r+2 and columns c-2 to c+2 around cell (6, 10), so 4 by 5 = 20
    // pixels.
    for (int r = 5; r <= 8; ++r)
        for (int c = 8; c <= 12; ++c)
            EXPECT_EQ(proj.depth.at<uint16_t>(r, c), 1500) << r << "," << c;
    EXPECT_EQ(proj.depth.at<uint16_t>(4, 10), 0);
    EXPECT_EQ(proj.depth.at<uint16_t>(9, 10), 0);
    // The block around (10, 1) is cut to rows 9 to 11 and columns 0 to 3, which is 3 by 4 = 12
    // pixels, so 32 pixels are non-zero in all.
    EXPECT_EQ(proj.depth.at<uint16_t>(10, 0), 1700);
    EXPECT_EQ(proj.depth.at<uint16_t>(11, 3), 1700);
    EXPECT_EQ(proj.depth.at<uint16_t>(9, 4), 0);
    EXPECT_EQ(proj.depth.at<uint16_t>(0, 10), 0);
    EXPECT_EQ(cv::countNonZero(proj.depth), 20 + 3 * 4);
    // A new projection starts empty.
    cloud->clear();
    proj.project(cloud);
    EXPECT_EQ(cv::countNonZero(proj.depth), 0);
}

// Thirty points lie on a 6 by 5 grid with 4 mm spacing, so each has at least 28 of the other 29
// within the default 25 mm radius. The lone point at x = 300 has none, so it is the one removed,
// and the return value is that count.
TEST(Detect, RadiusFilterDropsLonePoints)
{
    PointSetLocator locator;
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
    for (int i = 0; i < 30; ++i) {
        pcl::PointXYZRGB p;
        p.x = static_cast<float>(i % 6) * 4.f;
        p.y = 445.f;
        p.z = 2000.f + static_cast<float>(i / 6) * 4.f;
        cloud->push_back(p);
    }
    pcl::PointXYZRGB lone;
    lone.x = 300;
    lone.y = 445;
    lone.z = 2000;
    cloud->push_back(lone);
    EXPECT_EQ(A::filterByRadius(locator, cloud), 1);
    EXPECT_EQ(cloud->size(), 30u);
}

// The filter keeps what PCL's radius outlier filter keeps, in the same order, on a noisy slice
// with exact copies of points; a minimum below zero keeps every point.
TEST(Detect, RadiusFilterKeepsWhatPclsFilterKeeps)
{
    // The fixed seed 5 gives the same slice on every run. A quarter of the points (i % 4 == 0)
    // spread their z over 1900..2100, the rest stay near z 2000, and every ninth point is pushed
    // twice to make exact copies.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(-150.f, 150.f), z(1900.f, 2100.f);
    pcl::PointCloud<pcl::PointXYZRGB> slice;
    for (int i = 0; i < 500; ++i) {
        pcl::PointXYZRGB p;
        p.x = x(random);
        p.y = 445.f + x(random) / 30.f;
        p.z = i % 4 == 0 ? z(random) : 2000.f + x(random) / 10.f;
        slice.push_back(p);
        if (i % 9 == 0)
            slice.push_back(p);
    }
    struct Case {
        int min_pts, radius;
    };
    // The cases cover a zero minimum, a zero radius, a minimum above most neighbourhoods, and two
    // negative minimums.
    for (const Case c : {Case{0, 10}, Case{1, 10}, Case{4, 25}, Case{20, 25}, Case{20, 0}, Case{-1, 25},
                         Case{-6, 25}}) {
        PointSetLocator locator;
        const std::string params = "{\"scan_step\":1,\"denoise_min_pts\":" + std::to_string(c.min_pts) +
                                   ",\"denoise_search_radius\":" + std::to_string(c.radius) + "}";
        locator.updatePara(params.c_str());
        auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>(slice);
        const int removed = A::filterByRadius(locator, cloud);

        pcl::PointCloud<pcl::PointXYZRGB> reference = slice;
        // A negative minimum keeps every point, so the reference is the whole slice. Otherwise PCL
        // filters with radius + 0.1, so a neighbour lying exactly at the configured radius counts
        // for both.
        if (c.min_pts >= 0) {
            pcl::RadiusOutlierRemoval<pcl::PointXYZRGB> filter;
            filter.setInputCloud(std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>(slice));
            filter.setRadiusSearch(static_cast<float>(c.radius) + 0.1f);
            filter.setMinNeighborsInRadius(c.min_pts);
            filter.filter(reference);
        }
        ASSERT_EQ(cloud->size(), reference.size()) << c.min_pts << ", " << c.radius;
        EXPECT_EQ(removed, static_cast<int>(slice.size() - reference.size()));
        // The points are compared index by index, so the locator's filter must keep the survivors
        // in their original order.
        for (std::size_t i = 0; i < cloud->size(); ++i)
            ASSERT_EQ((*cloud)[i].getVector3fMap(), reference[i].getVector3fMap()) << c.min_pts << ", " << i;
    }
}

// A thread that cannot start, or any failure inside a detection, is an error status.
TEST(Detect, FailuresBecomeAnErrorStatus)
{
    PointSetLocator locator;
    prepare(locator, R"({"ground_y":500})", qzpl_test::renderXyz(qzpl_test::threeLegScene()));
    // The hook throws the same std::system_error that std::thread throws when it cannot start.
    // detect must turn this into -1 and one error line rather than let it escape.
    qzpl::setTreeThreadHook([] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    EXPECT_EQ(A::detect(locator), -1);
    // The hook is global, so it is cleared at once, before the next detection and before other
    // tests.
    qzpl::setTreeThreadHook(nullptr);
    EXPECT_EQ(countLogged(qzpl::kError, "detect failed: "), 1) << logDump();

    // A failure after the tree thread has started: the thread is joined on the way out.
    A::resultLocal(locator) = cv::Mat(50, 300, CV_8UC3);
    qzpl_test::clearLog();
    EXPECT_EQ(A::detect(locator), -1);
    EXPECT_EQ(countLogged(qzpl::kError, "detect failed: "), 1) << logDump();

    // The locator is still usable.
    A::resultLocal(locator) = cv::Mat(32, 256, CV_8UC3);
    EXPECT_EQ(A::detect(locator), 0) << logDump();
}
