/*
 * Converts a rotation matrix to its x, y and z angles in degrees and prints them. Past 45 degrees
 * about y, it swaps to the equivalent triple and brings values above 180 down by 360; values below
 * -180 are left unchanged.
 */
#include "print_euler_angles.h"

#include <cmath>
#include <cstdio>

#include <Eigen/Geometry>

namespace qzpl {

Eigen::Vector3f printEulerAngles(const Eigen::Matrix3f& rotation)
{
    const Eigen::Vector3f zyx = rotation.eulerAngles(2, 1, 0);
    Eigen::Vector3f angles = Eigen::Vector3f(zyx[2], zyx[1], zyx[0]) * (180.f / 3.1415927f);
    std::printf("e-angles %.2f, %.2f, %.1f\n", angles[0], angles[1], angles[2]);
    if (std::fabs(angles[1]) > 45.f) {
        angles = Eigen::Vector3f(angles[0] + 180.f, 180.f - angles[1], angles[2] + 180.f);
        for (int i = 0; i < 3; ++i)
            if (angles[i] > 180.f)
                angles[i] -= 360.f;
        std::printf("re-angles %.2f, %.2f, %.1f\n", angles[0], angles[1], angles[2]);
    }
    return angles;
}

}  // namespace qzpl
