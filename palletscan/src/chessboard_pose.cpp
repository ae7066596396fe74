/*
 * Finds a chessboard in a gray image, takes 3D points from the matching xyz image around its
 * corners and builds the board's pose: translation at the mean of the four outer corners, z along
 * the fitted plane normal and x along the first corner row. Along the way it draws the corners,
 * outer indices, centre crosses and edge lengths onto an annotated copy, and writes debug clouds.
 * detectChessBoard runs detect through guarded, so an exception is logged and returned as
 * QZ_CHESS_BAD_INPUT.
 */
#include "palletscan/chessboard_pose.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <pcl/common/transforms.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/axis_markers.h"
#include "boundary_guard.h"
#include "brevane/plane_fitting.h"
#include "chessboard_corners.h"
#include "draw_cross.h"
#include "log.h"
#include "print_euler_angles.h"
#include "save_cloud_pcd.h"
#include "symmetric_average.h"
#include "xyz_gray_cloud.h"

namespace {

using qzpl::kInfo;
using qzpl::kWarning;

// Sampled points with z at or below this, or with any non-finite coordinate, count as having no
// depth.
constexpr float kMinBoardDepth = 0.1f;
// Window sizes handed to getSymmetricAverage, one for the plane points and a larger one for the
// outer corners.
constexpr int kPlaneWindow = 5;
constexpr int kOuterWindow = 7;
constexpr int kCloudMargin = 2;
constexpr float kAxisLength = 400.f;
// Below this the board axes are (nearly) parallel to the normal and the pose cannot be inverted.
constexpr float kMinDeterminant = 1e-6f;

Eigen::Vector3f toEigen(const cv::Point3f& p)
{
    return {p.x, p.y, p.z};
}

bool hasDepth(const Eigen::Vector3f& p)
{
    return p.allFinite() && p.z() > kMinBoardDepth;
}

// The board cloud with the pose's axes, and the same in the board's own frame. These are
// debug files: failing to write them does not fail the measurement.
void writeBoardClouds(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, const Eigen::Affine3f& pose)
{
    try {
        brevane::add_axis(cloud, pose, kAxisLength);
        qzpl::saveCloudPcd("chess_out.pcd", *cloud);
        pcl::PointCloud<pcl::PointXYZRGB> rotated;
        pcl::transformPointCloud(*cloud, rotated, pose.inverse(Eigen::Affine));
        qzpl::saveCloudPcd("chess_rotated.pcd", rotated);
    } catch (const std::exception& e) {
        qzpl::log(kWarning, "detectChessBoard: board clouds not written: ", e.what());
    }
}

int detect(const cv::Mat& gray, const cv::Mat& xyz, Eigen::Affine3f& pose, cv::Mat& annotated, cv::Size pattern)
{
    if (gray.empty() || gray.type() != CV_8UC1 || pattern.width < 3 || pattern.height < 3) {
        qzpl::log(qzpl::kError, "detectChessBoard: needs an 8-bit one-channel image and a pattern of at least 3 x 3 "
                                "corners, got type ", gray.type(), " and ", pattern);
        return QZ_CHESS_BAD_INPUT;
    }
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
    const bool xyzUsable = qzpl::xyzGrayToCloud(xyz, gray, *cloud, kCloudMargin, kCloudMargin) == 0;
    // The annotated image exists before any later return, so a caller gets the gray picture even
    // when the board is not found or lacks depth.
    cv::cvtColor(gray, annotated, cv::COLOR_GRAY2BGR);
    if (!xyzUsable) {
        qzpl::log(qzpl::kError, "detectChessBoard: the xyz image must be CV_32FC3 of the gray image's size");
        return QZ_CHESS_BAD_INPUT;
    }

    std::vector<cv::Point2f> corners;
    if (!cv::findChessboardCorners(gray, pattern, corners, cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE)) {
        qzpl::log(kWarning, "未找到棋盘格！");
        cv::putText(annotated, "Chess NOT Found", {60, 260}, cv::FONT_HERSHEY_SIMPLEX, 2.0, {0, 0, 255}, 6, cv::LINE_8);
        return QZ_CHESS_NOT_FOUND;
    }
    qzpl::log(kInfo, "找到棋盘格 ", corners.size());
    cv::cornerSubPix(gray, corners, pattern, {-1, -1}, cv::TermCriteria(0, 30, 0.1));
    cv::drawChessboardCorners(annotated, pattern, corners, true);

    std::vector<Eigen::Vector3f> planePoints;
    for (const cv::Point2f& corner : corners) {
        // Every corner with depth feeds the plane fit; corners without it are dropped rather than
        // failing the whole board.
        const Eigen::Vector3f p = toEigen(qzpl::getSymmetricAverage(xyz, corner, kPlaneWindow));
        if (hasDepth(p))
            planePoints.push_back(p);
    }
    const std::array<int, 4> outer = qzpl::outerCorners(pattern);
    std::array<Eigen::Vector3f, 4> q;
    // The outer corners get no depth test here; that waits until after the drawing, so the
    // annotated image still shows them.
    for (int k = 0; k < 4; ++k)
        q[k] = toEigen(qzpl::getSymmetricAverage(xyz, corners[outer[k]], kOuterWindow));

    // The circle radius is a sixth of the spacing of the first two corners: 60 px apart gives 10.
    const int radius = static_cast<int>(cv::norm(corners[0] - corners[1]) / 6.);
    for (int k = 0; k < 4; ++k) {
        const cv::Point at(cvRound(corners[outer[k]].x), cvRound(corners[outer[k]].y));
        cv::circle(annotated, at, radius, {0, 0, 220}, 2, cv::LINE_8);
        cv::putText(annotated, std::to_string(k), at, cv::FONT_HERSHEY_PLAIN, 4.0, {0, 255, 0}, 2);
    }
    const std::array<int, 2> centre = qzpl::centreCorners(pattern);
    const cv::Point2f a = corners[centre[0]];
    const cv::Point2f b = corners[centre[1]];
    const cv::Scalar red(0, 0, 255);
    qzpl::drawCross(annotated, {cvRound(a.x), cvRound(a.y)}, 10, red, 1);
    qzpl::drawCross(annotated, {cvRound(b.x), cvRound(b.y)}, 10, red, 1);
    qzpl::drawCross(annotated, {cvRound((a.x + b.x) / 2.f), cvRound((a.y + b.y) / 2.f)}, 12, red, 2);

    std::array<float, 4> edge;
    for (int i = 0; i < 4; ++i) {
        // Edges 0 and 2 run q0 to q1 and q2 to q3 along the first and last corner rows (printed as
        // H); edges 1 and 3 are the columns (V).
        edge[i] = (q[i] - q[(i + 1) % 4]).norm();
        qzpl::log(kInfo, "Corner ", i, ": ", q[i]);
    }
    char text[96];
    std::snprintf(text, sizeof text, "H:  %.2f, %.2f", edge[0], edge[2]);
    cv::putText(annotated, text, {20, annotated.rows - 64}, cv::FONT_HERSHEY_SIMPLEX, 1.0, {0, 220, 55}, 2, cv::LINE_8);
    std::snprintf(text, sizeof text, "V:  %.2f, %.2f", edge[1], edge[3]);
    cv::putText(annotated, text, {20, annotated.rows - 20}, cv::FONT_HERSHEY_SIMPLEX, 1.0, {0, 220, 55}, 2, cv::LINE_8);

    // Without depth at the outer corners and on the plane the pose would be zero and singular.
    int outerWithoutDepth = 0;
    for (const Eigen::Vector3f& p : q)
        outerWithoutDepth += !hasDepth(p);
    // Three plane points are the fewest that define a plane.
    if (planePoints.size() < 3 || outerWithoutDepth > 0) {
        qzpl::log(kWarning, "Chessboard without depth: plane points ", planePoints.size(), ", outer corners without depth ",
                  outerWithoutDepth);
        return QZ_CHESS_NO_DEPTH;
    }

    const Eigen::Vector3f translation = (q[0] + q[1] + q[2] + q[3]) / 4.f;
    Eigen::Vector3f x = q[1] - q[0];
    // x is flipped to point toward increasing camera x, whichever way the corner finder ordered
    // the row.
    if (x.x() < 0.f)
        x = -x;
    if (x.norm() != 0.f)
        x.normalize();
    Eigen::Vector3f n = brevane::planeFitting(planePoints, false).head<3>();
    // The normal is turned to point away from the camera, toward positive z.
    if (n.z() < 0.f)
        n = -n;
    const Eigen::Vector3f y = n.cross(x);
    Eigen::Matrix3f linear;
    // y is perpendicular to both n and x, so y × n is the part of x lying in the board plane; the
    // columns come out mutually perpendicular even when the measured row is not quite in the
    // plane.
    linear.col(0) = y.cross(n);
    linear.col(1) = y;
    linear.col(2) = n;
    // A row along the normal makes y zero and the determinant vanish; a non-finite normal is
    // caught by allFinite.
    if (!linear.allFinite() || !(std::fabs(linear.determinant()) > kMinDeterminant)) {
        qzpl::log(kWarning, "Chessboard pose is degenerate: the first corner row runs along the board normal");
        return QZ_CHESS_NO_DEPTH;
    }
    pose.linear() = linear;
    pose.translation() = translation;

    const Eigen::Vector3f angles = qzpl::printEulerAngles(linear);
    qzpl::log(kInfo, "转换后欧拉角 rx ry rz = ", angles);

    // The pose is already stored here; a failure to write the clouds is only logged.
    writeBoardClouds(cloud, pose);
    return QZ_CHESS_OK;
}

}  // namespace

int detectChessBoard(cv::Mat gray, cv::Mat xyz, Eigen::Affine3f& pose, cv::Mat& annotated, cv::Size pattern)
{
    return qzpl::guarded("detectChessBoard", static_cast<int>(QZ_CHESS_BAD_INPUT),
                         [&] { return detect(gray, xyz, pose, annotated, pattern); });
}
