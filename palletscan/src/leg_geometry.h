#pragma once

#include <cmath>

#include <Eigen/Core>

#include "euler.h"

namespace qzpl {

// The direction of v, or v itself when it has no length.
inline Eigen::Vector3f unitOrRaw(const Eigen::Vector3f& v)
{
    const float n = v.norm();
    return n > 0.f ? Eigen::Vector3f(v / n) : v;
}

// The bend between two directions in degrees; 0 when their cosine lies within 1e-4 of 1.
inline float bendDeg(const Eigen::Vector3f& u, const Eigen::Vector3f& v)
{
    const float c = u.dot(v);
    return std::fabs(c - 1.f) <= 1e-4f ? 0.f : std::acos(c) * kRadToDeg;
}

}  // namespace qzpl
