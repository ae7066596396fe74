// The two-leg search, the fallback when the three-leg search fails: a pair of leg candidates
// at a plausible distance, nearly square to the camera, of similar width, with a deck board
// above the opening between them in the front projection; the nearest such pair wins.

#include "palletscan/point_set_locator.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "euler.h"
#include "log.h"
#include "mini_projector.h"
#include "render_marks.h"
#include "save_cloud_pcd.h"

namespace {

// Largest turn of the pair away from square to the camera, degrees.
constexpr float kMaxInclineDeg = 15.f;
// Neighbourhood of a leg in the window cloud.
constexpr double kLegRadius = 72.0;
// Largest ratio of the two leg widths.
constexpr float kMaxWidthRatio = 4.f;

}  // namespace

int PointSetLocator::searchTwoLegs(const std::vector<Eigen::Vector4f>& legs, CloudPtr& /*view*/)
{
    qzpl::log(qzpl::kInfo, "开始检测双腿！");
    const int n = static_cast<int>(legs.size());
    if (n < 2) {
        qzpl::log(qzpl::kWarning, "Cannot Locate 2 legs！ only: ", n);
        return -11;
    }
    if (log_level_ != 0)
        std::cout << "  Index\t| Dist\n";
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const float d = legs[j].x() - legs[i].x();
            if (leg_dist_min_ < d && d < leg_dist_max_) {
                pairs.emplace_back(i, j);
                if (log_level_ != 0)
                    std::cout << "  Check <" << i << " " << j << "> " << d << "\n";
            }
        }
    }
    if (log_level_ > 0)
        qzpl::log(qzpl::kInfo, "2 Leg candidate size: ", pairs.size());
    if (pairs.empty()) {
        qzpl::log(qzpl::kWarning, "No leg pairs!");
        return -11;
    }

    float bestDepth = 20000.f;
    bool found = false;
    const MiniProjector& proj = *projector_;
    const float sliceY = static_cast<float>(ground_y_ - cutting_height_);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const Eigen::Vector4f& A = legs[pairs[p].first];
        const Eigen::Vector4f& B = legs[pairs[p].second];
        const float incline = std::atan2(B.z() - A.z(), B.x() - A.x()) * qzpl::kRadToDeg;
        if (log_level_ != 0)
            std::cout << "  incline: " << incline << "\n";
        if (std::fabs(incline) > kMaxInclineDeg) {
            if (log_level_ != 0)
                qzpl::log(qzpl::kWarning, "2 legs incline too much: ", incline);
            continue;
        }

        // The projection marked for this pair, written only to the debug files.
        cv::Mat picture;
        if (log_level_ != 0)
            picture = front_image_.clone();
        if (log_level_ != 0)
            std::cout << "  found 2 good legs!\n";
        Pallet_Pose pose;
        pose.x = (A.x() + B.x()) / 2;
        pose.z = (A.z() + B.z()) / 2;
        pose.leg_num = 2;
        for (int a = 0; a < 3; ++a) {
            pose.legs[0][a] = A[a];
            pose.legs[1][a] = B[a];
        }

        // Each working leg moves to the mean of its front points; its pixel in the projection.
        cv::Point pixel[2];
        for (int m = 0; m < 2; ++m) {
            Eigen::Vector4f leg = m == 0 ? A : B;
            refineLeg(leg, sliceY, kLegRadius);
            const float at[3] = {leg.x(), leg.y(), leg.z()};
            qzpl::addAxesToRender(cloud_, at, 30.f);
            qzpl::addAxesToRender(cloud_, at, -30.f);
            if (log_level_ > 0)
                qzpl::log(qzpl::kInfo, "--- leg width (mm): ", leg.w());
            const int u = static_cast<int>(leg.x() - proj.origin_x) / proj.grid + proj.cols / 2;
            const int v = static_cast<int>(leg.y() - proj.origin_y) / proj.grid + proj.rows / 2;
            pixel[m] = cv::Point(u, v);
            if (picture.empty())
                continue;
            cv::line(picture, {u - 8, v}, {u + 8, v}, cv::Scalar(220, 11, 11), 2, cv::LINE_8);
            cv::line(picture, {u, v - 8}, {u, v + 8}, cv::Scalar(220, 11, 11), 2, cv::LINE_8);
        }

        const float wA = A.w(), wB = B.w();
        float ratio = wA / wB;
        if (ratio < 1.f)
            ratio = wB / wA;
        qzpl::log(qzpl::kInfo, "leg width: ", static_cast<int>(wA), " ", static_cast<int>(wB), " DIFF=[",
                  static_cast<int>(std::fabs(wA - wB)), "]");
        if (std::fabs(wA - wB) > max_legwidth_diff_ || ratio > kMaxWidthRatio) {
            qzpl::log(qzpl::kInfo, "leg diff 2 much!");
            continue;
        }

        // Deck board above the opening: the best row of every second column between the legs
        // at the pair's depth. A sample outside the projection is a miss. The second chance
        // compares the depth one column to the left.
        const int zc = static_cast<int>(pose.z);
        const int colA = pixel[0].x, colB = pixel[1].x, rowA = pixel[0].y;
        const int columns = (colB - colA - 2) / 2 + 1;
        int best = 0;
        if (columns >= 1) {
            for (int r = rowA - 8; r >= rowA - 8 - bar_search_y_ - 2; r -= 2) {
                if (r < 0 || r >= proj.rows)
                    continue;
                const std::uint16_t* depth = proj.depth.ptr<std::uint16_t>(r);
                int count = 0;
                for (int c = colA + 1; c <= colB - 1; c += 2) {
                    if (c < 0 || c >= proj.cols)
                        continue;
                    const bool hit = std::abs(zc - depth[c]) < bar_check_dist_ ||
                                     (c >= 1 && std::abs(zc - depth[c - 1]) < bar_check_dist_);
                    if (!hit)
                        continue;
                    ++count;
                    if (!picture.empty())
                        picture.at<cv::Vec3b>(r, c) = cv::Vec3b(2, 244, 2);
                }
                best = std::max(best, count);
            }
        }
        const int percent = columns >= 1 ? best * 100 / columns : 0;
        if (log_level_ != 0) {
            cv::putText(picture, "z= " + std::to_string(zc), {50, 32}, cv::FONT_HERSHEY_SIMPLEX, 0.8,
                        cv::Scalar(0, 0, 255), 1, cv::LINE_8);
            cv::putText(picture, std::to_string(percent), {12, 32}, cv::FONT_HERSHEY_SIMPLEX, 0.6,
                        cv::Scalar(0, 220, 55), 1, cv::LINE_8);
            cv::imwrite("show2_" + std::to_string(p + 10) + ".png", picture);
        }
        if (percent < bar_percent_)
            continue;
        qzpl::log(qzpl::kInfo, "Min bar percent2: ", percent);
        pose.yaw = std::atan((B.z() - A.z()) / (B.x() - A.x())) * qzpl::kRadToDeg;
        if (std::fabs(pose.z) < std::fabs(bestDepth)) {
            qzpl::log(qzpl::kInfo, "current z: ", pose.z);
            bestDepth = pose.z;
            pose_ = pose;
            found = true;
        }
    }
    if (log_level_ > 0)
        qzpl::saveCloudPcd("filtered2.pcd", *cloud_);
    if (!found) {
        qzpl::log(qzpl::kWarning, "Find [2] legs but no bars!");
        return -15;
    }
    return 0;
}
