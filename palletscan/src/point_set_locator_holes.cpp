// The pocket search: surfaces of similar depth in the front projection are grown into regions,
// a band just above the ground closes the fork pockets from below, the closed pockets are
// found as contours and paired, and the three blocks around the accepted pair are measured in
// 3-D to give the pose.

#include "palletscan/point_set_locator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "elapsed_ms.h"
#include "euler.h"
#include "log.h"
#include "mini_projector.h"
#include "palletscan/region_grow.h"
#include "render_marks.h"
#include "save_cloud_pcd.h"

namespace {

// Depth step (cm, the front image's unit) that still joins a region.
constexpr int kRegionThreshold = 9;
constexpr std::uint8_t kRegionValue = 239;
constexpr std::uint8_t kBandValue = 153;
constexpr int kBandRows = 4;
// Shortest contour kept, points; pocket heights accepted, pixels.
constexpr std::size_t kMinContourPoints = 40;
constexpr int kMinPocketRows = 11;
constexpr int kMaxPocketRows = 59;
// Largest difference of centre rows (and of heights) of a level pocket pair, pixels.
constexpr int kLevelRows = 6;
// Leg points lie this far above the ground at least, mm.
constexpr float kAboveGround = 10.f;

cv::Point centreOf(const cv::Rect& r)
{
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// Nearly level pockets left to right, otherwise the lower one first.
bool comesBefore(const cv::Rect& a, const cv::Rect& b)
{
    const cv::Point ca = centreOf(a), cb = centreOf(b);
    if (std::abs(ca.y - cb.y) <= kLevelRows)
        return ca.x < cb.x;
    return ca.y > cb.y;
}

// Straight insertion: the order is not transitive across chains of nearly level pockets, so
// the result depends on the procedure, which is kept fixed.
void sortPockets(std::vector<cv::Rect>& pockets)
{
    for (std::size_t i = 1; i < pockets.size(); ++i) {
        const cv::Rect value = pockets[i];
        std::size_t at = i;
        if (comesBefore(value, pockets[0])) {
            for (; at > 0; --at)
                pockets[at] = pockets[at - 1];
        } else {
            for (; comesBefore(value, pockets[at - 1]); --at)
                pockets[at] = pockets[at - 1];
        }
        pockets[at] = value;
    }
}

// The centre of the leg points in a region of the point image: the mean of the points nearer
// than maxSpread to the mean of all points of the region that lie beyond minZ and above the
// ground. False when no point qualifies.
bool legCentre(const cv::Mat& points, const cv::Rect& region, float minZ, float belowY, float maxSpread,
               Eigen::Vector3f& centre)
{
    std::vector<Eigen::Vector3f> gathered;
    for (int r = std::max(region.y, 0); r <= std::min(region.y + region.height, points.rows - 1); ++r) {
        const cv::Vec3f* row = points.ptr<cv::Vec3f>(r);
        for (int c = std::max(region.x, 0); c <= std::min(region.x + region.width, points.cols - 1); ++c) {
            const cv::Vec3f& p = row[c];
            if (p[2] > minZ && p[1] < belowY)
                gathered.emplace_back(p[0], p[1], p[2]);
        }
    }
    if (gathered.empty())
        return false;
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3f& p : gathered)
        sum += p.cast<double>();
    const Eigen::Vector3f mean = (sum / static_cast<double>(gathered.size())).cast<float>();
    sum.setZero();
    std::size_t kept = 0;
    for (const Eigen::Vector3f& p : gathered) {
        if ((p - mean).norm() < maxSpread) {
            sum += p.cast<double>();
            ++kept;
        }
    }
    if (kept == 0)
        return false;
    centre = (sum / static_cast<double>(kept)).cast<float>();
    return true;
}

}  // namespace

int PointSetLocator::searchByHole(std::thread& kd_thread)
{
    checkpoint1_ms_ = static_cast<int>(qzpl::elapsedMs(start_time_));
    const MiniProjector& proj = *projector_;
    // The channels are equal: the first is the gray image.
    cv::Mat gray;
    cv::extractChannel(front_image_, gray, 0);
    if (log_level_ > 0)
        cv::imwrite("gray_0.jpg", gray);

    const int groundRow = proj.rows / 2 - static_cast<int>(-(ground_y_ - proj.origin_y)) / proj.grid;

    cv::Mat coloured;
    const std::vector<std::vector<cv::Point>> regions = RegionGrow2(gray, kRegionThreshold, coloured);
    if (log_level_ > 0 && !coloured.empty())
        cv::imwrite("result_im.jpg", coloured);

    // Region mask, each region pixel widened by one to its four neighbours.
    gray.setTo(0);
    const cv::Rect inside(0, 0, gray.cols, gray.rows);
    static const cv::Point kPlus[5] = {{0, 0}, {0, 1}, {0, -1}, {-1, 0}, {1, 0}};
    for (const std::vector<cv::Point>& region : regions)
        for (const cv::Point& p : region)
            for (const cv::Point& d : kPlus)
                if (inside.contains(p + d))
                    gray.at<std::uint8_t>(p + d) = kRegionValue;
    // The band above the ground joins the faces around each pocket from below.
    for (int r = groundRow - kBandRows; r < groundRow; ++r) {
        if (r < 0 || r >= gray.rows)
            continue;
        std::uint8_t* row = gray.ptr<std::uint8_t>(r);
        for (int c = 2; c <= gray.cols - 3; ++c)
            row[c] = kBandValue;
    }
    if (log_level_ > 0)
        cv::imwrite("gray_1.jpg", gray);

    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(gray, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    checkpoint2_ms_ = static_cast<int>(qzpl::elapsedMs(start_time_));
    qzpl::log(qzpl::kInfo, "total contours: ", contours.size());

    std::size_t inliers = 0;
    for (const std::vector<cv::Point>& contour : contours)
        inliers += contour.size() >= kMinContourPoints;
    qzpl::log(qzpl::kInfo, "total inliers: ", inliers);
    std::vector<cv::Rect> pockets;
    for (const std::vector<cv::Point>& contour : contours) {
        if (contour.size() < kMinContourPoints)
            continue;
        const cv::Rect rect = cv::boundingRect(contour);
        qzpl::log(qzpl::kInfo, "rect: ", rect);
        const int widthMm = rect.width * proj.grid;
        if (min_hole_ < widthMm && widthMm < max_hole_ && rect.height >= kMinPocketRows &&
            rect.height <= kMaxPocketRows)
            pockets.push_back(rect);
    }
    sortPockets(pockets);
    for (std::size_t i = 0; i < pockets.size(); ++i) {
        const cv::Rect& r = pockets[i];
        const int heightMm = r.height * grid_mm_;
        cv::rectangle(front_image_, r, cv::Scalar(0, 220, 55), heightMm >= 50 && heightMm <= 200 ? 2 : 1,
                      cv::LINE_8);
        cv::putText(front_image_, std::to_string(i), {r.x + 10, r.y + 12}, cv::FONT_HERSHEY_SIMPLEX, 0.5,
                    cv::Scalar(0, 0, 255), 1);
    }

    joinTreeThread(kd_thread);
    const cv::Mat& points = proj.points;

    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i + 1 < pockets.size(); ++i) {
        for (std::size_t j = i + 1; j < pockets.size(); ++j) {
            const int hi = pockets[i].height, hj = pockets[j].height;
            const int ci = centreOf(pockets[i]).y, cj = centreOf(pockets[j]).y;
            if (log_level_ > 0)
                std::cout << "--Check <" << i << " " << j << " > height: " << hi << " - " << hj << ", y: " << ci
                          << " " << cj << "\n";
            if (std::abs(hi - hj) <= kLevelRows && std::abs(ci - cj) <= kLevelRows)
                pairs.emplace_back(i, j);
            else if (log_level_ > 0)
                std::cout << "  Invalid by h1-h2, y1-y2\n";
        }
    }

    for (const auto& [ia, ib] : pairs) {
        const cv::Rect& a = pockets[ia];
        const cv::Rect& b = pockets[ib];
        const int gap = b.x - (a.x + a.width);
        const int legWidth = std::abs(gap) * proj.grid;
        const int holeDiff = std::abs(a.width - b.width) * proj.grid;
        qzpl::log(qzpl::kInfo, "hole pair: ", ia, "-", ib, " -> Holes width: ", a.width, ", ", b.width,
                  ". hole_diff: ", holeDiff, "; LegW: ", legWidth);
        if (legWidth < min_leg_ || legWidth > max_leg_ || holeDiff >= max_hole_diff_)
            continue;

        // The blocks left of, between and right of the pockets; the outer ones kept 2 pixels
        // off the pockets.
        const int meanHeight = (a.height + b.height) / 2;
        const cv::Rect blocks[3] = {{a.x - gap - 2, a.y, gap, meanHeight},
                                    {a.x + a.width, a.y, gap, meanHeight},
                                    {b.x + b.width + 2, b.y, gap, meanHeight}};
        Eigen::Vector3f centres[3];
        bool measured = true;
        for (int m = 0; m < 3 && measured; ++m)
            measured = legCentre(points, blocks[m], static_cast<float>(min_z_),
                                 static_cast<float>(ground_y_) - kAboveGround, static_cast<float>(max_leg_),
                                 centres[m]);
        // A block without a point gives no pose; the next pair may.
        if (!measured) {
            qzpl::log(qzpl::kWarning, "hole pair: ", ia, "-", ib, " has no leg points");
            continue;
        }

        cv::arrowedLine(front_image_, {a.x + a.width, proj.rows / 2 - 10}, {b.x, proj.rows / 2 - 10},
                        cv::Scalar(0, 220, 55), 2, cv::LINE_8, 0, 0.1);
        if (!result_2d_.empty()) {
            // Drawn in the window of the front image's size centred on the result image;
            // whatever falls outside it is clipped.
            const cv::Point o(result_2d_.cols / 2 - proj.cols / 2, result_2d_.rows / 2 - proj.rows / 2);
            const cv::Scalar side(110, 231, 222), red(0, 0, 255);
            cv::rectangle(result_2d_, blocks[1] + o, red, 1);
            cv::rectangle(result_2d_, cv::Rect(a.x - gap, a.y, gap, meanHeight) + o, side, 1);
            cv::rectangle(result_2d_, cv::Rect(b.x + b.width, b.y, gap, meanHeight) + o, side, 1);
            cv::putText(result_2d_, std::to_string(candidates_.size() + 1), cv::Point(a.x + a.width + 4, a.y + 18) + o,
                        cv::FONT_HERSHEY_SIMPLEX, 0.5, red, 1);
            cv::line(result_2d_, cv::Point(a.x - gap, a.y - 2) + o, cv::Point(b.x + b.width + gap, a.y - 2) + o, side,
                     2);
        }

        Pallet_Pose pose;
        pose.x = centres[1].x();
        pose.z = centres[1].z();
        pose.yaw = std::atan((centres[2].z() - centres[0].z()) / (centres[2].x() - centres[0].x())) * qzpl::kRadToDeg;
        pose.height = centres[1].y() - static_cast<float>(ground_y_);
        pose.roll = 0.f;
        pose.leg_num = 3;
        for (int m = 0; m < 3; ++m) {
            for (int k = 0; k < 3; ++k)
                pose.legs[m][k] = centres[m][k];
            if (log_level_ > 0) {
                const float at[3] = {centres[m].x(), centres[m].y(), centres[m].z()};
                qzpl::addAxesToRender(cloud_, at, 30.f);
                qzpl::addAxesToRender(cloud_, at, -30.f);
            }
        }
        candidates_.push_back(pose);
        break;
    }

    qzpl::log(qzpl::kWarning, " ==> Pallet List=", candidates_.size());
    checkpoint3_ms_ = static_cast<int>(qzpl::elapsedMs(start_time_));
    if (log_level_ > 0) {
        qzpl::saveCloudPcd("filtered.pcd", *cloud_);
        cv::imwrite("holes.jpg", front_image_);
    }
    qzpl::log(qzpl::kInfo, "  Time(ms): ", checkpoint1_ms_, ", ", checkpoint2_ms_, ", ", checkpoint3_ms_,
              ". Total:", qzpl::elapsedMs(start_time_));
    if (candidates_.empty())
        return -6;
    pose_ = candidates_.front();
    return 0;
}
