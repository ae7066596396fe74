/*
 * Estimates a rigid transform between paired 3D point sets with one of three PCL estimators, and
 * uses it for a hand-eye calibration. calibrateEyeInHand turns each pose and a fixed mark offset
 * into a target point. It hands the measured marks and these targets to calibrateByPCL, then
 * prints each mark mapped back through its pose. It also saves a coloured cloud of marks, targets
 * and mapped marks to match_.pcd and writes the transform to the calibration file. Every path
 * through calibrateByPCL returns either a finite estimate or the identity.
 */
#include "brevane/hand_eye.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>

#include <pcl/registration/transformation_estimation_dual_quaternion.h>
#include <pcl/registration/transformation_estimation_lm.h>
#include <pcl/registration/transformation_estimation_svd.h>
#include <pcl/registration/warp_point_rigid_6d.h>

#include "brevane/plane_fitting.h"
#include "calibration_file.h"
#include "hand_eye_math.h"
#include "pcd_save.h"

namespace brevane {

namespace {

using Estimator = pcl::registration::TransformationEstimation<pcl::PointXYZ, pcl::PointXYZ, float>;

// Maps the enum to an estimator. LM is given the 6-DoF rigid warp so it solves for rotation and
// translation only. An enum value outside the three cases falls through to nullptr, which
// calibrateByPCL reports and answers with the identity.
std::unique_ptr<Estimator> makeEstimator(EstimateMethods method)
{
    switch (method) {
    case SVD:
        return std::make_unique<pcl::registration::TransformationEstimationSVD<pcl::PointXYZ, pcl::PointXYZ, float>>();
    case DualQuaternion:
        return std::make_unique<
            pcl::registration::TransformationEstimationDualQuaternion<pcl::PointXYZ, pcl::PointXYZ, float>>();
    case LM: {
        auto lm = std::make_unique<pcl::registration::TransformationEstimationLM<pcl::PointXYZ, pcl::PointXYZ, float>>();
        lm->setWarpFunction(std::make_shared<pcl::registration::WarpPointRigid6D<pcl::PointXYZ, pcl::PointXYZ, float>>());
        return lm;
    }
    }
    return nullptr;
}

// The colour constructor of PointXYZRGB leaves the coordinates at zero, so the position is written
// afterwards.
pcl::PointXYZRGB colouredPoint(const Eigen::Vector3f& p, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    pcl::PointXYZRGB point(r, g, b);
    point.getVector3fMap() = p;
    return point;
}

}  // namespace

Eigen::Affine3f calibrateByPCL(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> source,
                               std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> target, EstimateMethods method)
{
    // The identity is what each failure below hands back.
    Eigen::Affine3f H = Eigen::Affine3f::Identity();
    const std::unique_ptr<Estimator> estimator = makeEstimator(method);
    if (!estimator) {
        std::printf("Unknown estimation method %d.\n", static_cast<int>(method));
        return H;
    }
    // Without points the estimators would index empty matrices and divide by zero; a result that is not
    // finite is no transform either.
    const bool estimated = !source->empty() && !target->empty();
    if (estimated)
        estimator->estimateRigidTransformation(*source, *target, H.matrix());
    if (!estimated || !H.matrix().allFinite()) {
        std::printf("No transform from %d point pairs.\n", static_cast<int>(source->size()));
        H = Eigen::Affine3f::Identity();
    }
    std::cout << "Estimated H: " << '\n' << H.matrix() << std::endl;
    return H;
}

Eigen::Affine3f calibrateEyeInHand(const std::vector<Eigen::Vector3f>& marks, const std::vector<Eigen::Affine3f>& poses,
                                   const Eigen::Vector3f& offset, EstimateMethods method)
{
    // Each target is the fixed offset carried through the inverse of its pose, so targets[i] pairs
    // with marks[i] by position.
    std::vector<Eigen::Vector3f> targets;
    targets.reserve(poses.size());
    for (const Eigen::Affine3f& pose : poses)
        targets.push_back(detail::affineInverse(pose) * offset);

    const Eigen::Affine3f H = calibrateByPCL(convert2PointCloud(marks), convert2PointCloud(targets), method);
    std::cout << "Mark Pose: " << offset << std::endl;

    // Only the marks that have a pose can be checked and drawn.
    const std::size_t paired = std::min(marks.size(), poses.size());
    for (std::size_t i = 0; i < paired; ++i) {
        // If H maps marks[i] exactly onto targets[i], then pose * H * mark equals pose *
        // inverse(pose) * offset, which is the offset. Each printed line should therefore sit
        // close to the printed mark pose, and the gap is that pair's residual.
        const Eigen::Vector3f e = (poses[i] * H) * marks[i];
        std::printf("Estimated mark of %d (mm): [%.1f, %.1f, %.1f] \n", static_cast<int>(i), e.x(), e.y(), e.z());
    }

    // Each pair adds three points: red for the measured mark, green for its target and blue for
    // the mark after H.
    pcl::PointCloud<pcl::PointXYZRGB> match;
    for (std::size_t i = 0; i < paired; ++i) {
        match.push_back(colouredPoint(marks[i], 222, 2, 2));
        match.push_back(colouredPoint(targets[i], 2, 222, 2));
        match.push_back(colouredPoint(H * marks[i], 2, 2, 222));
    }
    detail::saveCloudPcd("match_.pcd", match);

    const std::string name = detail::calibrationFileName();
    std::printf("Calibration Finished. Saved at %s.\n", name.c_str());
    detail::writeCalibrationFile(name, H);
    return H;
}

}  // namespace brevane
