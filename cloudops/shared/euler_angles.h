#pragma once

#include <cmath>
#include <cstdio>

#include <Eigen/Geometry>

namespace brevane {
namespace detail {

// Rz(c) * Ry(b) * Rx(a), angles in radians; a factor of b or c within 1e-6 of zero is left out.
inline Eigen::Matrix3f eulerToRotation(float a, float b, float c)
{
    Eigen::Matrix3f r = Eigen::Matrix3f::Identity();
    if (std::fabs(static_cast<double>(c)) > 1e-6)
        r = r * Eigen::AngleAxisf(c, Eigen::Vector3f::UnitZ());
    if (std::fabs(static_cast<double>(b)) > 1e-6)
        r = r * Eigen::AngleAxisf(b, Eigen::Vector3f::UnitY());
    return r * Eigen::AngleAxisf(a, Eigen::Vector3f::UnitX());
}

inline Eigen::Matrix3f eulerDegToRotation(float a, float b, float c)
{
    constexpr double kRadiansPerDegree = 0.017453293;
    return eulerToRotation(static_cast<float>(a * kRadiansPerDegree), static_cast<float>(b * kRadiansPerDegree),
                           static_cast<float>(c * kRadiansPerDegree));
}

// The rotation as angles about x, y and z in degrees (R = Rz * Ry * Rx), printed. A second
// angle beyond 45 degrees is re-expressed by the other solution of the same rotation, which is
// printed as well.
inline Eigen::Vector3f printEulerAngles(const Eigen::Matrix3f& r)
{
    constexpr float kDegreesPerRadian = 180.f / 3.1415927f;
    const Eigen::Vector3f e = r.eulerAngles(2, 1, 0);
    Eigen::Vector3f angles(e[2] * kDegreesPerRadian, e[1] * kDegreesPerRadian, e[0] * kDegreesPerRadian);
    std::printf("e-angles %.2f, %.2f, %.1f\n", static_cast<double>(angles[0]), static_cast<double>(angles[1]),
                static_cast<double>(angles[2]));
    if (std::fabs(angles[1]) > 45.f) {
        angles = Eigen::Vector3f(angles[0] + 180.f, 180.f - angles[1], angles[2] + 180.f);
        for (int i = 0; i < 3; ++i)
            if (angles[i] > 180.f)
                angles[i] -= 360.f;
        std::printf("re-angles %.2f, %.2f, %.1f\n", static_cast<double>(angles[0]), static_cast<double>(angles[1]),
                    static_cast<double>(angles[2]));
    }
    return angles;
}

}  // namespace detail
}  // namespace brevane
