#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "elapsed_ms.h"
#include "euler.h"
#include "log.h"
#include "reused_image.h"
#include "palletscan/point_set_locator.h"
#include "saturating_cast.h"

namespace {

using Clock = std::chrono::steady_clock;

// At most this many extra search lines on either side of the configured ground line.
constexpr int kMaxExtraLines = 9;
// The rate is reported on frame indices that are multiples of this, over at least kMinRateFrames.
constexpr unsigned int kRateEvery = 60;
constexpr unsigned int kMinRateFrames = 10;
// Status of a pallet found nearer than min_z.
constexpr int kTooClose = -20;

constexpr const char* kLocalResultFile = "result_local.jpg";
const cv::Scalar kLocalTextColour(20, 233, 12);
const cv::Scalar kLegMarkColour(0, 0, 255);

// The ground heights to try: the configured one, then pairs below and above it.
std::vector<int> searchLines(int groundY, int cuttingHeight, int scanRange, bool& multiple)
{
    std::vector<int> lines{groundY};
    multiple = scanRange >= cuttingHeight;
    if (multiple)
        for (int i = 1; i <= kMaxExtraLines; ++i) {
            const long long d = static_cast<long long>(i) * cuttingHeight;
            if (d > std::llabs(scanRange))
                break;
            lines.push_back(static_cast<int>(groundY - d));
            lines.push_back(static_cast<int>(groundY + d));
        }
    return lines;
}

void localText(cv::Mat& image, const char* text)
{
    if (!image.empty())
        cv::putText(image, text, {4, 12}, cv::FONT_HERSHEY_SIMPLEX, 0.4, kLocalTextColour, 1, cv::LINE_8);
}

}  // namespace

void PointSetLocator::run()
{
    qzpl::log(qzpl::kInfo, ">>> start to detect. dlevel=", log_level_);
    checkpoint1_ms_ = checkpoint2_ms_ = checkpoint3_ms_ = 0;

    bool multiple = false;
    const int configuredGround = ground_y_;
    const std::vector<int> lines = searchLines(configuredGround, cutting_height_, scan_range_, multiple);
    if (multiple)
        qzpl::log(qzpl::kCritical, "Multi search times: ", lines.size());
    for (const int line : lines) {
        if (line != configuredGround)
            qzpl::log(qzpl::kWarning, "change to new search line: ", line);
        ground_y_ = line;
        // A failure inside (a worker that cannot start, memory) comes back as a status.
        status_ = detect();
        if (status_ == 0)
            break;
    }
    ground_y_ = configuredGround;

    char text[96];
    if (status_ != 0) {
        qzpl::log(qzpl::kDebug, "Not Found! RET=", status_, ". Time: ", qzpl::elapsedMs(start_time_), " IDX: ", total_idx_.load());
        std::snprintf(text, sizeof text, "Failed: err=%d", status_);
        localText(result_local_, text);
    } else {
        qzpl::log(qzpl::kDebug, "Detected. ", status_, "; ", pose_.x, ", ", pose_.z, ", ", pose_.yaw,
                  ". IDX: ", total_idx_.load());
        // Reported as a failure, while the images still show the pose that was found.
        if (static_cast<float>(min_z_) > pose_.z) {
            qzpl::log(qzpl::kDebug, "Pallet too close! ", pose_.z);
            status_ = kTooClose;
        }
        const algo::orientedpoint<float> vehicle = getPoseInForklift();
        qzpl::log(qzpl::kDebug, "To robot: ", vehicle.x, " ", vehicle.y, " ", vehicle.theta, " (deg) ",
                  vehicle.theta * 180 / M_PI, ". DLevel=", log_level_);
        std::snprintf(text, sizeof text, "OK [%.0f, %.0f, %.1f]", vehicle.x, vehicle.y,
                      vehicle.theta * qzpl::kRadToDeg);
        localText(result_local_, text);

        // A small red cross under each leg, 10 mm per pixel from the middle column.
        const int W = result_local_.cols, H = result_local_.rows;
        const int legCount = pose_.leg_num < 0 ? 0 : (pose_.leg_num > 4 ? 4 : pose_.leg_num);
        for (int k = 0; k < legCount && !result_local_.empty(); ++k) {
            const float* leg = pose_.legs[k];
            const int u = qzpl::truncSaturated<int>(static_cast<float>(W / 2) + leg[0] / 10.0);
            if (log_level_ > 0)
                std::cout << "[" << leg[0] << ", " << leg[1] << ", " << leg[2] << "]" << " + " << "[" << u << ", "
                          << H - 6 << "]" << std::endl;
            cv::line(result_local_, {u - 6, H - 6}, {u + 6, H - 6}, kLegMarkColour, 1, cv::LINE_8);
            cv::line(result_local_, {u, H - 12}, {u, H}, kLegMarkColour, 1, cv::LINE_8);
        }
    }

    if (log_level_ > 0 && !result_local_.empty()) {
        try {
            cv::imwrite(kLocalResultFile, result_local_);
        } catch (const cv::Exception& e) {
            qzpl::log(qzpl::kWarning, kLocalResultFile, ": ", e.what());
        }
    }

    generateResultImage();
    saveLog();

    const unsigned int frameIndex = total_idx_.load();
    if (frameIndex % kRateEvery == 0) {
        if (fps_idx_ != 0 && frameIndex - fps_idx_ > kMinRateFrames) {
            const double t = qzpl::elapsedMs(fps_time_);
            const unsigned int n = frameIndex - fps_idx_;
            qzpl::log(qzpl::kDebug, "Delta=", static_cast<int>(n), "; time: ", t, ". FPS: ", n * 1000.0 / t);
        }
        fps_idx_ = frameIndex;
        fps_time_ = Clock::now();
    }
    ++total_idx_;

    last_status_ = status_;
    last_pose_ = pose_;
    // Deep copies, into the buffers of the previous run when nothing else holds them.
    qzpl::copyIntoOwn(xyz_, last_xyz_, &spare_last_xyz_);
    qzpl::copyIntoOwn(result_2d_, last_result_, &spare_last_result_);
    qzpl::log(qzpl::kInfo, "final total run: (ms) ", qzpl::elapsedMs(start_time_), " <<<)");
}
