/*
 * Converts degrees to radians and Euler angles to a rotation matrix; the x-rotation acts on a
 * vector first, then y, then z.
 */
#include "euler.h"

#include <cmath>

namespace qzpl {

float degToRad(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees) * 0.017453293);
}

Eigen::Matrix3f eulerToRotation(float a, float b, float c)
{
    // Only b and c are snapped to zero; a is used as given.
    if (std::fabs(b) <= 1e-6f)
        b = 0.f;
    if (std::fabs(c) <= 1e-6f)
        c = 0.f;
    Eigen::Matrix3f rx, ry, rz;
    rx << 1.f, 0.f, 0.f, 0.f, std::cos(a), -std::sin(a), 0.f, std::sin(a), std::cos(a);
    ry << std::cos(b), 0.f, std::sin(b), 0.f, 1.f, 0.f, -std::sin(b), 0.f, std::cos(b);
    rz << std::cos(c), -std::sin(c), 0.f, std::sin(c), std::cos(c), 0.f, 0.f, 0.f, 1.f;
    return rz * ry * rx;
}

}  // namespace qzpl
