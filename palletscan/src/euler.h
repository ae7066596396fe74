#pragma once

#include <Eigen/Core>

namespace qzpl {

// Radians to degrees, the locator's factor for every angle it reports or logs.
constexpr float kRadToDeg = 57.29578f;

// Degrees to radians the way the locator has always done it: times 0.017453293 in double
// precision, narrowed to float.
float degToRad(float degrees);

// Rz(c) * Ry(b) * Rx(a), right-handed rotations, angles in radians; b or c of magnitude at
// most 1e-6 count as 0.
Eigen::Matrix3f eulerToRotation(float a, float b, float c);

}  // namespace qzpl
