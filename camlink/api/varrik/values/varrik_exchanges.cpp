// The value exchanges of the command channel and the interface's access to the capability maps.
#include "common.h"
#include "interface_varrik.h"
#include "varrik_ids.h"

namespace SQAPI {

// The read handshake: the get command (id plus kGetOffset), an acknowledgement, a zero command,
// then exactly length bytes into out. It stops at the first failing step and pauses after any
// failure.
QZ_STATE InterfaceVarrik::GetValueExchange(int id, void* out, long length) {
  QZ_STATE r = channel_.SendCmd(id + varrik::kGetOffset);
  if (r == QZ_SUCCESS) r = channel_.RevCmd();
  if (r == QZ_SUCCESS) r = channel_.SendCmd(0);
  if (r == QZ_SUCCESS) r = channel_.RevData(static_cast<char*>(out), length, varrik::VarrikChannel::kDataTimeoutMs);
  if (r != QZ_SUCCESS) varrik::PauseAfterFailure();
  return r;
}

// The write handshake: the id, an acknowledgement, the length bytes of data, then a second
// acknowledgement. As with the read, it pauses once after whichever step failed.
QZ_STATE InterfaceVarrik::SetValueExchange(int id, const void* data, long length) {
  QZ_STATE r = channel_.SendCmd(id);
  if (r == QZ_SUCCESS) r = channel_.RevCmd();
  if (r == QZ_SUCCESS) r = channel_.SendData(static_cast<const char*>(data), length);
  if (r == QZ_SUCCESS) r = channel_.RevCmd();
  if (r != QZ_SUCCESS) varrik::PauseAfterFailure();
  return r;
}

// Unlike GetValueExchange, the answer follows the command directly, with no acknowledgement or
// zero command in between.
QZ_STATE InterfaceVarrik::DirectRead(int code, void* out, long length) {
  QZ_STATE r = channel_.SendCmd(code);
  if (r == QZ_SUCCESS) r = channel_.RevData(static_cast<char*>(out), length, varrik::VarrikChannel::kDataTimeoutMs);
  if (r != QZ_SUCCESS) varrik::PauseAfterFailure();
  return r;
}

// Each map has its own mutex, and each lookup or store holds only that one. Records are copied in
// and out, so callers never hold a reference into a map.
bool InterfaceVarrik::FindInt(int id, QzIntValueInfo& out) {
  std::lock_guard<std::mutex> lock(int_capability_mutex_);
  const auto it = int_capability_.find(id);
  if (it == int_capability_.end()) return false;
  out = it->second;
  return true;
}

// Overwrites any earlier entry for the id.
void InterfaceVarrik::StoreInt(int id, const QzIntValueInfo& entry) {
  std::lock_guard<std::mutex> lock(int_capability_mutex_);
  int_capability_[id] = entry;
}

bool InterfaceVarrik::FindFloat(int id, QzFloatValueInfo& out) {
  std::lock_guard<std::mutex> lock(float_capability_mutex_);
  const auto it = float_capability_.find(id);
  if (it == float_capability_.end()) return false;
  out = it->second;
  return true;
}

void InterfaceVarrik::StoreFloat(int id, const QzFloatValueInfo& entry) {
  std::lock_guard<std::mutex> lock(float_capability_mutex_);
  float_capability_[id] = entry;
}

bool InterfaceVarrik::FindMode(int id, int& mode) {
  std::lock_guard<std::mutex> lock(feature_mode_mutex_);
  const auto it = feature_mode_.find(id);
  if (it == feature_mode_.end()) return false;
  mode = it->second;
  return true;
}

void InterfaceVarrik::StoreMode(int id, int mode) {
  std::lock_guard<std::mutex> lock(feature_mode_mutex_);
  feature_mode_[id] = mode;
}

}  // namespace SQAPI
