// Whole detections through the flat interface on synthetic frames: the pose of a three-leg
// pallet in the vehicle frame, every status a run can end with, and many runs in a row.

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "palletscan/qzpl_api.h"
#include "scene_generator.h"
#include "test_support.h"
#include "tree_thread_hook.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;

namespace {

// A locator handle with {"ground_y":500} (the generator's ground), destroyed at scope end.
class Locator {
public:
    explicit Locator(const char* parameters = R"({"ground_y":500})") : handle_(QZPL_CreateLocator())
    {
        QZPL_SetParameters(parameters, nullptr, handle_);
    }
    ~Locator() { QZPL_DestroyLocator(&handle_); }
    Locator(const Locator&) = delete;
    Locator& operator=(const Locator&) = delete;

    int32_t locate(const cv::Mat& xyz, QzPalletPose& pose)
    {
        QZPL_SetInputCloud(xyz.empty() ? nullptr : xyz.ptr<float>(), xyz.cols, xyz.rows, handle_);
        return QZPL_LocatePallet(&pose, handle_);
    }
    QzplHandle get() const { return handle_; }

private:
    QzplHandle handle_;
};

std::unique_ptr<QzPalletPose> newPose()
{
    return std::make_unique<QzPalletPose>();
}

// Expected pose of the middle leg's front centre in the vehicle frame (no installation
// translation): x = -z, y = x, yaw as the scene turns the pallet.
struct Truth {
    float x, y, yaw;
};

Truth truthOf(const qzpl_test::Scene& scene)
{
    const Eigen::Vector3f front = scene.toWorld(scene.pivot);
    return {-front.z(), front.x(), scene.yaw_deg};
}

qzpl_test::Scene moved(qzpl_test::Scene scene, float dx, float dz, float yaw)
{
    scene.shift = Eigen::Vector3f(dx, 0.f, dz);
    scene.yaw_deg = yaw;
    return scene;
}

class LocatePallet : public ::testing::Test {
protected:
    qzpl_test::InScratchDir dir_;
};

}  // namespace

TEST_F(LocatePallet, ThreeLegsWithDeckGiveThePose)
{
    struct Case {
        const char* name;
        qzpl_test::Scene scene;
    };
    const Case cases[] = {
        {"straight ahead", qzpl_test::threeLegScene(true)},
        {"100 mm to the side, 300 mm nearer", moved(qzpl_test::threeLegScene(true), 100.f, -300.f, 0.f)},
        {"turned by 5 degrees", moved(qzpl_test::threeLegScene(true), 0.f, 0.f, 5.f)},
        {"turned by -4 degrees and moved", moved(qzpl_test::threeLegScene(true), -80.f, 200.f, -4.f)},
    };
    for (const Case& c : cases) {
        Locator locator;
        auto pose = newPose();
        qzpl_test::clearLog();
        const cv::Mat xyz = qzpl_test::renderXyz(c.scene);
        ASSERT_EQ(locator.locate(xyz, *pose), 0) << c.name << "\n" << logDump();
        const Truth truth = truthOf(c.scene);
        EXPECT_EQ(pose->status, 0) << c.name;
        EXPECT_EQ(pose->leg_num, 3) << c.name;
        EXPECT_NEAR(pose->x, truth.x, 15.f) << c.name;
        EXPECT_NEAR(pose->y, truth.y, 15.f) << c.name;
        EXPECT_NEAR(pose->yaw, truth.yaw, 1.5f) << c.name;
        EXPECT_NEAR(pose->leg_span, 700, 20) << c.name;
        EXPECT_EQ(pose->image_width, 256) << c.name;
        EXPECT_EQ(pose->image_height, 32) << c.name;
        EXPECT_EQ(pose->image_channels, 3) << c.name;

        QzPalletImage image{};
        EXPECT_EQ(QZPL_GetResult2D(&image, locator.get()), 0);
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, 480);
        ASSERT_NE(image.data, nullptr);
    }
}

// Pixels without a measurement as NaN, the way some cameras give them: the pose is the one of
// the same frame with those pixels at 0, and close to the one of the whole frame.
TEST_F(LocatePallet, NaNPixelsInTheWindowGiveThePoseOfTheFrameWithoutThem)
{
    const qzpl_test::Scene scene = moved(qzpl_test::threeLegScene(true), 40.f, -100.f, 3.f);
    const cv::Mat whole = qzpl_test::renderXyz(scene);
    cv::Mat withNaN = whole.clone(), withZero = whole.clone();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int dropped = 0;
    for (int v = whole.rows / 2; v < whole.rows; ++v)
        for (int u = 0; u < whole.cols; ++u)
            if ((u + 3 * v) % 7 == 0 && whole.at<cv::Vec3f>(v, u)[2] > 0.f) {
                withNaN.at<cv::Vec3f>(v, u) = cv::Vec3f(nan, nan, nan);
                withZero.at<cv::Vec3f>(v, u) = cv::Vec3f(0.f, 0.f, 0.f);
                ++dropped;
            }
    ASSERT_GT(dropped, 1000);

    QzPalletPose poses[3]{};
    const cv::Mat* frames[3] = {&whole, &withNaN, &withZero};
    for (int f = 0; f < 3; ++f) {
        Locator locator;
        ASSERT_EQ(locator.locate(*frames[f], poses[f]), 0) << f << "\n" << logDump();
        ASSERT_EQ(poses[f].status, 0) << f;
    }
    EXPECT_EQ(poses[1].leg_num, poses[2].leg_num);
    EXPECT_EQ(poses[1].x, poses[2].x);
    EXPECT_EQ(poses[1].y, poses[2].y);
    EXPECT_EQ(poses[1].yaw, poses[2].yaw);
    EXPECT_EQ(poses[1].leg_span, poses[2].leg_span);
    EXPECT_EQ(poses[1].leg_num, poses[0].leg_num);
    EXPECT_NEAR(poses[1].x, poses[0].x, 5.f);
    EXPECT_NEAR(poses[1].y, poses[0].y, 5.f);
    EXPECT_NEAR(poses[1].yaw, poses[0].yaw, 0.5f);
}

TEST_F(LocatePallet, FailureStatuses)
{
    struct Case {
        const char* name;
        const char* parameters;
        cv::Mat xyz;
        int32_t status;
        int level;
        const char* logged;
    };
    const cv::Mat none;
    const Case cases[] = {
        {"no deck", R"({"ground_y":500})", qzpl_test::renderXyz(qzpl_test::threeLegScene(false)), -5,
         qzpl::kWarning, "Find [3] legs but no bars!"},
        {"two legs", R"({"ground_y":500})", qzpl_test::renderXyz(qzpl_test::twoLegScene(true)), -2, -1, nullptr},
        {"empty frame", R"({"ground_y":500})", none, -1, qzpl::kInfo, "Invalid input xyz PALLET_ERROR_NODATA!"},
        {"ground line too high", R"({"ground_y":-301})", qzpl_test::renderXyz(qzpl_test::threeLegScene(true)), -4,
         qzpl::kWarning, "Cannot locate the ground! ground_y = -301"},
        {"too close", R"({"ground_y":500})", qzpl_test::renderXyz(moved(qzpl_test::threeLegScene(true), 0.f, -810.f, 0.f)),
         -20, qzpl::kDebug, "Pallet too close! "},
    };
    for (const Case& c : cases) {
        Locator locator(c.parameters);
        auto pose = newPose();
        pose->x = 123.f;  // kept on failure
        std::memset(pose->image_data, 7, sizeof pose->image_data);
        qzpl_test::clearLog();
        EXPECT_EQ(locator.locate(c.xyz, *pose), c.status) << c.name << "\n" << logDump();
        EXPECT_EQ(pose->status, c.status) << c.name;
        EXPECT_EQ(pose->x, 123.f) << c.name;
        EXPECT_EQ(pose->image_width, 0) << c.name;
        EXPECT_EQ(pose->image_data[0], 0) << c.name;
        if (c.logged) {
            EXPECT_EQ(countLogged(c.level, c.logged), 1) << c.name << "\n" << logDump();
        }
    }
}

// A pallet rejected as too close is still shown as found: the vehicle pose is logged and the
// local image carries the "OK [...]" text rather than "Failed: err=".
TEST_F(LocatePallet, TooCloseStillShowsThePose)
{
    Locator locator;
    auto pose = newPose();
    const cv::Mat xyz = qzpl_test::renderXyz(moved(qzpl_test::threeLegScene(true), 0.f, -810.f, 0.f));
    qzpl_test::clearLog();
    ASSERT_EQ(locator.locate(xyz, *pose), -20) << logDump();
    EXPECT_EQ(countLogged(qzpl::kDebug, "To robot: "), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kDebug, "Not Found! RET="), 0) << logDump();
}

// A search-tree thread that cannot start ends the run with an error status, not the process;
// the next frame is located as usual.
TEST_F(LocatePallet, WorkerThatCannotStartIsAnErrorResult)
{
    Locator locator;
    auto pose = newPose();
    const cv::Mat xyz = qzpl_test::renderXyz(qzpl_test::threeLegScene(true));
    qzpl::setTreeThreadHook([] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    qzpl_test::clearLog();
    const int32_t status = locator.locate(xyz, *pose);
    qzpl::setTreeThreadHook(nullptr);
    EXPECT_EQ(status, -1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kError, "detect failed: "), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "final total run: (ms) "), 1) << logDump();
    EXPECT_EQ(locator.locate(xyz, *pose), 0) << logDump();
}

// 200 detections, found and not found, on two threads with a locator each: the outcome of a
// frame never depends on what ran before or beside it, and every run counts one frame.
TEST_F(LocatePallet, TwoHundredRuns)
{
    struct Frame {
        cv::Mat xyz;
        int32_t status;
    };
    const std::vector<Frame> frames = {
        {qzpl_test::renderXyz(qzpl_test::threeLegScene(true)), 0},
        {qzpl_test::renderXyz(qzpl_test::threeLegScene(false)), -5},
        {qzpl_test::renderXyz(moved(qzpl_test::threeLegScene(true), 60.f, 100.f, 3.f)), 0},
        {qzpl_test::renderXyz(qzpl_test::twoLegScene(true)), -2},
    };
    constexpr int kThreads = 2, kRunsPerThread = 100;
    std::atomic<int> wrong{0};
    const unsigned int before = PalletLocator::total_idx_;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Locator locator;
            auto pose = newPose();
            for (int i = 0; i < kRunsPerThread; ++i) {
                const Frame& frame = frames[static_cast<std::size_t>(i + t) % frames.size()];
                if (locator.locate(frame.xyz, *pose) != frame.status)
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(PalletLocator::total_idx_ - before, unsigned(kThreads * (kRunsPerThread + 1)));
}
