// Capability records written in one expression: {set_enable, cur, min, max, support}.
#pragma once

#include "qz_camera_types.h"

namespace SQAPI {

inline QzIntValueInfo IntRecord(bool set_enable, int cur, int min, int max, int support) {
  QzIntValueInfo r{};
  r.set_enable = set_enable;
  r.cur_value = cur;
  r.min_value = min;
  r.max_value = max;
  r.support = support;
  return r;
}

inline QzFloatValueInfo FloatRecord(bool set_enable, float cur, float min, float max, float support) {
  QzFloatValueInfo r{};
  r.set_enable = set_enable;
  r.cur_value = cur;
  r.min_value = min;
  r.max_value = max;
  r.support = support;
  return r;
}

}  // namespace SQAPI
