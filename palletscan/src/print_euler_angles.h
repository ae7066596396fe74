#pragma once

// Euler angles (about x, y, z; degrees) of R = Rz * Ry * Rx, printed as "e-angles ..." on
// standard output; when |y angle| > 45 they are re-expressed as the equivalent
// (x + 180, 180 - y, z + 180) taken into (-180, 180] and printed as "re-angles ...".
// The point-cloud library's own inline routine (from the folder the two libraries share).
#include "euler_angles.h"

namespace qzpl {

using brevane::detail::printEulerAngles;

}  // namespace qzpl
