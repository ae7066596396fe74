#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace brevane {
namespace detail {

// The rotation vector (unit axis times angle in radians) of a rotation matrix, orthonormalised
// first; the zero vector for no rotation.
Eigen::Vector3f rotationLog(const Eigen::Matrix3f& rotation);

// The cross-product matrix: skewMatrix(v) * w = v x w.
Eigen::Matrix3f skewMatrix(const Eigen::Vector3f& v);

// The inverse of an affine pose through the inverse of its 3 x 3 block, not its transpose.
inline Eigen::Affine3f affineInverse(const Eigen::Affine3f& pose)
{
    return pose.inverse(Eigen::Affine);
}

// The Moore-Penrose pseudo-inverse; singular values up to 1e-6 count as zero.
Eigen::MatrixXf pseudoInverse(const Eigen::MatrixXf& m);

}  // namespace detail
}  // namespace brevane
