/*
 * Holds the locator's installation state, with getters and setters for each part: mount angles in
 * degrees, a quarter-turn orientation, a translation and the ground height. Rotations are rebuilt
 * from the stored angles on each call. The pallet pose is mapped into the forklift frame by
 * swapping axes and adding the translation.
 */
#include "palletscan/pallet_locator.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "api_pose.h"
#include "euler.h"
#include "log.h"
#include "version.h"

namespace {

// Rz(k * 90 degrees), exact.
Eigen::Matrix3f quarterTurn(int k)
{
    // Exact table values avoid the rounding of cos and sin at multiples of 90 degrees; k must be 0
    // to 3.
    static const float kCos[4] = {1.f, 0.f, -1.f, 0.f};
    static const float kSin[4] = {0.f, 1.f, 0.f, -1.f};
    Eigen::Matrix3f t;
    t << kCos[k], -kSin[k], 0.f, kSin[k], kCos[k], 0.f, 0.f, 0.f, 1.f;
    return t;
}

Eigen::Matrix3f installRotation(float x, float y, float z)
{
    return qzpl::eulerToRotation(qzpl::degToRad(x), qzpl::degToRad(y), qzpl::degToRad(z));
}

}  // namespace

int PalletLocator::getAlgResult() const
{
    return status_;
}

int PalletLocator::getGroundY() const
{
    return ground_y_;
}

int PalletLocator::getOrientation() const
{
    return orientation_;
}

Eigen::Vector3f PalletLocator::getEulers() const
{
    return {euler_x_, euler_y_, euler_z_};
}

Eigen::Vector3f PalletLocator::getTranslation()
{
    return {trans_[0], trans_[1], trans_[2]};
}

Eigen::Matrix3f PalletLocator::getInstallRot()
{
    return installRotation(euler_x_, euler_y_, euler_z_);
}

Eigen::Matrix3f PalletLocator::getRotateMatrix() const
{
    const Eigen::Matrix3f install = installRotation(euler_x_, euler_y_, euler_z_);
    // Any other orientation applies no turn.
    if (orientation_ >= 0 && orientation_ <= 3)
        return install * quarterTurn(orientation_);
    return install;
}

Eigen::Affine3f PalletLocator::getHomoMatrix() const
{
    // Only the rotation is set; the translation part stays zero.
    Eigen::Affine3f pose = Eigen::Affine3f::Identity();
    pose.linear() = getRotateMatrix();
    return pose;
}

PalletLocator::Pallet_Pose PalletLocator::getPalletPose() const
{
    return pose_;
}

algo::orientedpoint<float> PalletLocator::getPoseInForklift() const
{
    // Forklift x is the translation's z minus the pallet's z, and forklift y is the pallet's x
    // plus the translation's x; yaw goes from degrees to radians.
    return {trans_[2] - pose_.z, pose_.x + trans_[0], pose_.yaw * 0.017453292f};
}

QzPalletPose PalletLocator::getApiPose() const
{
    QzPalletPose record;
    // The record is zeroed first, so a failed result carries only its status, with every other
    // field at 0.
    std::memset(&record, 0, sizeof record);
    record.status = status_;
    if (status_ != 0)
        return record;
    record.x = trans_[2] - pose_.z;
    record.y = pose_.x + trans_[0];
    record.yaw = pose_.yaw;
    qzpl::fillLegFields(pose_, record);
    record.roll_mdeg = qzpl::truncToInt(pose_.roll * 1000.f);
    return record;
}

cv::Mat PalletLocator::getXyzCopy()
{
    // Both copies are deep; the result getters below return headers that share the member's
    // pixels.
    return xyz_.clone();
}

cv::Mat PalletLocator::getInputCloud()
{
    return xyz_.clone();
}

cv::Mat PalletLocator::getResult2D()
{
    return result_2d_;
}

cv::Mat PalletLocator::getResultLocal()
{
    return result_local_;
}

const char* PalletLocator::getVersion()
{
    return qzpl::kVersion;
}

const char* PalletLocator::getFullVersion()
{
    return qzpl::kFullVersion;
}

void PalletLocator::setDebugLevel(int level)
{
    log_level_ = level;
}

void PalletLocator::setGroundY(int y)
{
    if (y == ground_y_) {
        qzpl::log(qzpl::kDebug, "Ground Y remain the same: ", y);
        return;
    }
    qzpl::log(qzpl::kInfo, "Ground y update from ", ground_y_, " to ", y);
    ground_y_ = y;
}

void PalletLocator::setInstallOrientation(int orientation)
{
    orientation_ = orientation;
}

void PalletLocator::setPitch(float degrees)
{
    euler_x_ = degrees;
}

void PalletLocator::setRotateMatrix(float x, float y, float z)
{
    euler_x_ = x;
    euler_y_ = y;
    euler_z_ = z;
}

// Angles of M = Rz(z) * Ry(y) * Rx(x); a solution with |y| above 45 degrees is exchanged for
// the equivalent one on the other side.
void PalletLocator::setRotateMatrix(const Eigen::Matrix3f& rotation)
{
    const Eigen::Vector3f e = rotation.eulerAngles(2, 1, 0);
    // eulerAngles(2, 1, 0) gives [z, y, x] for Rz * Ry * Rx, so the order is reversed here.
    float x = e[2] * 180.f / 3.1415927f;
    float y = e[1] * 180.f / 3.1415927f;
    float z = e[0] * 180.f / 3.1415927f;
    std::printf("e-angles %.2f, %.2f, %.1f\n", x, y, z);
    // For example, (10, 60, 30) becomes (190, 120, 210), which wraps to (-170, 120, -150), the
    // same rotation.
    if (std::fabs(y) > 45.f) {
        x += 180.f;
        y = 180.f - y;
        z += 180.f;
        for (float* angle : {&x, &y, &z})
            if (*angle > 180.f)
                *angle -= 360.f;
        std::printf("re-angles %.2f, %.2f, %.1f\n", x, y, z);
    }
    euler_x_ = x;
    euler_y_ = y;
    euler_z_ = z;
}

void PalletLocator::setTransVector(int x, int y, int z)
{
    // The integers are stored as floats and logged as a vector.
    trans_[0] = static_cast<float>(x);
    trans_[1] = static_cast<float>(y);
    trans_[2] = static_cast<float>(z);
    std::ostringstream text;
    text << "trans updated, t=" << Eigen::Vector3f(trans_[0], trans_[1], trans_[2]);
    qzpl::logLine(qzpl::kInfo, text.str());
}
