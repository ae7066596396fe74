// The build from the function-capability text: modes written before it, the text, the rules after.
#include <iterator>

#include "capability_records.h"
#include "capability_tables.h"
#include "gige_capabilities.h"
#include "interface_gige.h"
#include "json_read.h"
#include "map_lock.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// These modes are set before the text is applied, so a value in the text replaces them.
constexpr int kAlwaysOn[] = {3002, 3003, 3011, 3104, 3106};
// Firmware older than the date tag: these exist whatever the text says.
constexpr int kOldFirmwareOn[] = {3101, 3102, 3103, 3004, 3005, 3009, 3013, 3014, 3110,
                                  3018, 3112, 5003, 5007, 5101, 5102, 3113, 3114};
// These are applied in FuncRules, after the text, so for old 2002 firmware they win over the text.
constexpr int kOld2002On[] = {3104, 3007, 3015, 3016, 3106, 3110, 3018, 3112};

}  // namespace

// Runs before the text, so every mode written here is only a default that the text can change.
void GigeCapabilities::FuncModesBefore() {
  MapLock lock(owner_.feature_mode_mutex_);
  auto& modes = owner_.feature_mode_;
  for (int id : kAlwaysOn) modes[id] = 1;
  if (!m_new_firmware) {
    for (int id : kOldFirmwareOn) modes[id] = 1;
    // This 0 survives FuncRules, because FuncRules only emplaces sync frame.
    modes[QZ_BOOL_ENABLE_SYNC_FRAME] = 0;
    const int type = owner_.device_type_;
    if (type == 1003 || type == 1004 || type == 1005) modes[3105] = 1;
  }
}

void GigeCapabilities::ApplyFuncText(const std::string& text) {
  // If the parsed document is not an object, the subscript below throws. ApplyCapabilityText
  // catches that, and the rules step still runs.
  nlohmann::json doc = ParseWholeJsonText(text);
  nlohmann::json& list = doc["capability_list"];
  // An absent capability_list becomes null and yields no elements.
  for (nlohmann::json& element : list) {
    if (!element.is_object()) continue;
    for (size_t k = 0; k < kFuncCapabilityKeyCount; ++k) {
      const FuncCapabilityKey& key = kFuncCapabilityKeys[k];
      const auto found = element.find(key.key);
      if (found == element.end()) continue;
      const int value = JsonInt(*found);
      switch (key.kind) {
        case FuncKeyKind::kAvoidIndex: {
          std::lock_guard<std::recursive_mutex> lock(owner_.api_mutex_);
          // Only the value 1 turns avoid-index on; any other value turns it off.
          owner_.m_avoid_index = value == 1;
          break;
        }
        case FuncKeyKind::kMultiMachine:
          SetMode(key.feature_id, value);
          // Any nonzero multi-machine value creates record 1751, range 0–3, value 0, enabled.
          if (value != 0) SetIntCapEntry(1751, 0, 3, 0, true);
          break;
        case FuncKeyKind::kImu:
          SetMode(key.feature_id, value);
          // With the IMU off, records 1101 and 1102 are written with their maximum as value and
          // set_enable false.
          if (value == 0) {
            SetIntCapEntry(1101, 0, 3, 3, false);
            SetIntCapEntry(1102, 0, 4, 4, false);
          }
          break;
        case FuncKeyKind::kMode:
          SetMode(key.feature_id, value);
          break;
      }
      break;
    }
  }
}

void GigeCapabilities::FuncRules() {
  {
    // The mode lock before the int-map lock.
    MapLock mode_lock(owner_.feature_mode_mutex_);
    MapLock int_lock(owner_.int_capability_mutex_);
    const auto mode = owner_.feature_mode_.find(1045);
    // 1045 is created only when it has no record and its mode is missing or nonzero.
    if (!owner_.int_capability_.count(1045) && (mode == owner_.feature_mode_.end() || mode->second != 0)) {
      owner_.int_capability_[1045] = IntRecord(true, 0, 0, 2, 1);
    }
  }
  MapLock lock(owner_.feature_mode_mutex_);
  auto& modes = owner_.feature_mode_;
  // The value 2 marks these as readable modes that GetBoolValue answers itself, without reading
  // the device.
  modes[QZ_BOOL_CONNECT_STATE] = 2;
  modes[QZ_BOOL_ENABLE_2D_SUPPORT] = 2;
  // emplace keeps any value that came from the text or from FuncModesBefore.
  modes.emplace(QZ_BOOL_ENABLE_SYNC_FRAME, 1);
  if (!m_new_firmware && owner_.device_type_ == 2002) {
    for (int id : kOld2002On) modes[id] = 1;
    modes[QZ_BOOL_ENABLE_SYNC_FRAME] = 0;
  }
  modes.emplace(QZ_BOOL_ENABLE_AUTO_RECONNECT, 1);
  modes.emplace(QZ_BOOL_ENABLE_RESEND, 1);
}

// The order matters: the defaults, then the text, then the rules. A bad text ends only its own
// step, and the rules still run.
void GigeCapabilities::InitFuncCapbility() {
  FuncModesBefore();
  ApplyCapabilityText(owner_.m_func_cap_file, &GigeCapabilities::ApplyFuncText,
                      " : parse func capility jsonfile failed, jsonfile:");
  FuncRules();
}

}  // namespace SQAPI
