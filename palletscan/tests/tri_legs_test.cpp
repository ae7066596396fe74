/*
 * Tests the three-leg search of PointSetLocator through PointSetLocatorAccess. The TriLegs fixture
 * detects the generated three-leg scene once with ground_y 500, which leaves the cloud, tree and
 * projection in the locator. Each search then resets the pose and passes hand-made candidates. The
 * cases check the statuses -2, -3, -5 and 0, the warnings logged, and that a failed search writes
 * no pose. A separate test checks that the debug files appear only at log_level 1.
 */
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "point_set_locator_access.h"
#include "scene_generator.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;
using A = PointSetLocatorAccess;

namespace {

Eigen::Vector4f triLeg(float x, float w = 95.f, float z = 2000.f)
{
    // A candidate packs x, a fixed y of 445, z, and the leg width in w. The refined pose keeps
    // this y.
    return Eigen::Vector4f(x, 445.f, z, w);
}

// The three-leg search on hand-made candidates, over the cloud, tree and projection that a
// detection of the standard three-leg scene leaves behind.
class TriLegs : public ::testing::Test {
protected:
    void SetUp() override
    {
        locator_.updatePara(R"({"ground_y":500})");
        locator_.setInput(qzpl_test::renderXyz(qzpl_test::threeLegScene()));
        // Detection must succeed so that the search has the scene's data to check candidates
        // against.
        ASSERT_EQ(A::detect(locator_), 0);
        detected_ = A::pose(locator_);
        // Clearing drops the detection's log lines, so each test counts only the lines from its
        // own searches.
        qzpl_test::clearLog();
    }

    // Runs the search with a tree thread that is still joinable, which it must join.
    int search(const std::vector<Eigen::Vector4f>& legs)
    {
        // The pose is reset so that a failed search shows up as pose.x still being 0.
        A::pose(locator_) = PalletLocator::Pallet_Pose();
        auto view = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
        // An empty-lambda thread stays joinable until it is joined. searchTriLegs must join it on
        // every path, which the next check verifies.
        std::thread thread([] {});
        const int status = A::searchTriLegs(locator_, legs, view, thread);
        EXPECT_FALSE(thread.joinable());
        // Joining here keeps a failed check from destroying a joinable std::thread, which would
        // call std::terminate.
        if (thread.joinable())
            thread.join();
        return status;
    }

    PointSetLocator locator_;
    PalletLocator::Pallet_Pose detected_;
};

}  // namespace

TEST_F(TriLegs, CandidateTriples)
{
    // The third leg sits 350·tan(7°) ≈ 43 deeper than the others, so the segment from the middle
    // leg to the third turns 7° away from the first segment.
    const float bent = 2000.f + 350.f * std::tan(7.f * static_cast<float>(M_PI) / 180.f);
    struct Case {
        const char* name;
        std::vector<Eigen::Vector4f> legs;
        int status;
        const char* warning;
    };
    const Case cases[] = {
        {"no candidate", {}, -2, nullptr},
        {"two candidates", {triLeg(-350), triLeg(0)}, -2, nullptr},
        {"spacing equal to min_hole", {triLeg(-220), triLeg(0), triLeg(220)}, -3, "[No Candidata] Cannot found 3 good legs"},
        {"bend of 7 degrees", {triLeg(-350), triLeg(0), triLeg(350, 95, bent)}, -3, "[No Candidata] Cannot found 3 good legs"},
        {"pocket difference 91", {triLeg(-350), triLeg(0), triLeg(259)}, -3, "[No Candidata] Cannot found 3 good legs"},
        {"outer widths 50 and 210", {triLeg(-350, 50), triLeg(0), triLeg(350, 210)}, -5, "Leg differ too much! skip."},
        {"the scene's legs among strays", {triLeg(-800), triLeg(-350), triLeg(0), triLeg(350)}, 0, nullptr},
    };
    for (const Case& c : cases) {
        qzpl_test::clearLog();
        EXPECT_EQ(search(c.legs), c.status) << c.name << "\n" << logDump();
        if (c.warning) {
            EXPECT_EQ(countLogged(qzpl::kWarning, c.warning), 1) << c.name << "\n" << logDump();
        }
        // Fewer than three candidates end the search with -2 and log nothing at all.
        if (c.status == -2) {
            EXPECT_TRUE(qzpl_test::loggedLines().empty()) << c.name << "\n" << logDump();
        }
        if (c.status == -5) {
            // A width failure logs both the leg-difference warning and the "no bars" warning.
            EXPECT_EQ(countLogged(qzpl::kWarning, "Find [3] legs but no bars!"), 1) << c.name;
        }
        if (c.status != 0) {
            // Every failing status leaves pose.x at 0.
            EXPECT_EQ(A::pose(locator_).x, 0.f) << c.name << ": no pose written";
        }
    }
}

TEST_F(TriLegs, ConfirmedTripleGivesTheRefinedPose)
{
    // The candidates start up to 10 away from the scene's legs at -350, 0 and 350, with widths 90,
    // 100 and 110.
    const std::vector<Eigen::Vector4f> legs{triLeg(-340, 90), triLeg(8, 100), triLeg(345, 110)};
    ASSERT_EQ(search(legs), 0) << logDump();
    const PalletLocator::Pallet_Pose pose = A::pose(locator_);
    // The legs move to the mean of the front points around them; the widths stay.
    EXPECT_NEAR(pose.legs[0][0], -350.f, 6.f);
    EXPECT_NEAR(pose.legs[1][0], 0.f, 6.f);
    EXPECT_NEAR(pose.legs[2][0], 350.f, 6.f);
    for (int m = 0; m < 3; ++m) {
        EXPECT_NEAR(pose.legs[m][2], 2000.f, 3.f) << m;
        EXPECT_EQ(pose.legs[m][1], 445.f) << m;
        // Row 3 of pose.legs holds the three input widths, one per column.
        EXPECT_EQ(pose.legs[3][m], legs[m].w()) << m;
    }
    // The pose takes x and z from the middle leg.
    EXPECT_EQ(pose.x, pose.legs[1][0]);
    EXPECT_EQ(pose.z, pose.legs[1][2]);
    EXPECT_NEAR(pose.yaw, 0.f, 0.5f);
    EXPECT_EQ(pose.leg_num, 3);
    EXPECT_EQ(countLogged(qzpl::kDebug, "Min bar percent3:100, 100"), 1) << logDump();
    // DIFF=20 is the widest width minus the narrowest, 110 − 90.
    EXPECT_EQ(countLogged(qzpl::kInfo, "  leg width: 90 100 110 DIFF=20; rate: "), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "  Time(ms): "), 1);
}

TEST_F(TriLegs, SecondSpacingOutOfRangeIsPrintedAtEveryLogLevel)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(search({triLeg(-350), triLeg(0), triLeg(800)}), -3);
    const std::string out = testing::internal::GetCapturedStdout();
    // A second spacing of 800 is out of range, so the triple is printed as NG even at the default
    // log level.
    EXPECT_NE(out.find(" <0 1 2> 350, 800 NG\n"), std::string::npos) << out;
    // A first spacing out of range is printed only with log_level above 0.
    EXPECT_EQ(out.find(" -> "), std::string::npos) << out;
}

// Debug files only with log_level; the status is the same either way.
TEST(TriLegsDebug, FilesOnlyWithLogLevel)
{
    const char* files[] = {"seg_.pcd", "line_filtered.pcd", "check.pcd", "show2_0.png", "bars.pcd", "filtered.pcd"};
    const cv::Mat frame = qzpl_test::renderXyz(qzpl_test::threeLegScene());
    // The detection is run at log_level 0 and at log_level 1 on the same frame.
    for (const int level : {0, 1}) {
        for (const char* f : files)
            std::filesystem::remove(f);
        PointSetLocator locator;
        locator.updatePara(("{\"ground_y\":500, \"log_level\":" + std::to_string(level) + "}").c_str());
        locator.setInput(frame);
        testing::internal::CaptureStdout();
        const int status = A::detect(locator);
        // The captured output is thrown away. It is captured only to keep the console quiet.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0) << level;
        EXPECT_NEAR(A::pose(locator).x, 0.f, 15.f) << level;
        for (const char* f : files)
            EXPECT_EQ(std::filesystem::exists(f), level == 1) << f << " at log_level " << level;
    }
}
