/*
 * Reads the texts of four string features from device memory into per-interface caches, and
 * empties those caches on reset. CachedText maps a feature id to its memory address and its cache
 * string. GetFileFromDeviceByMem uses that pair to read device memory and, on success, replaces
 * the cache under text_mutex_ before returning a reference to it.
 */
#include "gige_text_commands.h"

#include "feature_names.h"
#include "gige_registers.h"
#include "interface_gige.h"
#include "qz_log.h"

namespace SQAPI {

// Sets address only for the four known ids. For any other id, address keeps the caller's value and
// the null result tells the caller there is no cache.
std::string* GigeTextCommands::CachedText(int id, unsigned int& address) {
  switch (id) {
    case QZ_STRING_ALGORITHM_PARAMS:
      address = reg::ALGOR_PARAM_ADDR;
      return &algor_params_;
    case QZ_STRING_ALGORITHM_VERSION:
      address = reg::ALGOR_VER_ADDR;
      return &algor_version_;
    case QZ_STRING_DEVICE_OS_VERSION:
      address = reg::DEV_OS_IMG_VER_ADDR;
      return &os_version_;
    case QZ_STRING_LOCATION_MAP_NAME:
      address = reg::reloc_map_name_addr;
      return &map_names_;
    default:
      return nullptr;
  }
}

std::string& GigeTextCommands::GetFileFromDeviceByMem(int id) {
  unsigned int address = 0;
  std::string* cached = CachedText(id, address);
  if (!cached) {
    QZLOG(ERROR) << owner_.device_name_ << " not support this cmd:" << FeatureText(id)
                 << " when GetFileFromDeviceByMem";
    // For an unknown id, the emptied last-error text and the cleared unsupported_ give the caller
    // an empty string in place of a null reference.
    owner_.SetLastError("");
    unsupported_.clear();
    return unsupported_;
  }
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  if (device && device->is_opened()) {
    std::string text;
    // The read goes into a local first, so a failed read leaves the cached text unchanged. Only
    // the assignment is done under the lock.
    if (device->operate_file_from_devmem(address, text, true)) {
      std::lock_guard<std::mutex> lock(text_mutex_);
      *cached = text;
    } else {
      QZLOG(ERROR) << owner_.device_name_ << " GetFileFromDeviceByMem err, cmd:" << FeatureText(id);
    }
  }
  return *cached;
}

void GigeTextCommands::Reset() {
  std::lock_guard<std::mutex> lock(text_mutex_);
  algor_params_.clear();
  algor_version_.clear();
  os_version_.clear();
  map_names_.clear();
}

}  // namespace SQAPI
