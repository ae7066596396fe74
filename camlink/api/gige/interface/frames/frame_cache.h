// Feature values the frame path reads from the device object's value cache (never from the camera).
#pragma once

#include "device_gige.h"

namespace SQAPI {

// The cached value of a feature; an absent value counts as 0.
inline unsigned CachedValue(DeviceGige& device, int feature_id) {
  unsigned value = 0;
  device.get_one_param(feature_id, value, true);
  return value;
}

}  // namespace SQAPI
