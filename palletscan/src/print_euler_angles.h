#pragma once

#include <Eigen/Core>

namespace qzpl {

// Euler angles (about x, y, z; degrees) of R = Rz * Ry * Rx, printed as "e-angles ..." on
// standard output; when |y angle| > 45 they are re-expressed as the equivalent
// (x + 180, 180 - y, z + 180) taken into (-180, 180] and printed as "re-angles ...".
Eigen::Vector3f printEulerAngles(const Eigen::Matrix3f& rotation);

}  // namespace qzpl
