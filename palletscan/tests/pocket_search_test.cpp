/*
 * Runs the pocket search of a PointSetLocator on synthetic pocket-face scenes, both end to end
 * through locateOnce and white-box through PointSetLocatorAccess. It also checks RegionGrow and
 * RegionGrow2 on small images. The white-box test runs detect once, then redraws the front image
 * and clears candidates and pose before each searchByHole call. Each call thus starts from the
 * same state except for the points it blanks. Standard output is captured and dropped around the
 * noisy calls, and the log is cleared first so counted warnings come from that call alone.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "mini_projector.h"
#include "palletscan/region_grow.h"
#include "point_set_locator_access.h"
#include "qzpl_locate.h"
#include "scene_generator.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;
using A = PointSetLocatorAccess;

namespace {

// Both keys go in one text, because locate_hole holds only until the next updatePara.
constexpr const char* kHole = R"({"ground_y":500,"locate_hole":1})";

// Two pockets 250 mm wide around a middle block 130 mm wide.
qzpl_test::Scene pockets(std::vector<float> centres = {-190.f, 190.f})
{
    // With centres -190 and 190 and a pocket width of 250, the inner edges lie at -65 and 65,
    // giving the 130 mm block. Centres at -300 and 300 widen the block to 350 mm.
    qzpl_test::PocketShape shape;
    shape.pocket_centres_x = std::move(centres);
    return qzpl_test::pocketFaceScene(shape);
}

}  // namespace

TEST(PocketSearch, ThroughTheFlatInterface)
{
    qzpl_test::InScratchDir dir;
    struct Case {
        const char* name;
        qzpl_test::Scene scene;
        int status;
    };
    // Both failing scenes must end with status -6 rather than a pose.
    const Case cases[] = {
        {"two pockets", pockets(), 0},
        {"two pockets, moved", pockets(), 0},
        {"no pocket", pockets({}), -6},
        {"blocks too wide between the pockets", pockets({-300.f, 300.f}), -6},
    };
    for (const Case& c : cases) {
        qzpl_test::Scene scene = c.scene;
        // The moved case starts from the same scene as the first and only gains a shift, so the
        // expected pose moves with the pivot.
        if (std::string(c.name) == "two pockets, moved")
            scene.shift = Eigen::Vector3f(60.f, 0.f, -150.f);
        qzpl_test::clearLog();
        testing::internal::CaptureStdout();
        const auto pose = qzpl_test::locateOnce(kHole, qzpl_test::renderXyz(scene));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(pose->status, c.status) << c.name << "\n" << logDump();
        if (c.status != 0) {
            // A failing status must come with the warning that the pallet list is empty.
            EXPECT_GE(countLogged(qzpl::kWarning, " ==> Pallet List=0"), 1) << c.name;
            continue;
        }
        // The expected pose is the pivot in world coordinates: pose x is minus world z and pose y
        // is world x, each within 15 mm.
        const Eigen::Vector3f front = scene.toWorld(scene.pivot);
        EXPECT_EQ(pose->leg_num, 3) << c.name;
        EXPECT_NEAR(pose->x, -front.z(), 15.f) << c.name;
        EXPECT_NEAR(pose->y, front.x(), 15.f) << c.name;
        EXPECT_NEAR(pose->yaw, 0.f, 1.5f) << c.name;
        EXPECT_TRUE(std::isfinite(pose->x) && std::isfinite(pose->y) && std::isfinite(pose->yaw)) << c.name;
    }
}

// A pair whose block holds no usable point gives no pose: not a pose of numbers that are not
// numbers with status 0.
TEST(PocketSearch, BlockWithoutPointsIsNotAccepted)
{
    PointSetLocator locator;
    locator.updatePara(kHole);
    locator.setInput(qzpl_test::renderXyz(pockets()));
    testing::internal::CaptureStdout();
    // detect must first succeed on two pockets, so the projector holds this scene's depth and
    // points for the reruns below.
    ASSERT_EQ(A::detect(locator), 0) << logDump();
    testing::internal::GetCapturedStdout();

    // The detection's front image again (the search drew into it), and no point in the
    // middle block (x -65 .. 65: columns 243 .. 269).
    const auto again = [&](bool emptyMiddle) {
        MiniProjector& proj = *A::projector(locator);
        cv::Mat gray;
        // Depth scaled by 0.1 into 8 bits, then expanded to three channels, gives a fresh front
        // image for searchByHole to draw into.
        proj.depth.convertTo(gray, CV_8U, 0.1);
        cv::cvtColor(gray, A::frontImage(locator), cv::COLOR_GRAY2BGR);
        if (emptyMiddle)
            proj.points.colRange(236, 277).setTo(cv::Scalar::all(0));
        A::candidates(locator).clear();
        A::pose(locator) = PalletLocator::Pallet_Pose();
        // An empty thread stands in as the kd thread; searchByHole must join it, which the check
        // below verifies.
        std::thread thread([] {});
        qzpl_test::clearLog();
        testing::internal::CaptureStdout();
        const int status = A::searchByHole(locator, thread);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(thread.joinable());
        // A thread left joinable would call std::terminate when destroyed, so it is joined here
        // even after a failed check.
        if (thread.joinable())
            thread.join();
        return status;
    };
    // With the block intact, exactly one candidate is found near x 0 and z 2000.
    ASSERT_EQ(again(false), 0) << logDump();
    EXPECT_NEAR(A::pose(locator).x, 0.f, 10.f);
    EXPECT_NEAR(A::pose(locator).z, 2000.f, 10.f);
    EXPECT_EQ(A::candidates(locator).size(), 1u);

    // With the block blank, the search fails with -6 and no candidate. The pose keeps x 0 and
    // reads leg_num 3.
    EXPECT_EQ(again(true), -6) << logDump();
    EXPECT_TRUE(A::candidates(locator).empty());
    EXPECT_EQ(A::pose(locator).x, 0.f);
    EXPECT_EQ(A::pose(locator).leg_num, 3);
    EXPECT_EQ(countLogged(qzpl::kWarning, " ==> Pallet List=0"), 1) << logDump();
}

TEST(RegionGrow, FollowsGentleSlopesOnly)
{
    struct Case {
        int step;
        std::size_t size;
    };
    // A row rising by step per pixel from 10, grown with threshold 9. Steps of 8 are followed over
    // all 20 pixels, while steps of 9 stop at the seed, so a neighbour joins only when it differs
    // by less than 9.
    for (const Case c : {Case{8, 20}, Case{9, 1}}) {
        cv::Mat row(1, 20, CV_8UC1);
        for (int x = 0; x < 20; ++x)
            row.at<std::uint8_t>(0, x) = static_cast<std::uint8_t>(10 + c.step * x);
        const std::vector<cv::Point> region = RegionGrow(row, {0, 0}, 9);
        ASSERT_EQ(region.size(), c.size) << c.step;
        EXPECT_EQ(region.front(), cv::Point(0, 0));
    }
    // The seed (4, 0) lies one column past a 4-wide image, and the result is empty.
    EXPECT_TRUE(RegionGrow(cv::Mat::zeros(4, 4, CV_8UC1), {4, 0}, 9).empty());
}

TEST(RegionGrow, KeepsRegionsAboveAThousandPixels)
{
    // A block of exactly 1000 pixels yields no region; adding one pixel below it yields one region
    // of 1001 pixels.
    for (const int pixels : {1000, 1001}) {
        cv::Mat image = cv::Mat::zeros(30, 200, CV_8UC1);
        // A block of 1000 pixels (rows 0 .. 9, columns 0 .. 99), one more pixel below it.
        image(cv::Rect(0, 0, 100, 10)).setTo(100);
        if (pixels == 1001)
            image.at<std::uint8_t>(10, 0) = 100;
        // A separate small region.
        image(cv::Rect(150, 20, 10, 5)).setTo(200);
        cv::Mat coloured;
        testing::internal::CaptureStdout();
        const auto regions = RegionGrow2(image, 9, coloured);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(coloured.type(), CV_8UC3);
        // The small region keeps its gray value 200 in all three channels of the coloured image.
        EXPECT_EQ(coloured.at<cv::Vec3b>(20, 150), cv::Vec3b(200, 200, 200)) << "small regions keep their gray";
        if (pixels == 1000) {
            EXPECT_TRUE(regions.empty());
            continue;
        }
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].size(), 1001u);
        // Every point of the kept region carries the same colour as its corner pixel.
        const cv::Vec3b colour = coloured.at<cv::Vec3b>(0, 0);
        for (const cv::Point& p : regions[0])
            EXPECT_EQ(coloured.at<cv::Vec3b>(p), colour);
    }
}
