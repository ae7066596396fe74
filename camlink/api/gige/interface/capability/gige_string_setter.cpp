// The string setter: filter and application texts, parameter and log files, firmware, custom id and
// the raw image.
#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "feature_names.h"
#include "filter_json.h"
#include "gige_capabilities.h"
#include "interface_gige.h"
#include "json_read.h"
#include "map_lock.h"
#include "qz_log.h"
#include "sdk_log.h"
#include "state_texts.h"
#include "text/buffer_file.h"

namespace SQAPI {
namespace {

// The limit is counted in bytes of the std::string, not in characters.
constexpr size_t kCustomIdMaxChars = 128;
constexpr int kImportParamsFileType = 14;
constexpr int kExportParamsFileType = 15;

// The filter text as the camera takes it: parsed and written again in compact form, and stripped of
// the host-side members when it has a list of filter functions. Without the new filter model the
// list is required. 0, or -16 with the text unchanged.
QZ_STATE NormaliseFilterText(std::string& text, bool new_filter_model) {
  // Under the old model the filter_func list is always processed, with text as both the input and
  // the output.
  if (!new_filter_model) return OperateFilterStringValue(text, "filter_func", text, false, false);
  try {
    // Under the new model, an object without filter_func is only re-dumped in compact form.
    const nlohmann::json doc = ParseFirstJsonValue(text);
    if (doc.is_object() && doc.contains("filter_func")) {
      return OperateFilterStringValue(text, "filter_func", text, false, false);
    }
    text = doc.dump();
    return QZ_SUCCESS;
  } catch (const std::exception& e) {
    QZLOG(ERROR) << "ocured std::exception ," << e.what() << " : parse input_json failed, input_json:" << text;
  } catch (...) {
    QZLOG(ERROR) << "ocured exception parse jsonfile failed, jsonfile:" << text;
  }
  // Reached only when parsing throws; the text is left as it was passed in.
  return QZ_E_FILE_INVALID;
}

}  // namespace

QZ_STATE GigeCapabilities::SetStringValue(int id, const char* value) {
  static GuardFlags flags;
  static std::atomic<bool> null_flag{true};
  std::shared_ptr<DeviceGige> device;
  // String writes check that the device is present and open, but not that it is connected.
  const QZ_STATE checked = owner_.GuardRemembering("SetStringValue", flags, kCheckPresent | kCheckOpen, device);
  if (checked != QZ_SUCCESS) return checked;
  if (value == nullptr) {
    const std::string line = "SetStringValue " + Name() + " input string value is NULL";
    QZLOG(DEBUG) << line;
    if (null_flag.exchange(false)) QZLOG(ERROR) << line;
    owner_.SetLastError(Name() + " input string value is NULL");
    return QZ_E_INPUT_ILLEGAL;
  }
  null_flag = true;
  // A local copy, because normalisation rewrites it before it is sent.
  std::string text(value);

  switch (id) {
    case QZ_STRING_FIRMWARE_NAME:
      return owner_.FirmwareUpgrade(text);
    case QZ_STRING_FILTER_PARAMS:
    case QZ_STRING_FILTER_PARAMS_INNER: {
      const bool new_model = m_new_filter_model;
      const QZ_STATE normalised = NormaliseFilterText(text, new_model);
      if (normalised != QZ_SUCCESS) return normalised;
      // When the send fails, m_filter_func is left unchanged.
      if (!owner_.SetJsonString(text)) return QZ_E_NETWORK_ERROR;
      // The derived text from a copy: the filter text stays what the camera holds.
      std::lock_guard<std::mutex> lock(filter_json_lock_);
      std::string filter = owner_.m_filter_file;
      // The final true lets the call rewrite its input, which here is only the local copy; the
      // derived list goes to m_filter_func.
      OperateFilterStringValue(filter, "filter_func", owner_.m_filter_func, true, new_model);
      return QZ_SUCCESS;
    }
    case QZ_STRING_ALGORITHM_PARAMS: {
      QzIntValueInfo mode{};
      // The same algorithm-mode gate as the read of this id.
      const QZ_STATE read = GetIntValue(QZ_INT_ALGORITHM_MODE, &mode, false);
      if (read != QZ_SUCCESS) return read;
      if (mode.cur_value == 0) {
        QZLOG(ERROR) << Name() << " please set QZ_INT_ALGORITHM_MODE first " << FeatureText(id);
        return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
      }
      return owner_.SetConfigJsonParams(id, text) ? QZ_SUCCESS : QZ_ERROR;
    }
    case QZ_STRING_IMPORT_PARAMS_FROM_FILE: {
      // Import is refused while streaming. After the upload, ReloadDeviceInfo reads the device
      // information again and gives -10 if that fails.
      if (device->is_started()) {
        QZLOG(ERROR) << Name() << " stop stream first ";
        return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
      }
      const QZ_STATE sent = device->upload_tcp_file(text, kImportParamsFileType, 0);
      if (sent != QZ_SUCCESS) return sent;
      return ReloadDeviceInfo(id);
    }
    case QZ_STRING_EXPORT_PARAMS_TO_FILE:
      // Export downloads file type 15 to the path given in text.
      return owner_.GetFileFromDeviceByTcp(kExportParamsFileType, text.c_str());
    case QZ_STRING_DEVICE_LOG_NAME:
    case QZ_STRING_APP_ALGOR_LOG_NAME:
    case QZ_STRING_APD_CALIB_NAME:
    case QZ_STRING_LOCATION_MAP_FILE:
    case QZ_STRING_BUILD_MAP_FILE:
      // For these ids, the id itself is passed as the file type and text as the local path.
      return owner_.GetFileFromDeviceByTcp(id, text.c_str());
    case QZ_STRING_CUSTOM_ID: {
      bool listed = false;
      {
        MapLock modes(owner_.feature_mode_mutex_);
        listed = owner_.feature_mode_.count(id) != 0;
      }
      if (!listed) {
        QZLOG(WARNING) << Name() << " not support this type:" << FeatureText(id);
        return QZ_W_NOT_SUPPORT;
      }
      // The length is checked only after the feature is known to be supported.
      if (text.size() > kCustomIdMaxChars) return QZ_E_INPUT_ILLEGAL;
      return device->set_custom_id(text) ? QZ_SUCCESS : QZ_ERROR;
    }
    case QZ_STRING_RAW_IMAGE: {
      // Only device types 2110 and 2201 capture a frame themselves and write its bytes to text.
      // All other types download the file by id.
      if (owner_.device_type_ != 2110 && owner_.device_type_ != 2201) {
        return owner_.GetFileFromDeviceByTcp(id, text.c_str());
      }
      std::vector<uint8_t> frame;
      const QZ_STATE captured = device->capture_pri_frame(0, frame);
      if (captured != QZ_SUCCESS) {
        // The capture's own code is logged to the user log and returned.
        WriteUserLog(("SqCaptureOnce failed:" + std::to_string(captured)).c_str(), 1);
        return captured;
      }
      return writeBufferToFile(frame, text) ? QZ_SUCCESS : QZ_E_FILE_INVALID;
    }
    default:
      QZLOG(WARNING) << Name() << "{" << StateText(QZ_W_NOT_SUPPORT) << "} not support " << FeatureText(id);
      return QZ_W_NOT_SUPPORT;
  }
}

}  // namespace SQAPI
