/*
 * Stores the privilege mode and the device type in the device record.
 */
#include "device_gige.h"

namespace SQAPI {

DeviceGige::DeviceGige(int device_type, int privilege) : privilege_mode_(privilege) {
  device_info_.device_type = device_type;
}

DeviceGige::~DeviceGige() = default;

}  // namespace SQAPI
