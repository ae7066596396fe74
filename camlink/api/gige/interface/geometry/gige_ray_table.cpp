// InterfaceGige::Undistort: the ray table of a set of intrinsics, with its failure lines.
#include "interface_gige.h"
#include "qz_log.h"
#include "ray_table.h"

namespace SQAPI {

void InterfaceGige::Undistort(float* rays, QzIntrinsicParameters p) {
  switch (FillRayTable(rays, p)) {
    case RayTableFill::kFilled:
      return;
    case RayTableFill::kInvalidArguments:
      QZLOG(ERROR) << device_name_ << " undistort invalid arguments, width:" << p.width << " height:" << p.height;
      return;
    case RayTableFill::kUnsupportedModel:
      QZLOG_EVERY_N(60, ERROR) << device_name_ << " distortion model unsupported:" << p.distortion_model;
      return;
  }
}

}  // namespace SQAPI
