#pragma once

#include <memory>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Transformation estimator of calibrateByPCL and calibrateEyeInHand.
enum EstimateMethods : int {
    SVD = 0,
    DualQuaternion = 1,
    LM = 2,
};

// How calibrateHandEye forms the motions A, B of two poses k < j of P and Q.
enum HandEyeType : int {
    EyeToHand = 0,  // A = P_j * P_k^-1, B = Q_j * Q_k^-1
    EyeInHand = 1,  // A = P_j^-1 * P_k, B = Q_j * Q_k^-1
};

// Solves A_i * X = X * B_i (Tsai-Lenz), prints the residual of every pair and writes X to
// "<local time>_H.txt" in the working directory. Pairs whose motion does not rotate carry no
// rotation axis: they are left out of the rotation with a warning. Lists of different sizes,
// or no pair with a rotation, give the identity and no file.
BREVANE_EXPORT Eigen::Affine3f sovleAXequalXB(std::vector<Eigen::Affine3f>& A,
                                              std::vector<Eigen::Affine3f>& B);

// Hand-eye calibration from robot poses P (gripper in base) and target poses Q (target in
// camera): EyeInHand gives the camera pose in the gripper frame, EyeToHand the pose of a fixed
// camera in the base frame. Every pair of poses forms one motion. Fewer than 3 poses, or fewer
// poses in Q than in P, give the identity.
BREVANE_EXPORT Eigen::Affine3f calibrateHandEye(std::vector<Eigen::Affine3f>& P,
                                                std::vector<Eigen::Affine3f>& Q, HandEyeType type);

// The rigid H with H * source_i ~ target_i, point i paired with point i. The identity when the
// estimator refuses the clouds (different point counts) or for an unknown method. The
// pointers must not be null.
BREVANE_EXPORT Eigen::Affine3f calibrateByPCL(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> source,
                                              std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> target,
                                              EstimateMethods method);

// The camera pose in the gripper frame from a marker at the fixed base position offset, seen
// by the camera at marks[i] while the gripper stood at poses[i]. Prints the marker that every
// pose reproduces, writes the marks, their targets and the moved marks to "match_.pcd" and H to
// "<local time>_H.txt".
BREVANE_EXPORT Eigen::Affine3f calibrateEyeInHand(const std::vector<Eigen::Vector3f>& marks,
                                                  const std::vector<Eigen::Affine3f>& poses,
                                                  const Eigen::Vector3f& offset, EstimateMethods method);

}  // namespace brevane
