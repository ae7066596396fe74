#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/io/pcd_io.h>

#include "point_set_locator_access.h"
#include "qzpl_locate.h"
#include "scene_generator.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;
using A = PointSetLocatorAccess;

namespace {

Eigen::Vector4f leg(float x, float z = 2000.f)
{
    return Eigen::Vector4f(x, 445.f, z, 80.f);
}

}  // namespace

// A four-leg pallet through the flat interface: found by the four-leg search, the pose between
// the inner legs, in the vehicle frame (x = -z, y = x).
TEST(QuadLegs, FourLegPalletIsLocated)
{
    qzpl_test::InScratchDir dir;
    struct Case {
        const char* name;
        float dx, dz, yaw;
    };
    const Case cases[] = {{"straight ahead", 0.f, 0.f, 0.f}, {"moved and turned", 90.f, -200.f, 4.f}};
    for (const Case& c : cases) {
        qzpl_test::Scene scene = qzpl_test::fourLegScene(true);
        scene.shift = Eigen::Vector3f(c.dx, 0.f, c.dz);
        scene.yaw_deg = c.yaw;
        qzpl_test::clearLog();
        const auto pose = qzpl_test::locateOnce(R"({"ground_y":500,"quad":1})", qzpl_test::renderXyz(scene));
        ASSERT_EQ(pose->status, 0) << c.name << "\n" << logDump();
        const Eigen::Vector3f front = scene.toWorld(scene.pivot);
        EXPECT_EQ(pose->leg_num, 4) << c.name;
        EXPECT_NEAR(pose->x, -front.z(), 15.f) << c.name;
        EXPECT_NEAR(pose->y, front.x(), 15.f) << c.name;
        EXPECT_NEAR(pose->yaw, c.yaw, 1.5f) << c.name;
        EXPECT_NEAR(pose->leg_span, 900, 20) << c.name;
        // The three-leg search never ran.
        EXPECT_EQ(countLogged(qzpl::kWarning, "Find [3] legs"), 0) << c.name;
    }
}

// With log_level 1 the window cloud written after a four-leg find carries the dotted segment
// from the first to the last leg (102, 102, 222, a point every 3 mm), drawn after the tree thread.
TEST(QuadLegs, DebugCloudHoldsTheLegToLegSegment)
{
    qzpl_test::InScratchDir dir;
    const auto pose = qzpl_test::locateOnce(R"({"ground_y":500,"quad":1,"log_level":1})",
                                            qzpl_test::renderXyz(qzpl_test::fourLegScene(true)));
    ASSERT_EQ(pose->status, 0) << logDump();
    pcl::PointCloud<pcl::PointXYZRGB> cloud;
    ASSERT_EQ(pcl::io::loadPCDFile(dir.path() / "filtered.pcd", cloud), 0);
    std::vector<float> xs;
    for (const pcl::PointXYZRGB& p : cloud)
        if (p.r == 102 && p.g == 102 && p.b == 222)
            xs.push_back(p.x);
    ASSERT_FALSE(xs.empty());
    const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
    // Legs at x = -450 and 450; the segment spans their refined centres.
    EXPECT_NEAR(*hi - *lo, 900.f, 20.f);
    EXPECT_NEAR(static_cast<float>(xs.size()), (*hi - *lo) / 3.f, 2.f);
}

// The search itself on hand-made candidates (it needs no tree, so no detection runs first).
TEST(QuadLegs, CandidateQuadruples)
{
    struct Case {
        const char* name;
        std::vector<Eigen::Vector4f> legs;
        int status;
        float x;  // of the pose when found
    };
    const float bent = 2000.f + 150.f * std::tan(6.7f * static_cast<float>(M_PI) / 180.f);
    const Case cases[] = {
        {"three candidates", {leg(0), leg(150), leg(300)}, -2, 0.f},
        {"openings of 150", {leg(0), leg(150), leg(300), leg(450)}, 0, 225.f},
        {"opening of exactly 120 and of max_hole", {leg(0), leg(120), leg(820), leg(940)}, 0, 470.f},
        {"opening of 119.9", {leg(0), leg(119.9f), leg(300), leg(420)}, -2, 0.f},
        {"outer openings differing by max_hole_diff", {leg(0), leg(200), leg(400), leg(691)}, -2, 0.f},
        {"a bend above 6.6 degrees", {leg(0), leg(150), leg(300), leg(450, bent)}, -2, 0.f},
        {"a stray fifth candidate inside", {leg(0), leg(150), leg(200), leg(300), leg(450)}, 0, 225.f},
        {"two acceptable: the first in walk order", {leg(-300), leg(0), leg(150), leg(300), leg(450)}, 0, 75.f},
    };
    for (const Case& c : cases) {
        PointSetLocator locator;
        locator.updatePara(R"({"ground_y":500})");
        A::pose(locator) = PalletLocator::Pallet_Pose();
        auto view = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
        qzpl_test::clearLog();
        testing::internal::CaptureStdout();
        const int status = A::searchQuadLegs(locator, c.legs, view);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, c.status) << c.name << "\n" << logDump();
        const PalletLocator::Pallet_Pose& pose = A::pose(locator);
        if (c.status != 0) {
            EXPECT_EQ(pose.leg_num, 3) << c.name << ": pose untouched";
            EXPECT_EQ(countLogged(qzpl::kWarning, "[No Candidata] Cannot found 4 good legs"), c.legs.size() < 4 ? 0 : 1)
                << c.name;
            continue;
        }
        EXPECT_FLOAT_EQ(pose.x, c.x) << c.name;
        EXPECT_EQ(pose.leg_num, 4) << c.name;
        EXPECT_EQ(pose.height, 400.f) << c.name;
        EXPECT_EQ(pose.roll, 0.f) << c.name;
        EXPECT_NEAR(pose.yaw, 0.f, 1e-4f) << c.name;
        EXPECT_EQ(countLogged(qzpl::kInfo, "  Time(ms): "), 1) << c.name;
    }
}
