/*
 * Tests the two-leg search (two_leg 1) in two ways: through the flat locate interface on rendered
 * scenes, and directly on hand-made candidates. The TwoLegs fixture first detects a scene with
 * legs at x -400 and 400 and a deck, then resets the pose before each search. The cases cover -11
 * for too few candidates or no pair in the spacing range, -15 for a width mismatch or no deck
 * bars, and 0 with the pose taken from the accepted pair. The last test edits the projector's
 * depth map to exercise the deck test's second chance on the left-neighbour columns.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mini_projector.h"
#include "point_set_locator_access.h"
#include "qzpl_locate.h"
#include "scene_generator.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;
using A = PointSetLocatorAccess;

namespace {

Eigen::Vector4f twoLeg(float x, float w = 100.f, float z = 2000.f)
{
    // A candidate packs x, a fixed y of 445, z, and the width in w, which defaults to 100.
    return Eigen::Vector4f(x, 445.f, z, w);
}

qzpl_test::Scene legsAt(std::vector<float> xs, bool deck = true)
{
    qzpl_test::PalletShape shape;
    shape.leg_centres_x = std::move(xs);
    shape.deck = deck;
    // The scene has a leg at each given centre, with the deck unless deck is false.
    return qzpl_test::palletScene(shape);
}

// two_leg 1 selects the two-leg search. ground_y 500 is the same as in the three-leg tests.
constexpr const char* kTwoLeg = R"({"ground_y":500,"two_leg":1})";

// The two-leg search on hand-made candidates, over the cloud, tree and projection of a
// detection of two legs at x = -400 and 400 with the deck.
class TwoLegs : public ::testing::Test {
protected:
    void SetUp() override
    {
        locator_.updatePara(kTwoLeg);
        locator_.setInput(qzpl_test::renderXyz(legsAt({-400.f, 400.f})));
        ASSERT_EQ(A::detect(locator_), 0) << logDump();
        qzpl_test::clearLog();
    }

    int search(const std::vector<Eigen::Vector4f>& legs)
    {
        A::pose(locator_) = PalletLocator::Pallet_Pose();
        auto view = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
        return A::searchTwoLegs(locator_, legs, view);
    }

    PointSetLocator locator_;
};

}  // namespace

TEST(TwoLegsLocate, ThroughTheFlatInterface)
{
    qzpl_test::InScratchDir dir;
    qzpl_test::clearLog();
    auto pose = qzpl_test::locateOnce(kTwoLeg, qzpl_test::renderXyz(legsAt({-400.f, 400.f})));
    ASSERT_EQ(pose->status, 0) << logDump();
    EXPECT_EQ(pose->leg_num, 2);
    // leg_span is about 800, the distance between legs at -400 and 400.
    EXPECT_NEAR(pose->leg_span, 800, 20);
    EXPECT_NEAR(pose->x, -2000.f, 15.f);
    EXPECT_NEAR(pose->y, 0.f, 15.f);
    EXPECT_NEAR(pose->yaw, 0.f, 1.5f);

    struct Case {
        const char* name;
        qzpl_test::Scene scene;
        int status;
        const char* warning;
    };
    const Case failures[] = {
        {"a single leg", legsAt({0.f}), -11, "Cannot Locate 2 legs！ only: 1"},
        {"two legs without the deck", legsAt({-400.f, 400.f}, false), -15, "Find [2] legs but no bars!"},
        {"two legs 450 apart", legsAt({-225.f, 225.f}), -11, "No leg pairs!"},
    };
    for (const Case& c : failures) {
        qzpl_test::clearLog();
        pose = qzpl_test::locateOnce(kTwoLeg, qzpl_test::renderXyz(c.scene));
        EXPECT_EQ(pose->status, c.status) << c.name << "\n" << logDump();
        // The check uses GE because the warning may be logged more than once in a full locate.
        EXPECT_GE(countLogged(qzpl::kWarning, c.warning), 1) << c.name << "\n" << logDump();
    }
}

TEST_F(TwoLegs, CandidatePairs)
{
    // The second leg sits 800·tan(16°) ≈ 229 deeper, so the pair is turned by 16°.
    const float inclined = 2000.f + 800.f * std::tan(16.f * static_cast<float>(M_PI) / 180.f);
    struct Case {
        const char* name;
        std::vector<Eigen::Vector4f> legs;
        int status;
        int level;
        const char* logged;
    };
    const Case cases[] = {
        {"no candidate", {}, -11, qzpl::kWarning, "Cannot Locate 2 legs！ only: 0"},
        {"one candidate", {twoLeg(0)}, -11, qzpl::kWarning, "Cannot Locate 2 legs！ only: 1"},
        {"exactly leg_dist_min apart", {twoLeg(-250), twoLeg(250)}, -11, qzpl::kWarning, "No leg pairs!"},
        {"exactly leg_dist_max apart", {twoLeg(-800), twoLeg(800)}, -11, qzpl::kWarning, "No leg pairs!"},
        {"widths 50 and 200", {twoLeg(-400, 50), twoLeg(400, 200)}, -15, qzpl::kInfo, "leg diff 2 much!"},
        {"turned by 16 degrees", {twoLeg(-400), twoLeg(400, 100, inclined)}, -15, qzpl::kWarning,
         "Find [2] legs but no bars!"},
        {"the scene's legs", {twoLeg(-400), twoLeg(400)}, 0, qzpl::kInfo, "current z: "},
    };
    for (const Case& c : cases) {
        qzpl_test::clearLog();
        EXPECT_EQ(search(c.legs), c.status) << c.name << "\n" << logDump();
        EXPECT_EQ(countLogged(c.level, c.logged), 1) << c.name << "\n" << logDump();
        // Every case, including the empty one, logs the start line exactly once.
        EXPECT_EQ(countLogged(qzpl::kInfo, "开始检测双腿！"), 1) << c.name;
    }
    // The turned pair never reached the width test.
    qzpl_test::clearLog();
    search({twoLeg(-400), twoLeg(400, 100, inclined)});
    EXPECT_EQ(countLogged(qzpl::kInfo, "leg width: "), 0) << logDump();

    // Widths 50 and 201 fail on the ratio whatever the difference allowed.
    locator_.updatePara(R"({"max_legwidth_diff":1000})");
    qzpl_test::clearLog();
    EXPECT_EQ(search({twoLeg(-400, 50), twoLeg(400, 201)}), -15);
    EXPECT_EQ(countLogged(qzpl::kInfo, "leg diff 2 much!"), 1) << logDump();
    EXPECT_EQ(search({twoLeg(-400, 50), twoLeg(400, 200)}), 0) << logDump();
}

TEST_F(TwoLegs, AcceptedPairGivesTheCandidatesPose)
{
    // The stray candidate at -150 with width 60 does not stop the pair at -401 and 399 from being
    // accepted.
    ASSERT_EQ(search({twoLeg(-401, 98), twoLeg(-150, 60), twoLeg(399, 102)}), 0) << logDump();
    const PalletLocator::Pallet_Pose pose = A::pose(locator_);
    EXPECT_EQ(pose.leg_num, 2);
    // x is the middle of the pair, (-401 + 399) / 2 = -1.
    EXPECT_FLOAT_EQ(pose.x, -1.f);
    EXPECT_FLOAT_EQ(pose.z, 2000.f);
    EXPECT_EQ(pose.height, 0.f);
    EXPECT_EQ(pose.roll, 0.f);
    // Rows 0 and 1 of pose.legs hold the pair's positions. Rows 2 and 3 stay zero in the two-leg
    // pose.
    EXPECT_FLOAT_EQ(pose.legs[0][0], -401.f);
    EXPECT_FLOAT_EQ(pose.legs[1][0], 399.f);
    for (int m = 2; m < 4; ++m)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(pose.legs[m][k], 0.f) << m << " " << k;
}

// The second chance of the deck test compares the 16-bit depth one column to the left. Legs
// behind the pallet (nothing of the scene at their depth) stay unrefined at columns 176 and 336;
// a deck row that only the left neighbours of the sampled columns show is found.
TEST_F(TwoLegs, DeckSeenOnlyInTheLeftNeighbourColumns)
{
    const std::vector<Eigen::Vector4f> far{twoLeg(-400, 100, 2600), twoLeg(400, 100, 2600)};
    // At depth 2600 nothing of the rendered scene shows, so the deck test finds no bars.
    EXPECT_EQ(search(far), -15) << logDump();
    cv::Mat& depth = A::projector(locator_)->depth;
    // This writes 2600 into row 61 at every second column from 176 to 334, so only the left
    // neighbours of the sampled columns show the deck.
    for (int c = 176; c < 336; c += 2)
        depth.at<std::uint16_t>(61, c) = 2600;
    EXPECT_EQ(search(far), 0) << logDump();
    // The second chance sees the deck row in all of its samples.
    EXPECT_EQ(countLogged(qzpl::kInfo, "Min bar percent2: 100"), 1) << logDump();
}
