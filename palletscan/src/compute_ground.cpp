/*
 * Estimates the ground height in the transformed xyz image from a histogram of y over a box in
 * front of the vehicle and stores it in ground_y_. It also builds a debug cloud of sampled points
 * plus a grid at the found height.
 */
#include "palletscan/pallet_locator.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>

#include "elapsed_ms.h"
#include "save_cloud_pcd.h"

namespace {
constexpr int kBins = 100;          // 10 mm each, y from 0 to 999
constexpr int kMinInliers = 1000;
}  // namespace

// The ground is the most populated pair of neighbouring 10 mm height bins of the lower half of
// the frame, in front of the vehicle.
void PalletLocator::computeGround()
{
    const auto start = std::chrono::steady_clock::now();
    int histogram[kBins + 1] = {};  // the extra bin stays 0: the neighbour of the last bin
    int n = 0;
    pcl::PointCloud<pcl::PointXYZRGB> cloud;

    for (int r = xyz_trans_.rows / 2; r < xyz_trans_.rows; ++r) {
        const cv::Vec3f* row = xyz_trans_.ptr<cv::Vec3f>(r);
        for (int c = 2; c < xyz_trans_.cols - 2; ++c) {
            const cv::Vec3f& p = row[c];
            // Only points within 800 mm sideways and 500 to 3300 mm ahead are counted.
            if (-800.f < p[0] && p[0] < 800.f && 500.f < p[2] && p[2] < 3300.f) {
                // y = 994 rounds to bin 99 and is kept; y = 996 rounds to 100 and is dropped, as
                // are negative heights.
                const float b = std::round(p[1] / 10.f);
                if (b >= 0.f && b <= kBins - 1) {
                    ++histogram[static_cast<int>(b)];
                    ++n;
                }
            }
            if (r % 2 == 0 && c % 2 == 0 && p[2] > 0.1f) {
                pcl::PointXYZRGB q(std::uint8_t{100}, std::uint8_t{200}, std::uint8_t{20});
                q.x = p[0];
                q.y = p[1];
                q.z = p[2];
                cloud.push_back(q);
            }
        }
    }
    if (log_level_ > 0)
        std::cout << "Total inliers: " << n << std::endl;
    // With too few points, ground_y_ keeps its previous value.
    if (n < kMinInliers) {
        if (log_level_ >= 1) {
            std::cout << "Too Few inliers!" << std::endl;
            qzpl::saveCloudPcd("ground_cloud0.pcd", cloud);
        }
        return;
    }

    int best = 0;
    // Bins below 10 (y under 95 mm) are never chosen, and a bin holding under 2 percent of the
    // points (integer percent) cannot start a pair; on a tie the lower bin is kept.
    for (int b = 10; b < kBins; ++b) {
        if (histogram[b] * 100 / n < 2)
            continue;
        const int s = histogram[b] + histogram[b + 1];
        if (s > best) {
            best = s;
            // Bins b and b+1 cover y from 10b - 5 to 10b + 15, so the upper edge of the pair is
            // stored: b = 80 gives 815.
            ground_y_ = 10 * b + 15;
        }
    }

    for (float x = -800.f; x < 800.1f; x += 60.f)
        for (float z = 500.f; z < 3300.1f; z += 60.f) {
            pcl::PointXYZRGB q(200, 200, static_cast<uint8_t>(static_cast<int>(z / 10.f) & 0xff));
            q.x = x;
            q.y = static_cast<float>(ground_y_);
            q.z = z;
            cloud.push_back(q);
        }

    if (log_level_ >= 1) {
        qzpl::saveCloudPcd("ground_cloud.pcd", cloud);
        const double ms = qzpl::elapsedMs(start);
        std::cout << "ground percent: " << best * 100 / n << ". y: " << ground_y_ << ". Time: " << ms << std::endl;
    }
}
