// Float and bool feature values of the second family, and the temperature read.
#include "feature_names.h"
#include "interface_varrik.h"
#include "json_read.h"
#include "qz_log.h"
#include "varrik_ids.h"

namespace SQAPI {

namespace {

// Changing these bools changes the image sizes, so SetBoolValue calls update_size after them.
bool VarrikResizingBool(int id) { return id == 3016 || id == 3019 || id == 3106; }

}  // namespace

// The unused flag is ignored, and a null value is allowed: the result then goes to a scratch
// record.
QZ_STATE InterfaceVarrik::GetFloatValue(int id, QzFloatValueInfo* value, bool /*unused*/) {
  QZLOG(INFO) << channel_.log_prefix << "Get " << FeatureText(id);
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QzFloatValueInfo scratch{};
  QzFloatValueInfo& out = value != nullptr ? *value : scratch;
  // The three rates come from the host's counters, not the map. The other fields of the record are
  // zeroed.
  if (id == 2004 || id == 2005 || id == 2006) {
    out = QzFloatValueInfo{};
    out.cur_value = id == 2004 ? depth_rate_.load() : id == 2005 ? amp_rate_.load() : rgb_rate_.load();
    return QZ_SUCCESS;
  }
  QzFloatValueInfo entry{};
  if (!FindFloat(id, entry)) {
    QZLOG(WARNING) << channel_.log_prefix << " not support this type:" << FeatureText(id);
    return QZ_E_NOT_SUPPORT;
  }
  // Support 0 or 3 means the feature cannot be read, which is stricter than the set check on
  // set_enable.
  if (entry.support == 0.0f || entry.support == 3.0f) {
    const std::string text = std::string(" Not Support ") + FeatureText(id);
    SetLastError(text);
    QZLOG(WARNING) << channel_.log_prefix << text;
    return QZ_E_NOT_SUPPORT;
  }
  // The filter level is answered from the map without asking the camera.
  if (id == varrik::kFilterLevelId) {
    out = entry;
    return QZ_SUCCESS;
  }
  QZ_STATE r = check(id, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  float read = 0.0f;
  if (id == varrik::kDeviceTemperatureId || id == varrik::kSensorTemperatureId) {
    // A silent camera is a failure, not the last temperature.
    r = ReadTemperature();
    if (r != QZ_SUCCESS) return r;
    read = id == varrik::kDeviceTemperatureId ? device_temperature_.load() : laser_temperature_.load();
  } else {
    r = GetValueExchange(id, &read, 4);
    if (r != QZ_SUCCESS) return r;
  }
  // The entry is looked up again after the exchange. If that lookup fails, the copy found earlier
  // is updated and stored instead.
  FindFloat(id, entry);
  entry.cur_value = read;
  StoreFloat(id, entry);
  out = entry;
  QZLOG(WARNING) << channel_.log_prefix << "Get " << FeatureText(id) << " " << read;
  return QZ_SUCCESS;
}

QZ_STATE InterfaceVarrik::SetFloatValue(int id, float value) {
  QZLOG(INFO) << channel_.log_prefix << "Set " << FeatureText(id) << " " << value;
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QzFloatValueInfo entry{};
  if (!FindFloat(id, entry)) {
    QZLOG(WARNING) << channel_.log_prefix << " not support this type:" << FeatureText(id);
    return QZ_E_NOT_SUPPORT;
  }
  if (!entry.set_enable) {
    const std::string text = std::string(" Not Support ") + FeatureText(id);
    SetLastError(text);
    QZLOG(WARNING) << channel_.log_prefix << text;
    return QZ_E_NOT_SUPPORT;
  }
  // Written as a negated range test, so NaN also fails. Both ends are inclusive.
  if (!(value >= entry.min_value && value <= entry.max_value)) {
    QZLOG(ERROR) << channel_.log_prefix << "available range [" << entry.min_value << ", " << entry.max_value << "]";
    return QZ_E_INPUT_ILLEGAL;
  }
  if (id == varrik::kFilterLevelId) {
    QzIntValueInfo mode{};
    FindInt(varrik::kFilterModeId, mode);
    // The filter level can be set only while filter mode is the simple one. It goes through
    // SetFilterValue, not the value exchange.
    if (mode.cur_value == varrik::kFilterSimple) return SetFilterValue(id, static_cast<double>(value));
    QZLOG(ERROR) << channel_.log_prefix << "switch QZ_INT_FILTER_MODE to FILTER_SIMPLE first";
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  QZ_STATE r = check(id, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  // The float is sent as its four raw bytes.
  r = SetValueExchange(id, &value, 4);
  if (r != QZ_SUCCESS) return r;
  QZLOG(INFO) << channel_.log_prefix << "Set " << FeatureText(id) << " done";
  return QZ_SUCCESS;
}

// A null value is allowed. The connect state and 2-D support are answered without the mode map.
// Mode 0 or no mode means unsupported, and mode 3 means cannot be read. With from_cache, a cached
// value is returned without asking the camera, but only after the mode checks pass.
QZ_STATE InterfaceVarrik::GetBoolValue(int id, bool* value, bool from_cache) {
  QZLOG(INFO) << channel_.log_prefix << "Get " << FeatureText(id);
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  bool scratch = false;
  bool& out = value != nullptr ? *value : scratch;
  if (id == varrik::kConnectStateId) {
    out = IsOpened();
    return QZ_SUCCESS;
  }
  if (id == varrik::k2dSupportId) {
    out = true;
    return QZ_SUCCESS;
  }
  int mode = 0;
  if (!FindMode(id, mode) || mode == 0) {
    QZLOG(WARNING) << channel_.log_prefix << " not support this type:" << FeatureText(id);
    return QZ_E_NOT_SUPPORT;
  }
  if (mode == 3) {
    const std::string text = std::string("Not Support Get ") + FeatureText(id);
    SetLastError(text);
    QZLOG(WARNING) << channel_.log_prefix << text;
    return QZ_E_NOT_SUPPORT;
  }
  if (from_cache) {
    const auto cached = bool_cache_.find(id);
    if (cached != bool_cache_.end()) {
      out = cached->second != 0;
      return QZ_SUCCESS;
    }
  }
  QZ_STATE r = check(id, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  uint8_t byte = 0;
  // One byte is read, any non-zero byte counts as true, and the result refreshes the cache.
  r = GetValueExchange(id, &byte, 1);
  if (r != QZ_SUCCESS) return r;
  out = byte != 0;
  bool_cache_[id] = out ? 1 : 0;
  QZLOG(WARNING) << channel_.log_prefix << "Get " << FeatureText(id) << " " << static_cast<int>(byte);
  return QZ_SUCCESS;
}

QZ_STATE InterfaceVarrik::SetBoolValue(int id, bool value) {
  QZLOG(INFO) << channel_.log_prefix << "Set " << FeatureText(id) << " " << (value ? 1 : 0);
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  int mode = 0;
  // Mode 2 means the feature can be read but not set.
  if (!FindMode(id, mode) || mode == 0) {
    QZLOG(WARNING) << channel_.log_prefix << " not support this type:" << FeatureText(id);
    return QZ_E_NOT_SUPPORT;
  }
  if (mode == 2) {
    const std::string text = std::string("Not Support Set ") + FeatureText(id);
    SetLastError(text);
    QZLOG(WARNING) << channel_.log_prefix << text;
    return QZ_E_NOT_SUPPORT;
  }
  QZ_STATE r = check(id, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  // Checked after the device check, so a failing check is reported before the streaming refusal.
  if (streaming_ && id == varrik::kToDepthId) {
    QZLOG(ERROR) << channel_.log_prefix << " stop stream first";
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  const uint8_t byte = value ? 1 : 0;
  r = SetValueExchange(id, &byte, 1);
  if (r != QZ_SUCCESS) return r;
  // Sizes are refreshed before the cache is updated, and only after the camera accepted the value.
  if (VarrikResizingBool(id)) update_size();
  bool_cache_[id] = byte;
  QZLOG(INFO) << channel_.log_prefix << "Set " << FeatureText(id) << " done";
  return QZ_SUCCESS;
}

QZ_STATE InterfaceVarrik::ReadTemperature() {
  uint8_t answer[4] = {0};
  // The four bytes are read little-endian. The high half, doubled, is the device value and the low
  // half the laser value, each divided by 1000. For example, a high half of 20000 and a low half
  // of 30000 give 40.0 and 30.0.
  const QZ_STATE r = DirectRead(varrik::kTemperatureCommand, answer, 4);
  if (r != QZ_SUCCESS) return r;
  const uint32_t t = static_cast<uint32_t>(answer[0]) | static_cast<uint32_t>(answer[1]) << 8 |
                     static_cast<uint32_t>(answer[2]) << 16 | static_cast<uint32_t>(answer[3]) << 24;
  const uint32_t device = (t >> 16) * 2;
  const uint32_t laser = t & 0xFFFFu;
  device_temperature_ = static_cast<float>(device) / 1000.0f;
  laser_temperature_ = static_cast<float>(laser) / 1000.0f;
  QZLOG(WARNING) << channel_.log_prefix << "device Temperature: " << device << " laser Temperature:" << laser;
  return QZ_SUCCESS;
}

// Returns the stored device value after the read attempt; the read's result is not passed on.
float InterfaceVarrik::GetTemperature() {
  ReadTemperature();
  return device_temperature_;
}

}  // namespace SQAPI
