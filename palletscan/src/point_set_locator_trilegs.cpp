// The three-leg search: a left, middle and right leg of one pallet face among the leg
// candidates, each triple confirmed against the window cloud and the front projection (refined
// legs, similar outer widths, a crossbar above both pockets); the confirmed triple whose middle
// leg is nearest to x = 0 wins.

#include "palletscan/point_set_locator.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "brevane/line3d.h"
#include "elapsed_ms.h"
#include "leg_geometry.h"
#include "log.h"
#include "mini_projector.h"
#include "render_marks.h"
#include "save_cloud_pcd.h"

namespace {

// Shortest 3-D distance between neighbouring legs of a triple, mm.
constexpr float kMinLegSpacing = 100.f;
// Largest bend between the two leg-to-leg segments, degrees.
constexpr float kMaxTriLegBendDeg = 6.6f;
// Smallest bar cloud and band that give a crossbar height.
constexpr std::size_t kMinBarPoints = 20;
// Smallest half band that gives a roll.
constexpr std::size_t kMinHalfBandPoints = 10;

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

// Builds a radius-search query from the leg's x, y and z only; the leg's w component is not
// carried over.
pcl::PointXYZRGB queryPoint(const Eigen::Vector4f& leg)
{
    pcl::PointXYZRGB p;
    p.x = leg.x();
    p.y = leg.y();
    p.z = leg.z();
    return p;
}

void addAxes(const std::shared_ptr<Cloud>& cloud, float x, float y, float z, float length)
{
    const float at[3] = {x, y, z};
    qzpl::addAxesToRender(cloud, at, length);
}

void addSegment(std::shared_ptr<Cloud>& cloud, const Eigen::Vector3f& from, const Eigen::Vector3f& to,
                std::array<int, 3> rgb, float step)
{
    const float a[3] = {from.x(), from.y(), from.z()};
    const float b[3] = {to.x(), to.y(), to.z()};
    qzpl::addSegmentToRender(cloud, a, b, rgb.data(), step);
}

}  // namespace

// Returns -2 with fewer than three candidates, -3 when no triple passes the spacing tests, -5 when
// triples exist but none is confirmed, and 0 after storing the winning pose in pose_. kd_thread is
// joined on every one of these paths, and always before kdtree_ is searched.
int PointSetLocator::searchTriLegs(const std::vector<Eigen::Vector4f>& legs, CloudPtr& view, std::thread& kd_thread)
{
    const int n = static_cast<int>(legs.size());
    if (n < 3) {
        joinTreeThread(kd_thread);
        return -2;
    }
    // The three checkpoints are only reported together in the timing line at the end.
    checkpoint2_ms_ = static_cast<int>(qzpl::elapsedMs(start_time_));
    // Under logging, one copy of the view per tested triple is collected here, each shifted a
    // further 100 along y so the copies stack side by side in check.pcd.
    auto check = std::make_shared<Cloud>();
    float renderOffset = 0.f;
    if (log_level_ != 0)
        std::cout << "  leg size: " << n << "\n  Index\t| Hole 1 | Hole 2 | Angle | Delta L\n";

    // Stage 2: candidate triples, at most one per first leg. No tree needed yet.
    std::vector<std::array<int, 3>> triples;
    const auto position = [&](int i) { return Eigen::Vector3f(legs[i].head<3>()); };
    // At most one triple is kept per first leg: the first j, and within it the first k, that gives
    // a good triple. kept then stops the j loop and the break stops the k loop.
    for (int i = 0; i < n - 2; ++i) {
        bool kept = false;
        // j stops at n - 2 so that at least one k remains after it.
        for (int j = i + 1; j < n - 1 && !kept; ++j) {
            // The gap is truncated to whole millimetres, e.g. 612.7 becomes 612, and it is the
            // later leg's x minus the earlier one's.
            const int d1 = static_cast<int>(legs[j].x() - legs[i].x());
            // This pre-check accepts gaps equal to min_hole_ or max_hole_. The later good test is
            // strict, so such a gap reaches the logging but is never kept.
            if (d1 < min_hole_ || d1 > max_hole_) {
                if (log_level_ > 0)
                    std::cout << " <" << i << " " << j << " -> " << d1 << " NG\n";
                continue;
            }
            for (int k = j + 1; k < n; ++k) {
                const int d2 = static_cast<int>(legs[k].x() - legs[j].x());
                if (d2 < min_hole_ || d2 > max_hole_) {
                    std::cout << " <" << i << " " << j << " " << k << "> " << d1 << ", " << d2 << " NG\n";
                    continue;
                }
                // With gaps of 600 and 640, deltaL is 40, and it must stay below max_hole_diff_.
                const int deltaL = std::abs(d2 - d1);
                const Eigen::Vector3f pi = position(i), pj = position(j), pk = position(k);
                // The spacing is measured in 3-D, so legs close in x but far apart in depth still
                // pass. A triple that is too tight is dropped without logging or rendering.
                if ((pj - pi).norm() < kMinLegSpacing || (pk - pj).norm() < kMinLegSpacing)
                    continue;
                // The bend between the first-to-middle and middle-to-last directions, tested as an
                // absolute value against 6.6 degrees.
                const float angle = qzpl::bendDeg(qzpl::unitOrRaw(pj - pi), qzpl::unitOrRaw(pk - pj));
                const bool good = min_hole_ < d1 && d1 < max_hole_ && min_hole_ < d2 && d2 < max_hole_ &&
                                  std::fabs(angle) < kMaxTriLegBendDeg && deltaL < max_hole_diff_;
                if (log_level_ != 0) {
                    std::cout << " <" << i << " " << j << " " << k << "> " << d1 << ", " << d2 << ", "
                              << static_cast<int>(angle) << ", " << deltaL << " | " << good << "; "
                              << (deltaL < max_hole_diff_) << "\n";
                    // A full copy of the view is made for every tested triple, but only when
                    // logging is on.
                    auto copy = std::make_shared<Cloud>(*view);
                    if (good) {
                        for (const Eigen::Vector3f& p : {pi, pj, pk})
                            addAxes(copy, p.x(), p.y(), p.z(), 28.f);
                        addSegment(copy, pi, pj, {55, 220, 0}, 5.f);
                        addSegment(copy, pj, pk, {55, 200, 0}, 5.f);
                    } else {
                        addSegment(copy, pi, pj, {255, 220, 0}, 5.f);
                        addSegment(copy, pj, pk, {255, 200, 0}, 5.f);
                    }
                    // The stacking offset goes on y, so each triple's render sits 100 below or
                    // above the previous one.
                    for (pcl::PointXYZRGB& p : copy->points)
                        p.y += renderOffset;
                    *check += *copy;
                    renderOffset += 100.f;
                }
                if (good) {
                    triples.push_back({i, j, k});
                    kept = true;
                    break;
                }
            }
        }
    }
    if (log_level_ != 0)
        qzpl::saveCloudPcd("check.pcd", *check);

    // Stage 3: nothing to verify.
    if (triples.empty()) {
        if (log_level_ != 0) {
            qzpl::saveCloudPcd("seg_.pcd", *view);
            qzpl::saveCloudPcd("filtered.pcd", *cloud_);
        }
        qzpl::log(qzpl::kWarning, "[No Candidata] Cannot found 3 good legs");
        joinTreeThread(kd_thread);
        return -3;
    }

    // Stage 4: verify every triple against the tree and the projection.
    if (log_level_ != 0)
        std::cout << "  possible legs: " << triples.size() << "\n";
    checkpoint3_ms_ = static_cast<int>(qzpl::elapsedMs(start_time_));
    // The tree thread is joined only now, after the tree-free candidate stage. This must come
    // before the radiusSearch on kdtree_ below.
    joinTreeThread(kd_thread);

    // Starting at -2000 means only a confirmed triple whose middle leg has |x| below 2000 can win.
    // After that, each later one must lie strictly nearer to x = 0.
    float best = -2000.f;
    bool found = false;
    // The neighbourhood scales with scan_step_, e.g. a scan_step_ of 1 gives 40 * 1.8 = 72.
    const double legRadius = static_cast<float>(40 * scan_step_) * 1.8f;
    // s is the y of the slice: ground_y_ minus cutting_height_. It is reused as the leg height for
    // refinement, as the y of every crossbar test point, and as the fallback crossbar height.
    const float s = static_cast<float>(ground_y_ - cutting_height_);
    const MiniProjector& proj = *projector_;
    pcl::Indices neighbours;
    std::vector<float> distances;

    for (std::size_t t = 0; t < triples.size(); ++t) {
        // The legs are copied, so refinement changes only this triple's copies and never the
        // candidate list shared with other triples.
        Eigen::Vector4f L[3] = {legs[triples[t][0]], legs[triples[t][1]], legs[triples[t][2]]};
        // The line passes through the middle leg and runs along the direction from the left leg to
        // the right leg, before refinement. The crossbar test measures distances to this line.
        const brevane::Line3D legLine(L[1].head<3>(), qzpl::unitOrRaw(L[2].head<3>() - L[0].head<3>()));
        if (log_level_ > 0)
            addSegment(cloud_, Eigen::Vector3f(L[0].x(), L[0].y() + t, L[0].z()),
                       Eigen::Vector3f(L[2].x(), L[2].y() + t, L[2].z()), {12, 12, 222}, 3.f);
        // The projection marked for this triple, written only to the debug files.
        cv::Mat img;
        if (log_level_ != 0)
            img = front_image_.clone();
        if (log_level_ != 0)
            std::cout << "  found 3 good legs!\n";

        // pose.x and pose.z first take the middle leg's unrefined position; both are reassigned
        // after the loop.
        Pallet_Pose pose;
        pose.x = L[1].x();
        pose.z = L[1].z();

        cv::Point imagePoints[3];
        for (int m = 0; m < 3; ++m) {
            const Eigen::Vector4f q = L[m];  // the candidate, whose pixel is marked below
            // The pose records each leg after refineLeg, while the pixel below uses q's unrefined
            // x and y with the leg's width after the call. The returned count is only printed.
            const std::size_t near = refineLeg(L[m], s, legRadius);
            if (log_level_ > 0)
                std::cout << m << " " << near << "\n";
            pose.legs[m][0] = L[m].x();
            pose.legs[m][1] = L[m].y();
            pose.legs[m][2] = L[m].z();
            if (log_level_ != 0) {
                addAxes(cloud_, L[m].x(), L[m].y(), L[m].z(), 10.f);
                addAxes(cloud_, L[m].x(), L[m].y(), L[m].z(), -10.f);
            }
            // The inner edges of the outer legs and the middle of the middle leg, in the
            // projection's pixels.
            const float edge = m == 0 ? q.x() + L[m].w() * 0.5f : m == 2 ? q.x() - L[m].w() * 0.5f : q.x();
            // The integer cast comes before the division, so the division truncates toward zero.
            // For example, edge -540 with origin_x 0, grid 5 and cols 320 gives -108 + 160 = 52.
            const int u = static_cast<int>(edge - proj.origin_x) / proj.grid + proj.cols / 2;
            // Rows grow with y here: a point 50 above origin_y in y, with grid 5 and rows 240,
            // lands at row 120 + 10 = 130.
            const int v = proj.rows / 2 - static_cast<int>(proj.origin_y - q.y()) / proj.grid;
            imagePoints[m] = cv::Point(u, v);
            if (img.empty())
                continue;
            cv::line(img, {u - 8, v}, {u + 8, v}, cv::Scalar(0, 220, 55), 1, cv::LINE_8);
            cv::line(img, {u, v - 8}, {u, v + 8}, cv::Scalar(0, 220, 55), 1, cv::LINE_8);
            cv::line(img, {u - 4, v - 8}, {u + 4, v - 8}, cv::Scalar(220, 11, 11), 1, cv::LINE_8);
            cv::line(img, {u, v - 12}, {u, v - 4}, cv::Scalar(220, 11, 11), 1, cv::LINE_8);
        }
        pose.x = L[1].x();
        pose.z = L[1].z();
        // Row 3 of pose.legs holds the three leg widths in order, not a fourth leg.
        for (int m = 0; m < 3; ++m)
            pose.legs[3][m] = L[m].w();
        if (log_level_ > 0)
            qzpl::log(qzpl::kWarning, " >> x, z: ", pose.x, ", ", pose.z);

        // Outer legs of one pallet have similar widths.
        const float w0 = L[0].w(), w1 = L[1].w(), w2 = L[2].w();
        // rate is always the larger width over the smaller, e.g. widths 120 and 40 give rate 3 and
        // diff 80. A positive w0 with a zero w2 makes rate infinite, so the triple is rejected.
        const float diff = std::fabs(w0 - w2);
        float rate = w0 / w2;
        if (rate < 1.f)
            rate = 1.f / rate;
        qzpl::log(qzpl::kInfo, "  leg width: ", static_cast<int>(w0), " ", static_cast<int>(w1), " ",
                  static_cast<int>(w2), " DIFF=", static_cast<int>(diff), "; rate: ", rate);
        if (diff > 11 * max_legwidth_diff_ || rate > 4.05f) {
            qzpl::log(qzpl::kWarning, "Leg differ too much! skip.");
            continue;
        }

        // Crossbar scan above both pockets, every second column of the projection.
        if (log_level_ > 0)
            std::cout << "current leg z: " << pose.z << "\n";
        // Each pocket is scanned from 8 rows above the left leg's row upward (toward smaller rows)
        // for bar_search_y_ + 1 rows.
        const int r0 = imagePoints[0].y - 8;
        int percent[2] = {0, 0};
        // g = 0 is the pocket between the left and middle legs; g = 1 is the pocket between the
        // middle and right legs.
        for (int g = 0; g < 2; ++g) {
            const int uFrom = imagePoints[g].x, uTo = imagePoints[g + 1].x;
            // The number of columns sampled from uFrom + 1 to uTo - 1 in steps of two. For uFrom
            // 52 and uTo 100 this is (100 - 52 - 2) / 2 + 1 = 24, i.e. columns 53 to 99.
            const int columns = (uTo - uFrom - 2) / 2 + 1;
            int hits = 0;
            for (int c = uFrom + 1; c <= uTo - 1; c += 2) {
                // Cells outside the projection count as misses.
                if (c < 1 || c >= proj.cols)
                    continue;
                for (int r = r0; r >= r0 - bar_search_y_; --r) {
                    if (r < 0 || r >= proj.rows)
                        continue;
                    const cv::Vec3f* row = proj.points.ptr<cv::Vec3f>(r);
                    const cv::Vec3f& here = row[c];
                    const cv::Vec3f& left = row[c - 1];
                    // Only cells where this column or the one to its left has a depth (channel 2)
                    // above 500 are tested.
                    if (!(here[2] > 500.f || left[2] > 500.f))
                        continue;
                    // Both cells are tested with their y replaced by the slice height s, so only x
                    // and depth decide their distance to the leg line.
                    const float d = legLine.distance(Eigen::Vector3f(here[0], s, here[2]));
                    const float dLeft = legLine.distance(Eigen::Vector3f(left[0], s, left[2]));
                    if (log_level_ > 0 && d < bar_check_dist_) {
                        const Eigen::Vector3f own(here[0], here[1], here[2]);
                        addSegment(cloud_, legLine.projectOnto(own), own,
                                   {2, static_cast<int>((255 - 10 * t) % 256), 2}, 17.f);
                    }
                    // A column scores at most once: at the first row, scanning upward, where
                    // either cell lies within bar_check_dist_ of the line.
                    if (d < bar_check_dist_ || dLeft < bar_check_dist_) {
                        ++hits;
                        if (!img.empty())
                            img.at<cv::Vec3b>(r, c) = cv::Vec3b(2, 244, 2);
                        break;
                    }
                    if (!img.empty() && proj.depth.at<std::uint16_t>(r, c) > min_z_)
                        img.at<cv::Vec3b>(r, c) = cv::Vec3b(2, 2, 244);
                }
            }
            // Integer percentage, e.g. 18 hits over 24 columns gives 75.
            percent[g] = columns > 0 ? hits * 100 / columns : 0;
        }
        if (log_level_ != 0) {
            qzpl::log(qzpl::kInfo, "bar percent: ", percent[0], ", ", percent[1]);
            cv::putText(img, std::to_string(percent[0]) + ", " + std::to_string(percent[1]), {12, 32},
                        cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(0, 220, 55), 1, cv::LINE_8);
            cv::imwrite("show2_" + std::to_string(t) + ".png", img);
        }
        // Both pockets must reach bar_percent_. One open pocket rejects the triple, even before
        // any crossbar points are gathered.
        if (percent[0] < bar_percent_ || percent[1] < bar_percent_)
            continue;
        qzpl::log(qzpl::kDebug, "Min bar percent3:", percent[0], ", ", percent[1]);

        // The yaw comes from the refined outer legs' x and z. For example, a depth rise of 50 over
        // 1200 in x gives about 2.4 degrees.
        pose.yaw = std::atan((pose.legs[2][2] - pose.legs[0][2]) / (pose.legs[2][0] - pose.legs[0][0])) *
                   qzpl::kRadToDeg;
        // This height stands whenever too few crossbar points are found below.
        pose.height = s - 50;

        // Crossbar points between the legs, above the slice, near the middle leg's depth.
        auto bar = std::make_shared<Cloud>();
        // The radius is the left-to-middle spacing minus 120. If it is zero or less, no search
        // runs, neighbours stays empty and the height keeps its fallback.
        const double barRadius = (L[1].x() - L[0].x()) - 120;
        neighbours.clear();
        if (barRadius > 0)
            kdtree_->radiusSearch(queryPoint(L[1]), barRadius, neighbours, distances, 0);
        for (const auto index : neighbours) {
            pcl::PointXYZRGB& p = (*cloud_)[static_cast<std::size_t>(index)];
            // The 120 margin in x leaves out the middle leg's own points. The depth window of 32
            // keeps the search to the pallet face, and the chosen points are recoloured in cloud_
            // itself.
            if (std::fabs(L[1].x() - p.x) >= 120 && p.y <= s - 20 && std::fabs(p.z - L[1].z()) <= 32) {
                p.r = 255;
                p.g = 126;
                p.b = 6;
                bar->push_back(p);
            }
        }
        // With 20 points or fewer, the height stays at s - 50 and roll is not set.
        if (bar->size() <= kMinBarPoints) {
            qzpl::log(qzpl::kWarning, "2 few bar clouds! only ", bar->size());
        } else {
            float yMax = -std::numeric_limits<float>::infinity();
            for (const pcl::PointXYZRGB& p : bar->points)
                yMax = std::max(yMax, p.y);
            auto band = std::make_shared<Cloud>();
            // The band keeps the bar points within 50.1 of the largest y, so the height is taken
            // from that edge of the bar only.
            for (const pcl::PointXYZRGB& p : bar->points)
                if (p.y > yMax - 50.1)
                    band->push_back(p);
            if (band->size() <= kMinBarPoints) {
                qzpl::log(qzpl::kWarning, "2 few bar clouds! only ", band->size());
            } else {
                Eigen::Vector3f lo = band->points[0].getVector3fMap(), hi = lo;
                for (const pcl::PointXYZRGB& p : band->points) {
                    lo = lo.cwiseMin(p.getVector3fMap());
                    hi = hi.cwiseMax(p.getVector3fMap());
                }
                // The height is the middle of the band's bounding box, not the mean of its points.
                const Eigen::Vector3f centre = (lo + hi) / 2;
                pose.height = centre.y();
                if (log_level_ != 0)
                    addAxes(cloud_, centre.x(), centre.y(), centre.z(), 40.f);
                // The band is split at the middle leg's x, and each half's mean is summed in
                // double.
                Eigen::Vector3d sumLeft = Eigen::Vector3d::Zero(), sumRight = Eigen::Vector3d::Zero();
                std::size_t nLeft = 0, nRight = 0;
                for (const pcl::PointXYZRGB& p : band->points) {
                    if (p.x < L[1].x()) {
                        sumLeft += p.getVector3fMap().cast<double>();
                        ++nLeft;
                    } else {
                        sumRight += p.getVector3fMap().cast<double>();
                        ++nRight;
                    }
                }
                // Roll is set only when each half has at least 10 points; otherwise the pose keeps
                // its default roll.
                if (nLeft >= kMinHalfBandPoints && nRight >= kMinHalfBandPoints) {
                    const Eigen::Vector3f cL = (sumLeft / static_cast<double>(nLeft)).cast<float>();
                    const Eigen::Vector3f cR = (sumRight / static_cast<double>(nRight)).cast<float>();
                    addAxes(cloud_, cL.x(), cL.y(), cL.z(), 10.1f);
                    addAxes(cloud_, cR.x(), cR.y(), cR.z(), 10.1f);
                    // Roll is the slope in degrees from the left half's mean to the right half's
                    // mean, taken from their y and x.
                    pose.roll = std::atan2(cR.y() - cL.y(), cR.x() - cL.x()) * qzpl::kRadToDeg;
                    if (log_level_ != 0)
                        qzpl::log(qzpl::kDebug, "Self-rotation angle (roll): ", pose.roll);
                }
                if (log_level_ != 0)
                    qzpl::saveCloudPcd("bars.pcd", *band);
            }
        }

        // Ties keep the earlier triple, since the comparison is strict.
        if (std::fabs(pose.x) < std::fabs(best)) {
            found = true;
            best = pose.x;
            pose_ = pose;
        }
    }

    // Stage 5.
    if (log_level_ > 0)
        qzpl::saveCloudPcd("filtered.pcd", Cloud(*cloud_));
    qzpl::log(qzpl::kInfo, "  Time(ms): ", checkpoint1_ms_, ", ", checkpoint2_ms_, ", ", checkpoint3_ms_,
              ". Total:", qzpl::elapsedMs(start_time_));
    // Reached either when every triple failed the width or crossbar tests, or when each confirmed
    // one lay at |x| of 2000 or more.
    if (!found) {
        qzpl::log(qzpl::kWarning, "Find [3] legs but no bars!");
        return -5;
    }
    return 0;
}
