// Int feature values of the second family, and the filter way of the filter mode and levels.
#include <stdexcept>

#include "feature_names.h"
#include "interface_varrik.h"
#include "json_read.h"
#include "qz_log.h"
#include "varrik_ids.h"

namespace SQAPI {

namespace {

// Ids answered from their entry, never read from the camera.
bool VarrikHostOnlyInt(int id) {
  // GetIntValue answers these ids from their stored entry without calling check or reading the
  // camera. 1090 and the three filter levels are written through SetFilterValue, which updates the
  // entry only after the camera has accepted the new filter text.
  return id == 1026 || id == 1035 || id == 1047 || id == 1090 || id == 1091 || id == 1092 || id == 1095;
}
// SetIntValue accepts these level ids only while the stored filter mode is kFilterNormal.
bool VarrikFilterLevel(int id) { return id == 1091 || id == 1092 || id == 1095; }
// Refused while streaming.
bool VarrikStreamLockedInt(int id) { return id == 1025 || id == 1045 || id == 1070 || id == 1077 || id == 1736; }
// Followed by a size refresh.
bool VarrikResizingInt(int id) {
  // After a successful camera write of any of these ids, SetIntValue calls update_size.
  return id == 1021 || id == 1022 || id == 1023 || id == 1024 || id == 1025 || id == 1045 || id == 1077;
}

// Gives the JSON key a level is written under in the filter text. Every other id, including
// kFilterLevelId (2001), falls to "filter_level".
const char* VarrikFilterKey(int id) {
  switch (id) {
    case 1091:
      return "smooth_level";
    case 1092:
      return "noise_level";
    case 1095:
      return "fill_level";
    default:
      return "filter_level";
  }
}

}  // namespace

// When value is null the result goes to a local scratch, so the call still reads the camera and
// updates the stored entry.
QZ_STATE InterfaceVarrik::GetIntValue(int id, QzIntValueInfo* value, bool from_cache) {
  QZLOG(INFO) << channel_.log_prefix << "Get " << FeatureText(id);
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QzIntValueInfo scratch{};
  QzIntValueInfo& out = value != nullptr ? *value : scratch;
  QzIntValueInfo entry{};
  if (!FindInt(id, entry)) {
    // Trigger mode without a table entry is answered from trigger_mode_, with a fixed range of 0
    // to 1.
    if (id == varrik::kTriggerModeId) {
      out = QzIntValueInfo{};
      out.set_enable = true;
      out.cur_value = trigger_mode_;
      out.max_value = 1;
      out.min_value = 0;
      return QZ_SUCCESS;
    }
    // Without a table entry, alignment is reported as the bool kToDepthId, mapped to 0 or 1.
    if (id == varrik::kRgbdAlignId) {
      bool on = false;
      const QZ_STATE r = GetBoolValue(varrik::kToDepthId, &on, false);
      if (r != QZ_SUCCESS) {
        varrik::PauseAfterFailure();
        return r;
      }
      out = QzIntValueInfo{};
      out.set_enable = true;
      out.cur_value = on ? 1 : 0;
      out.max_value = 1;
      out.min_value = 0;
      return QZ_SUCCESS;
    }
    QZLOG(WARNING) << channel_.log_prefix << " not support this type:" << FeatureText(id);
    return QZ_E_NOT_SUPPORT;
  }
  // A cached read returns the stored entry as it is: no check, no camera exchange, no StoreSize.
  if (from_cache) {
    out = entry;
    return QZ_SUCCESS;
  }
  if (!VarrikHostOnlyInt(id)) {
    QZ_STATE r = check(id, true);
    if (r != QZ_SUCCESS) {
      varrik::PauseAfterFailure();
      return r;
    }
    int32_t camera_value = 0;
    // The camera answers in a 4-byte int32.
    r = GetValueExchange(id, &camera_value, 4);
    if (r != QZ_SUCCESS) return r;
    // The entry is looked up again so that only cur_value is replaced when it is stored back.
    FindInt(id, entry);
    entry.cur_value = camera_value;
    StoreInt(id, entry);
  }
  out = entry;
  // StoreSize runs for every uncached read, host-only ids included.
  StoreSize(id, entry.cur_value);
  QZLOG(WARNING) << channel_.log_prefix << "Get " << FeatureText(id) << " " << entry.cur_value;
  return QZ_SUCCESS;
}

// Checks run in a fixed order: table entry, set_enable, inclusive range, then the streaming lock.
// An out-of-range value is therefore reported even while streaming.
QZ_STATE InterfaceVarrik::SetIntValue(int id, int value) {
  QZLOG(INFO) << channel_.log_prefix << "Set " << FeatureText(id) << " " << value;
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QzIntValueInfo entry{};
  if (!FindInt(id, entry)) {
    if (id == varrik::kTriggerModeId) {
      // Value 2 is refused. Any other value is stored in trigger_mode_ with no range check,
      // because there is no entry to check against.
      if (value == 2) return QZ_E_NOT_SUPPORT;
      trigger_mode_ = value;
      return QZ_SUCCESS;
    }
    if (id == varrik::kRgbdAlignId) {
      const QZ_STATE r = SetBoolValue(varrik::kToDepthId, value != 0);
      if (r != QZ_SUCCESS) varrik::PauseAfterFailure();
      return r;
    }
    QZLOG(WARNING) << channel_.log_prefix << " not support this type:" << FeatureText(id);
    return QZ_E_NOT_SUPPORT;
  }
  if (!entry.set_enable) {
    const std::string text = std::string("Not Support Set ") + FeatureText(id);
    SetLastError(text);
    QZLOG(WARNING) << channel_.log_prefix << text;
    return QZ_E_NOT_SUPPORT;
  }
  // The range is inclusive: with min 0 and max 3, 3 is accepted and 4 returns QZ_E_INPUT_ILLEGAL.
  if (value < entry.min_value || value > entry.max_value) {
    QZLOG(ERROR) << channel_.log_prefix << "available range [" << entry.min_value << ", " << entry.max_value << "]";
    return QZ_E_INPUT_ILLEGAL;
  }
  if (streaming_ && VarrikStreamLockedInt(id)) {
    QZLOG(ERROR) << channel_.log_prefix << " stop stream first";
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  if (id == varrik::kFilterModeId) return SetFilterValue(id, value);
  if (VarrikFilterLevel(id)) {
    QzIntValueInfo mode{};
    FindInt(varrik::kFilterModeId, mode);
    // The mode is taken from its stored entry, not read back from the camera.
    if (mode.cur_value == varrik::kFilterNormal) return SetFilterValue(id, value);
    QZLOG(ERROR) << channel_.log_prefix << "switch QZ_INT_FILTER_MODE to FILTER_NORMAL first";
    return QZ_E_INPUT_ILLEGAL;
  }
  QZ_STATE r = check(id, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  const int32_t wire = value;
  r = SetValueExchange(id, &wire, 4);
  if (r != QZ_SUCCESS) return r;
  // These member mirrors change only after the camera has accepted the write.
  if (id == varrik::kBitDepthId) bit_depth_ = value;
  if (id == varrik::kTriggerModeId) trigger_mode_ = value;
  if (VarrikResizingInt(id)) update_size();
  QZLOG(INFO) << channel_.log_prefix << "Set " << FeatureText(id) << " done";
  return QZ_SUCCESS;
}

// Edits the cached filter JSON m_filter_file and sends the whole text to the camera. filter_mutex_
// is held only while editing and while storing, not during the exchange.
QZ_STATE InterfaceVarrik::SetFilterValue(int id, const nlohmann::json& value) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(filter_mutex_);
    try {
      // A parse failure or a non-object throws and is caught below, returning QZ_E_FILE_INVALID
      // with m_filter_file unchanged.
      nlohmann::json doc = ParseWholeJsonText(m_filter_file);
      if (!doc.is_object()) throw std::runtime_error("the filter text is not a JSON object");
      if (id == varrik::kFilterModeId) {
        doc["filter_mode"] = value;
      } else {
        // If the container is missing, the key goes at the top level. For example, id 1092 on
        // {"filter_mode":2} adds a top-level "noise_level".
        const char* container = id == varrik::kFilterLevelId ? "filter_simple" : "filter_module";
        nlohmann::json& target = doc.contains(container) ? doc[container] : doc;
        target[VarrikFilterKey(id)] = value;
      }
      text = doc.dump();
    } catch (const std::exception& e) {
      const std::string error = std::string("process filter params faild ") + e.what();
      SetLastError(error);
      QZLOG(ERROR) << channel_.log_prefix << error;
      return QZ_E_FILE_INVALID;
    }
  }
  // If the camera refuses the text, both the cached text and the entry keep their old values.
  const QZ_STATE r = SetStringValue_3072(varrik::kFilterParamsId, text);
  if (r != QZ_SUCCESS) return r;
  // Only what the camera took is kept.
  {
    std::lock_guard<std::mutex> lock(filter_mutex_);
    m_filter_file = text;
  }
  // kFilterLevelId is kept as a float entry; every other id reaching here is kept as an int entry.
  if (id == varrik::kFilterLevelId) {
    QzFloatValueInfo entry{};
    FindFloat(id, entry);
    entry.cur_value = value.get<float>();
    StoreFloat(id, entry);
  } else {
    QzIntValueInfo entry{};
    FindInt(id, entry);
    entry.cur_value = value.get<int>();
    StoreInt(id, entry);
  }
  return QZ_SUCCESS;
}

}  // namespace SQAPI
