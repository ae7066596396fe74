// The camera-pose estimate of the 3-D view's calibration: a row-major 3 x 3 rotation and a
// translation, both empty on a failure, and the result code.
#pragma once

#include <QMetaType>

#include <memory>
#include <vector>

// Result codes; their names are also their English messages.
enum CalibCode {
  CALIB_NO_ERROR = 0,
  CALIB_NO_DATA_ERROR = 1,                // no XYZ image to calibrate with
  CALIB_SEGMENT_PLANE_FAILED = 2,         // no plane candidate
  CALIB_GET_HORIZONTAL_PLANE_FAILED = 3,  // no candidate near horizontal
  CALIB_EMPTY_AFTER_CLUSTER_FAILED = 4,   // the floor's clustering left nothing
};

struct CalibResult {
  std::shared_ptr<std::vector<float>> rotation;
  std::shared_ptr<std::vector<float>> translation;
  int code = 0;
};
using CalibType = CalibResult;

Q_DECLARE_METATYPE(CalibType)
