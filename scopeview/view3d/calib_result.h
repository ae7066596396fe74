// The camera-pose estimate of the 3-D view's calibration: a row-major 3 x 3 rotation and a
// translation, both empty on a failure, and the result code.
#pragma once

#include <QMetaType>

#include <memory>
#include <vector>

struct CalibResult {
  std::shared_ptr<std::vector<float>> rotation;
  std::shared_ptr<std::vector<float>> translation;
  int code = 0;
};
using CalibType = CalibResult;

Q_DECLARE_METATYPE(CalibType)
