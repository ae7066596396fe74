// The parameter set-up after every connection: version, capability texts, channel counts, sizes, the
// trigger mode and stream switches, the filter entries and the camera clock.
#include <ctime>
#include <vector>

#include "interface_varrik.h"
#include "json_read.h"
#include "qz_log.h"
#include "varrik_ids.h"

namespace SQAPI {

namespace {

// Command numbers of the camera's protocol that read the two capability texts and set the clock.
constexpr int kParamCapCommand = 7;
constexpr int kFuncCapCommand = 8;
constexpr int kClockCommand = 38;
constexpr long kVersionBytes = 127;    // its buffer is 128 bytes, with room for the terminator
// Each capability text is read as one fixed block of this size. The buffer has one extra zero
// byte, so the text is always terminated.
constexpr long kCapabilityBytes = 3072;
constexpr long kClockBytes = 64;

// The filter levels in "filter_module" (or at the top level) and their features.
constexpr struct {
  const char* key;
  int id;
} kVarrikFilterLevels[] = {{"fill_level", 1095}, {"noise_level", 1092}, {"smooth_level", 1091}};

}  // namespace

// Runs after each connection. Every step is tried even when an earlier one failed, and the open
// fails only at the end: on the greeting first, then on the first capability text that could not
// be read. initialised_ is cleared first, so a failing set-up leaves it false.
QZ_STATE InterfaceVarrik::InitParams() {
  initialised_ = false;
  SetLastError("");
  // The failure of a capability text that could not be read: the open fails with it.
  std::string unread;
  const int64_t timeout = varrik::VarrikChannel::kDataTimeoutMs;

  // The zeroed 128-byte buffer gets at most 127 bytes, so the text is always terminated.
  char version[kVersionBytes + 1] = {0};
  if (channel_.SendCmd(varrik::kVersionId) == QZ_SUCCESS &&
      channel_.RevData(version, 0, timeout, kVersionBytes) == QZ_SUCCESS) {
    const std::string text(version);
    // Splits at the first '#'. For example, "1.2#3.4" gives firmware "1.2" and algorithm "3.4".
    // Without a '#', the algorithm version is left as it was.
    const size_t hash = text.find('#');
    if (hash != std::string::npos) {
      device_info_.firmware_ver = text.substr(0, hash);
      device_info_.algor_version = text.substr(hash + 1);
    } else {
      device_info_.firmware_ver = text;
    }
  }

  auto read_text = [&](int command, std::string& into, const char* label) {
    std::vector<char> block(kCapabilityBytes + 1, 0);
    if (channel_.SendCmd(command) != QZ_SUCCESS ||
        channel_.RevData(block.data(), kCapabilityBytes, timeout) != QZ_SUCCESS) {
      // Only the first failure's error is kept. A later one does not overwrite it.
      if (unread.empty()) unread = InterfaceBase::GetLastError();
      return false;
    }
    into = block.data();
    QZLOG(INFO) << channel_.log_prefix << label << into;
    return true;
  };
  // A capability text is parsed only if it was read in this set-up; otherwise its parser is not
  // called at all.
  if (read_text(kParamCapCommand, m_cap_file, " m_cap_file:")) init_params_capility();
  if (read_text(kFuncCapCommand, m_func_cap_file, " m_func_cap_file:")) init_func_capility();

  // The values read here are thrown away; only the calls are needed. They run after both
  // capability texts are parsed, and update_size after the channel counts.
  QzIntValueInfo number{};
  GetIntValue(1031, &number, false);
  GetIntValue(1046, &number, false);
  update_size();
  GetIntValue(1069, &number, false);
  bool flag = false;
  for (int id : {3002, 3003, 3011}) GetBoolValue(id, &flag, false);
  InitFilterEntries();
  SetCameraClock();
  channel_.Touch();

  // A non-empty greeting fails the open even when everything else succeeded.
  if (!greeting_.empty()) {
    SetLastError(greeting_);
    return QZ_E_DEVICE_INIT_FAILED;
  }
  if (!unread.empty()) {
    SetLastError(unread);
    return QZ_E_DEVICE_INIT_FAILED;
  }
  initialised_ = true;
  // A fresh set-up clears any earlier software trigger, so SetCmd's new-frame check fails until
  // the next trigger.
  triggered_ = false;
  return QZ_SUCCESS;
}

void InterfaceVarrik::InitFilterEntries() {
  char* text = nullptr;
  // When the filter text cannot be read, filter mode is fixed at 1 and read-only. Any earlier
  // support other than 0 is kept.
  if (GetStringValue_3072(varrik::kFilterInnerId, &text) != QZ_SUCCESS) {
    QzIntValueInfo entry{};
    FindInt(varrik::kFilterModeId, entry);
    entry.set_enable = false;
    entry.cur_value = 1;
    entry.max_value = 1;
    entry.min_value = 1;
    if (entry.support == 0) entry.support = 1;
    StoreInt(varrik::kFilterModeId, entry);
    return;
  }
  // The parse runs under filter_mutex_, while the failed-read branch above does not take it.
  std::lock_guard<std::mutex> lock(filter_mutex_);
  try {
    const nlohmann::json doc = ParseWholeJsonText(m_filter_file);
    // One record is reused for the mode and the three levels. Each gets range 0 to 3 and is
    // settable, with only cur_value changed between stores.
    QzIntValueInfo entry{};
    entry.set_enable = true;
    entry.max_value = 3;
    entry.min_value = 0;
    entry.support = 1;
    if (doc.contains("filter_mode")) {
      entry.cur_value = JsonInt(doc.at("filter_mode"));
      StoreInt(varrik::kFilterModeId, entry);
    }
    // Levels are read from "filter_module" when present, else from the top level; "filter_simple"
    // below works the same way.
    const nlohmann::json& module = doc.contains("filter_module") ? doc.at("filter_module") : doc;
    for (const auto& level : kVarrikFilterLevels) {
      if (!module.contains(level.key)) continue;
      entry.cur_value = JsonInt(module.at(level.key));
      StoreInt(level.id, entry);
    }
    const nlohmann::json& simple = doc.contains("filter_simple") ? doc.at("filter_simple") : doc;
    if (simple.contains("filter_level")) {
      QzFloatValueInfo level{};
      level.set_enable = true;
      level.cur_value = JsonFloat(simple.at("filter_level"));
      level.max_value = 1.0f;
      level.min_value = 0.0f;
      level.support = 1.0f;
      StoreFloat(varrik::kFilterLevelId, level);
    }
  } catch (...) {
    QZLOG(ERROR) << channel_.log_prefix << "process filter params faild";
  }
}

void InterfaceVarrik::SetCameraClock() {
  char block[kClockBytes] = {0};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Writes "YYYY/MM/DD HH:MM:SS" (19 characters and a terminator) into the zeroed block, and the
  // whole 64-byte block is sent.
  std::strftime(block, sizeof block, "%Y/%m/%d %H:%M:%S", &local);
  // The clock is sent only after the camera acknowledges the command. A failure here is silent and
  // does not fail InitParams.
  if (channel_.SendCmd(kClockCommand) != QZ_SUCCESS || channel_.RevCmd() != QZ_SUCCESS) return;
  // No acknowledgement is awaited: a late one is drained before the next command.
  channel_.SendData(block, kClockBytes);
}

}  // namespace SQAPI
