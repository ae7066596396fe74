/*
 * Calibrates a left and a right camera into one shared frame from the point clouds queued by
 * pushLeft and pushRight. run needs at least two clouds per side but fits a marker pose only to
 * the first cloud of each side, through optimateOneSide. It then turns both poses into transforms
 * from camera coordinates into the shared frame. Finally it saves a merged, tinted preview cloud
 * and logs the Euler angles. getLeftPose and getRightPose return identity before run and the final
 * transforms after a successful run.
 */
#include "brevane/double_calibrate.h"

#include <cstdint>
#include <cstdio>

#include <pcl/common/transforms.h>

#include "brevane/axis_markers.h"
#include "brevane/logger.h"
#include "brevane/simple_filters.h"
#include "double_calibrate_text.h"
#include "euler_angles.h"
#include "pcd_save.h"

namespace {

using CloudRgb = pcl::PointCloud<pcl::PointXYZRGB>;

// This leaf size for the preview clouds matches the one the side fitting uses, so both work on the
// same thinned points.
constexpr float kVoxelLeaf = 2.f;
constexpr float kAxisLength = 38.f;
constexpr std::uint8_t kSideTint = 30;  // added to the left's red and the right's green, wrapping

}  // namespace

// planeTurned starts true and is overwritten by each side fitting.
DoubleCalibrate::DoubleCalibrate()
    : leftPose(Eigen::Affine3f::Identity()), rightPose(Eigen::Affine3f::Identity()), planeTurned(true)
{
}

DoubleCalibrate::~DoubleCalibrate() = default;

void DoubleCalibrate::pushLeft(const CloudRgb& cloud)
{
    // The lock is held across the call to the shared-pointer overload, which takes no lock of its
    // own.
    std::lock_guard<std::mutex> lock(pushLock);
    pushLeft(std::make_shared<CloudRgb>(cloud));
}

void DoubleCalibrate::pushLeft(std::shared_ptr<CloudRgb> cloud)
{
    leftClouds.push_back(std::move(cloud));
}

void DoubleCalibrate::pushRight(const CloudRgb& cloud)
{
    std::lock_guard<std::mutex> lock(pushLock);
    pushRight(std::make_shared<CloudRgb>(cloud));
}

void DoubleCalibrate::pushRight(std::shared_ptr<CloudRgb> cloud)
{
    rightClouds.push_back(std::move(cloud));
}

void DoubleCalibrate::setCameraInverse()
{
}

const Eigen::Affine3f& DoubleCalibrate::getLeftPose() const
{
    return leftPose;
}

const Eigen::Affine3f& DoubleCalibrate::getRightPose() const
{
    return rightPose;
}

bool DoubleCalibrate::run(float d)
{
    if (leftClouds.size() < 2 || rightClouds.size() < 2) {
        std::printf("两侧都需要至少两组数据！\n");
        return false;
    }

    // Both sides run before either result is looked at.
    const bool okLeft = optimateOneSide(true, leftPose);
    std::printf("  <<<<<< Left: %d\n", okLeft ? 1 : 0);
    const bool okRight = optimateOneSide(false, rightPose);
    std::printf("  <<<<<< Right: %d\n", okRight ? 1 : 0);
    // Both sides have already run at this point. If one side fails, the other side's pose may
    // already hold its marker frame, because optimateOneSide assigns the pose only on its own
    // success.
    if (!okLeft) {
        std::printf("左侧标定失败!\n");
        return false;
    }
    if (!okRight) {
        std::printf("右侧标定失败!\n");
        return false;
    }
    brevane::BrevaneLogger::log(1, 1, "左右标定成功！生成结果图片");

    const std::shared_ptr<CloudRgb> left = brevane::voxelFilter(leftClouds.front(), kVoxelLeaf);
    const std::shared_ptr<CloudRgb> right = brevane::voxelFilter(rightClouds.front(), kVoxelLeaf);
    for (pcl::PointXYZRGB& p : left->points)
        p.r = static_cast<std::uint8_t>(p.r + kSideTint);
    for (pcl::PointXYZRGB& p : right->points)
        p.g = static_cast<std::uint8_t>(p.g + kSideTint);
    // The axes are drawn in camera coordinates before the transforms below, so they move with the
    // clouds into the shared frame.
    brevane::add_axis(left, leftPose, kAxisLength);
    brevane::add_axis(right, rightPose, kAxisLength);

    // The right marker frame faces the left one: a half turn about its own third axis brings
    // both into one orientation, and the two reference frames lie d apart along the first.
    rightPose.linear() = rightPose.linear() * brevane::detail::eulerToRotation(0.f, 0.f, 3.1415927f);
    // Inverting turns each marker pose, which maps marker coordinates into camera coordinates,
    // into a transform from camera coordinates into the marker frame.
    leftPose = leftPose.inverse();
    rightPose = rightPose.inverse();
    // With d = 400, the left translation's x loses 200 and the right's gains 200.
    leftPose.translation().x() -= d * 0.5f;
    rightPose.translation().x() += d * 0.5f;

    pcl::transformPointCloud(*left, *left, leftPose);
    pcl::transformPointCloud(*right, *right, rightPose);
    CloudRgb merged = *left;
    merged += *right;
    // The merged cloud is written under a fixed name in the working directory.
    brevane::detail::saveCloudPcd("double_camera_coil.pcd", merged);

    // The angles come from the final rotations, after the half turn and the inversion.
    const Eigen::Vector3f leftAngles = brevane::detail::printEulerAngles(leftPose.linear());
    const Eigen::Vector3f rightAngles = brevane::detail::printEulerAngles(rightPose.linear());
    brevane::BrevaneLogger::log(1, 2, brevane::detail::columnText("Left eulers:", leftAngles));
    brevane::BrevaneLogger::log(1, 2, brevane::detail::columnText("Right eulers:", rightAngles));
    return true;
}
