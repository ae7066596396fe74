// The ray table of an image: for every pixel, row by row, the undistorted point (x, y) on the
// normalised image plane and z = 1 / sqrt(1 + x² + y²), three floats per pixel.
#pragma once

#include "intrinsics.h"

namespace SQAPI {

enum class RayTableFill {
  kFilled,
  kInvalidArguments,  // rays or the coefficients null, width or height below 1: nothing written
  kUnsupportedModel,  // a model other than 5, 14 and 15: nothing written
};

// Fills rays[0 .. 3 x width x height - 1] from the intrinsics, in double precision. Models 5 and 14
// invert the distortion iteratively (at most 20 rounds, until the reprojection error is below
// 0.01 px; a result more than 1 away from the distorted point is replaced by that point; tau x and
// tau y of model 14 are not used); model 15 (fisheye) by Newton steps on the angle.
RayTableFill FillRayTable(float* rays, const QzIntrinsicParameters& p);

}  // namespace SQAPI
