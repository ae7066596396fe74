/*
 * Solves the hand-eye equation AX = XB for a rigid transform X from paired motions A[i] and B[i].
 * The rotation is solved first, as a least-squares system on the modified Rodrigues vectors of
 * every pair that rotates. The translation is then solved over every pair with that rotation held
 * fixed. The residuals of each pair are printed, and X is written to a time-stamped calibration
 * file and returned. A size mismatch, or no rotating pair, returns the identity and writes no
 * file.
 */
#include "brevane/hand_eye.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "calibration_file.h"
#include "hand_eye_math.h"

namespace brevane {

namespace {

// A motion that turns by less than this has no usable rotation axis.
constexpr float kMinRotationAngle = 1e-6f;

// The modified Rodrigues vector 2 sin(theta / 2) * axis of a rotation vector.
Eigen::Vector3f modifiedRodrigues(const Eigen::Vector3f& rotationVector)
{
    // The only caller passes vectors whose norm is at least kMinRotationAngle, so theta is never
    // zero in the division below.
    const float theta = rotationVector.norm();
    return 2.f * std::sin(theta * 0.5f) * (rotationVector / theta);
}

// The rotation of X from skew(pA + pB) * x = pB - pA over every rotating pair; false when no
// pair rotates.
bool solveRotation(const std::vector<Eigen::Affine3f>& A, const std::vector<Eigen::Affine3f>& B,
                   Eigen::Matrix3f& rotation)
{
    const Eigen::Index n = static_cast<Eigen::Index>(A.size());
    // There is one 3-row block per pair. Blocks of skipped pairs stay zero and add nothing to the
    // least-squares solution.
    Eigen::MatrixXf m = Eigen::MatrixXf::Zero(3 * n, 3);
    Eigen::VectorXf b = Eigen::VectorXf::Zero(3 * n);
    int used = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3f rA = detail::rotationLog(A[static_cast<std::size_t>(i)].linear());
        const Eigen::Vector3f rB = detail::rotationLog(B[static_cast<std::size_t>(i)].linear());
        if (rA.norm() < kMinRotationAngle || rB.norm() < kMinRotationAngle) {
            std::printf("Pair %d does not rotate and is left out of the rotation.\n", static_cast<int>(i));
            continue;
        }
        const Eigen::Vector3f pA = modifiedRodrigues(rA);
        const Eigen::Vector3f pB = modifiedRodrigues(rB);
        m.block<3, 3>(3 * i, 0) = detail::skewMatrix(pA + pB);
        b.segment<3>(3 * i) = pB - pA;
        ++used;
    }
    if (used == 0)
        return false;

    // x is the least-squares solution. p = 2x / sqrt(1 + |x|^2) turns it back into the modified
    // Rodrigues vector of X's rotation, which keeps |p|^2 below 4.
    const Eigen::Vector3f x = detail::pseudoInverse(m) * b;
    const Eigen::Vector3f p = 2.f * x / std::sqrt(1.f + x.squaredNorm());
    const float p2 = p.squaredNorm();
    // The rotation matrix from p is (1 - |p|^2 / 2) I + (p p^T + sqrt(4 - |p|^2) [p]x) / 2.
    // Because |p|^2 < 4 the root is real, and p = 0 gives the identity.
    rotation = (1.f - p2 * 0.5f) * Eigen::Matrix3f::Identity() +
               0.5f * (p * p.transpose() + std::sqrt(4.f - p2) * detail::skewMatrix(p));
    return true;
}

// The translation of X from (R_A - I) * t = R * t_B - t_A over every pair.
Eigen::Vector3f solveTranslation(const std::vector<Eigen::Affine3f>& A, const std::vector<Eigen::Affine3f>& B,
                                 const Eigen::Matrix3f& rotation)
{
    const Eigen::Index n = static_cast<Eigen::Index>(A.size());
    Eigen::MatrixXf m = Eigen::MatrixXf::Zero(3 * n, 3);
    Eigen::VectorXf b = Eigen::VectorXf::Zero(3 * n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Affine3f& a = A[static_cast<std::size_t>(i)];
        // Every pair takes part here, including those left out of the rotation.
        m.block<3, 3>(3 * i, 0) = a.linear() - Eigen::Matrix3f::Identity();
        b.segment<3>(3 * i) = rotation * B[static_cast<std::size_t>(i)].translation() - a.translation();
    }
    return detail::pseudoInverse(m) * b;
}

void printResiduals(const std::vector<Eigen::Affine3f>& A, const std::vector<Eigen::Affine3f>& B,
                    const Eigen::Affine3f& X)
{
    for (std::size_t i = 0; i < A.size(); ++i) {
        const Eigen::Affine3f ax = A[i] * X;
        const Eigen::Affine3f xb = X * B[i];
        const float distance = (ax.translation() - xb.translation()).norm();
        // The rotation error is the per-axis difference of the X-Y-Z Euler angles of the two
        // rotations.
        const Eigen::Vector3f angles = ax.linear().eulerAngles(0, 1, 2) - xb.linear().eulerAngles(0, 1, 2);
        std::cout << i << " Dist Error: " << distance << ". Rotation Error: " << angles << '\n';
    }
    std::cout.flush();
}

}  // namespace

Eigen::Affine3f sovleAXequalXB(std::vector<Eigen::Affine3f>& A, std::vector<Eigen::Affine3f>& B)
{
    // Both early returns hand back this identity.
    Eigen::Affine3f X = Eigen::Affine3f::Identity();
    if (A.size() != B.size()) {
        std::printf("A and B must be same size. \n");
        return X;
    }
    Eigen::Matrix3f rotation;
    if (!solveRotation(A, B, rotation)) {
        std::printf("No motion pair with a rotation to solve with. \n");
        return X;
    }
    X.linear() = rotation;
    X.translation() = solveTranslation(A, B, rotation);
    printResiduals(A, B, X);

    // The name is computed once, so the printed message and the written file carry the same time
    // stamp.
    const std::string name = detail::calibrationFileName();
    std::printf("Calibration Finished. Saved at %s.\n", name.c_str());
    std::cout << "H: " << X.matrix() << std::endl;
    // The write's result is not used here; a failed write only prints its own message.
    detail::writeCalibrationFile(name, X);
    return X;
}

}  // namespace brevane
