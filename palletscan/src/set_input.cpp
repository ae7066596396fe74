/*
 * Turns the caller's XYZ frame into the locator's working inputs. The frame is fitted to the
 * working size W×H and deep-copied into xyz_trans_. It is then turned for the mounting and rotated
 * point by point with the matrix from getRotateMatrix. Each point's distance colour is painted
 * into result_2d_, or a projected front view replaces that image in hole mode. Buffers from the
 * last frame are reused through the spare images.
 */
#include "palletscan/pallet_locator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <pcl/common/transforms.h>

#include "color_projector.h"
#include "elapsed_ms.h"
#include "log.h"
#include "reused_image.h"

namespace {

// Frame sizes (columns x rows) that are scaled down to the working size.
const cv::Size kResizable[] = {{1280, 960}, {1280, 1080}, {1920, 1080}, {960, 540}};

bool isIdentity(const Eigen::Matrix3f& r)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float e = r(i, j);
            // The diagonal tolerance is 1e-5 scaled by |e| when |e| is below 1; off-diagonal
            // elements must be within 1e-5 of zero.
            if (i == j ? std::fabs(e - 1.f) > 1e-5f * std::min(1.f, std::fabs(e)) : std::fabs(e) > 1e-5f)
                return false;
        }
    return true;
}

// Distance colour of a valid point: blue grows and green falls with z, 10 mm per step.
cv::Vec3b distanceColour(float z)
{
    // z = 1000 gives blue 100 and green 155. Any z from 2550 gives blue 255 and green 0. A z below
    // 10 gives 0 for both.
    const int g = static_cast<int>(std::min(z / 10.f, 255.f));
    const int green = g == 0 ? 0 : 255 - g;
    return cv::Vec3b(static_cast<uchar>(g), static_cast<uchar>(green), 2);
}

}  // namespace

void PalletLocator::setInput(const cv::Mat& input)
{
    start_time_ = std::chrono::steady_clock::now();
    if (log_level_ != 0)
        qzpl::log(qzpl::kInfo, "raw xyz input: [", input.cols, " x ", input.rows, "]");
    xyz_.release();
    if (input.empty()) {
        if (log_level_ >= 1)
            std::printf("Input xyz is empty! return.\n");
        return;
    }
    if (input.type() != CV_32FC3) {
        qzpl::log(qzpl::kWarning, "Invalid raw_xyz type: ", input.type(), "; need: ", CV_32FC3);
        return;
    }

    const int W = width_, H = height_;
    const cv::Size size = input.size();
    if (size == cv::Size(W, H)) {
        // Shares the caller's buffer; the deep copy into xyz_trans_ below keeps the turn and the
        // rotation from writing into it.
        xyz_ = input;  // the caller's pixels, not copied
    } else if (std::find(std::begin(kResizable), std::end(kResizable), size) != std::end(kResizable)) {
        cv::resize(input, xyz_, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
    } else if (size.width <= W && size.height <= H) {
        xyz_ = cv::Mat::zeros(H, W, CV_32FC3);
        // Smaller frames are centred in zero padding; for example, with W = 640 and an input 600
        // wide, the copy starts at column 20.
        input.copyTo(xyz_(cv::Rect((W - size.width) / 2, (H - size.height) / 2, size.width, size.height)));
    } else {
        qzpl::log(qzpl::kCritical, "Invalid input image size: [", size.width, " x ", size.height, "]");
        return;
    }

    const Eigen::Matrix3f R = getRotateMatrix();
    // A deep copy; the buffer of the last frame is written again when nothing else holds it.
    qzpl::copyIntoOwn(xyz_, xyz_trans_, &spare_xyz_trans_);

    // The mounting turn; a quarter turn keeps the middle square of the turned scene, centred.
    if (orientation_ == 2) {
        cv::flip(xyz_trans_, xyz_trans_, -1);
    } else if (orientation_ == 1 || orientation_ == 3) {
        const int rows = xyz_trans_.rows;
        // For a 640×480 frame d = 80. Turned rows 80 to 559 are copied into columns 80 to 559, and
        // the side columns stay zero. A frame taller than it is wide gives a negative d and stays
        // all zero.
        const int d = (xyz_trans_.cols - rows) / 2;
        cv::Mat turned;
        cv::rotate(xyz_trans_, turned, orientation_ == 1 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
        xyz_trans_.setTo(cv::Scalar::all(0));
        if (d >= 0)
            turned(cv::Rect(0, d, rows, rows)).copyTo(xyz_trans_(cv::Rect(d, 0, rows, rows)));
    }

    const bool identity = isIdentity(R);
    qzpl::prepareImage(result_2d_, xyz_trans_.rows, xyz_trans_.cols, CV_8UC3, &spare_result_2d_);
    result_2d_.setTo(cv::Scalar(10, 10, 10));

    // Each index touches only its own pixel of xyz_trans_ and result_2d_.
    cv::Vec3f* points = xyz_trans_.ptr<cv::Vec3f>(0);
    cv::Vec3b* pixels = result_2d_.ptr<cv::Vec3b>(0);
    cv::parallel_for_(cv::Range(0, static_cast<int>(xyz_trans_.total())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            cv::Vec3f& p = points[i];
            // Only points with z above 0.5 are rotated and coloured; the rest, NaN included, keep
            // the grey background.
            if (!identity && p[2] > 0.5f) {
                const Eigen::Vector3f q = R * Eigen::Vector3f(p[0], p[1], p[2]);
                p = cv::Vec3f(q.x(), q.y(), q.z());
            }
            if (p[2] > 0.5f)
                pixels[i] = distanceColour(p[2]);
        }
    });

    if (locate_hole_ != 0) {
        // Front view of the unturned frame: the search window above the ground in colour.
        auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
        const double windowTop = static_cast<double>(ground_y_) - search_height_;
        // The view is built from xyz_, before the turn and rotation, skipping the two border rows
        // and columns. Its points are kept only when z lies within [min_z_, max_z_], which also
        // drops NaN.
        for (int r = 2; r < xyz_.rows; ++r) {
            const cv::Vec3f* row = xyz_.ptr<cv::Vec3f>(r);
            for (int c = 2; c < xyz_.cols - 2; ++c) {
                const cv::Vec3f& v = row[c];
                if (!(v[2] >= min_z_ && v[2] <= max_z_))
                    continue;
                const int g = static_cast<int>(std::min(v[2] / 10.f, 255.f));
                pcl::PointXYZRGB p;
                p.x = v[0];
                p.y = v[1];
                p.z = v[2];
                p.r = p.g = p.b = static_cast<uint8_t>(g);
                p.a = 255;
                // Inside the window, from windowTop down to the ground and between min_x_ and
                // max_x_, the grey is replaced by the distance colour.
                if (windowTop < v[1] && v[1] < ground_y_ && min_x_ < v[0] && v[0] < max_x_) {
                    const cv::Vec3b colour = distanceColour(v[2]);
                    p.b = colour[0];
                    p.g = colour[1];
                    p.r = colour[2];
                }
                cloud->push_back(p);
            }
        }
        cloud->width = static_cast<std::uint32_t>(cloud->size());
        cloud->height = 1;
        if (!identity) {
            Eigen::Affine3f rotation = Eigen::Affine3f::Identity();
            rotation.linear() = R;
            // With all fields copied, the colours survive the rotation.
            pcl::transformPointCloud(*cloud, *cloud, rotation, true);
        }
        const float centre[3] = {0.f, static_cast<float>(ground_y_ - search_height_ * 0.5), 1000.f};
        const qzpl::ColorProjector projector(cloud, centre, 640, 480, 1, 5);
        // The projection canvas replaces the distance image.
        qzpl::copyIntoOwn(projector.canvas, result_2d_, &spare_result_2d_);
    }

    result_local_.setTo(cv::Scalar(32, 32, 32));
    if (log_level_ > 0) {
        const double ms = qzpl::elapsedMs(start_time_);
        qzpl::log(qzpl::kInfo, "setInput. passed: ", ms, " @", 599);
    }
    if (log_level_ != 0) {
        if (identity) {
            qzpl::log(qzpl::kInfo, "Matrix Identity !");
        } else {
            std::ostringstream text;
            text << "Matrix NOT Identity! " << R;
            qzpl::logLine(qzpl::kInfo, text.str());
        }
    }
}
