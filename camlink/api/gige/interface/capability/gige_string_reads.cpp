// The string read: texts of the device record, the filter texts and the texts in device memory.
#include "feature_names.h"
#include "gige_capabilities.h"
#include "interface_gige.h"
#include "map_lock.h"
#include "qz_log.h"
#include "read_checks.h"

namespace SQAPI {

// Each success hands out a pointer into a string owned by this object or by the owner, not a copy.
QZ_STATE GigeCapabilities::GetStringValue(int id, char** out) {
  static ReadCheckFlags flags;
  // For a non-null out, every later failure leaves *out as nullptr.
  if (!out) return QZ_E_INPUT_ILLEGAL;
  *out = nullptr;
  // String reads do not require the device to be connected.
  QZ_STATE checked = ReadChecks("GetStringValue", flags, false);
  if (checked != QZ_SUCCESS) return checked;
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;

  // A text of this part, kept until the next read of the same id.
  const auto hand_out = [out](std::string& text) {
    *out = text.data();
    return QZ_SUCCESS;
  };
  switch (id) {
    case QZ_STRING_DEVICE_VERSION: {
      // The lock covers writing version_text_, and it is still held when the pointer is taken.
      std::lock_guard<std::mutex> lock(filter_json_lock_);
      version_text_ = device->device_info().firmware_ver;
      if (version_text_.empty()) {
        QZLOG(ERROR) << Name() << " get device's version empty " << FeatureText(id);
        return QZ_E_GET_DEVICEINFO_ERROR;
      }
      return hand_out(version_text_);
    }
    case QZ_STRING_FILTER_PARAMS:
    case QZ_STRING_FILTER_PARAMS_INNER: {
      const bool inner = id == QZ_STRING_FILTER_PARAMS_INNER;
      std::lock_guard<std::mutex> lock(filter_json_lock_);
      std::string& text = inner ? filter_file_text_ : filter_func_text_;
      // The copy goes into a per-id string, so the pointer handed out stays valid when the owner's
      // filter text changes.
      text = inner ? owner_.m_filter_file : owner_.m_filter_func;
      if (text.empty()) {
        QZLOG(ERROR) << Name() << (inner ? " get device's fileter json file empty " : " get device's func fileter json file empty ")
                     << FeatureText(id);
        return QZ_E_GET_DEVICEINFO_ERROR;
      }
      return hand_out(text);
    }
    case QZ_STRING_ALGORITHM_PARAMS:
    case QZ_STRING_ALGORITHM_VERSION:
    case QZ_STRING_LOCATION_MAP_NAME: {
      QzIntValueInfo mode{};
      // Algorithm texts need a nonzero algorithm mode. GetIntValue runs its own checks, including
      // the connected check, and its failure code is returned as is.
      const QZ_STATE read = GetIntValue(QZ_INT_ALGORITHM_MODE, &mode, false);
      if (read != QZ_SUCCESS) return read;
      if (mode.cur_value == 0) {
        QZLOG(ERROR) << Name() << " current algor has close, please switch QZ_INT_ALGORITHM_MODE first "
                     << FeatureText(id);
        return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
      }
      // The owner's text is handed out here with no empty check, unlike the OS version case.
      return hand_out(owner_.GetFileFromDeviceByMem(id));
    }
    case QZ_STRING_DEVICE_OS_VERSION: {
      std::string& text = owner_.GetFileFromDeviceByMem(id);
      if (text.empty()) {
        // An empty OS version is logged at most twice.
        QZLOG_N_TIMES(2, WARNING) << Name() << " get device's os image version empty " << FeatureText(id);
        return QZ_E_GET_DEVICEINFO_ERROR;
      }
      return hand_out(text);
    }
    case QZ_STRING_CUSTOM_ID: {
      bool listed = false;
      {
        MapLock lock(owner_.feature_mode_mutex_);
        // The mode lock is released before the device is asked for the custom id.
        listed = owner_.feature_mode_.count(id) != 0;
      }
      if (!listed) {
        QZLOG(WARNING) << Name() << " not support this type:" << FeatureText(id);
        return QZ_W_NOT_SUPPORT;
      }
      std::lock_guard<std::mutex> lock(filter_json_lock_);
      if (!device->get_custom_id(custom_id_text_)) return QZ_ERROR;
      return hand_out(custom_id_text_);
    }
    default:
      QZLOG(WARNING) << Name() << "{ QZ_W_NOT_SUPPORT } not support get " << FeatureText(id);
      return QZ_W_NOT_SUPPORT;
  }
}

}  // namespace SQAPI
