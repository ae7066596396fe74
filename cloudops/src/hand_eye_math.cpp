#include "hand_eye_math.h"

#include <algorithm>
#include <cmath>

#include <Eigen/SVD>

namespace brevane {
namespace detail {

namespace {

// A rotation by pi: the axis from the diagonal, its signs from the off-diagonal entries.
Eigen::Vector3f halfTurnAxis(const Eigen::Matrix3f& r)
{
    const float rx = std::sqrt(std::max((r(0, 0) + 1.f) * 0.5f, 0.f));
    float ry = std::sqrt(std::max((r(1, 1) + 1.f) * 0.5f, 0.f));
    float rz = std::sqrt(std::max((r(2, 2) + 1.f) * 0.5f, 0.f));
    if (r(0, 1) < 0.f)
        ry = -ry;
    if (r(0, 2) < 0.f)
        rz = -rz;
    // With x the smallest component its signs say nothing about y against z; R12 does.
    if (std::fabs(rx) < std::fabs(ry) && std::fabs(rx) < std::fabs(rz) && (r(1, 2) > 0.f) != (ry * rz > 0.f))
        rz = -rz;
    return Eigen::Vector3f(rx, ry, rz);
}

}  // namespace

Eigen::Vector3f rotationLog(const Eigen::Matrix3f& rotation)
{
    const Eigen::JacobiSVD<Eigen::Matrix3f> svd(rotation, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3f r = svd.matrixU() * svd.matrixV().transpose();

    const Eigen::Vector3f v(r(2, 1) - r(1, 2), r(0, 2) - r(2, 0), r(1, 0) - r(0, 1));
    const double s = std::sqrt(static_cast<double>(v.squaredNorm()) * 0.25);
    const double c = std::clamp((static_cast<double>(r.trace()) - 1.0) * 0.5, -1.0, 1.0);
    const double theta = std::acos(c);

    if (s >= 1e-6)
        return v * static_cast<float>(theta / (2.0 * s));
    if (c > 0.0)
        return Eigen::Vector3f::Zero();
    const Eigen::Vector3f axis = halfTurnAxis(r);
    return axis * static_cast<float>(theta / static_cast<double>(axis.norm()));
}

Eigen::Matrix3f skewMatrix(const Eigen::Vector3f& v)
{
    Eigen::Matrix3f m;
    m << 0.f, -v.z(), v.y(),
         v.z(), 0.f, -v.x(),
         -v.y(), v.x(), 0.f;
    return m;
}

Eigen::MatrixXf pseudoInverse(const Eigen::MatrixXf& m)
{
    // Thin U and V give the same product as the full ones: the columns of a full U beyond the
    // singular values meet zero rows of the inverted diagonal. A full U of a tall matrix would
    // grow with the square of its rows.
    const Eigen::JacobiSVD<Eigen::MatrixXf> svd(m, Eigen::ComputeThinU | Eigen::ComputeThinV);
    Eigen::VectorXf inverted = svd.singularValues();
    for (Eigen::Index i = 0; i < inverted.size(); ++i)
        inverted[i] = inverted[i] > 1e-6f ? static_cast<float>(1.0 / static_cast<double>(inverted[i])) : 0.f;
    return svd.matrixV() * inverted.asDiagonal() * svd.matrixU().transpose();
}

}  // namespace detail
}  // namespace brevane
