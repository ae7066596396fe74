// Exported functions of Camlink.
#include "qz_camera_api.h"

#include <exception>
#include <string>

#include "feature_names.h"
#include "qz_log.h"
#include "sdk_log.h"
#include "state_texts.h"

namespace {

constexpr const char* kApiVersion = "2.4.60,20251212";

// Runs an export body; an escaping exception becomes QZ_ERROR and one log line.
template <typename Body>
QZ_STATE Guarded(const char* name, Body body) {
  try {
    return static_cast<QZ_STATE>(body());
  } catch (const std::exception& e) {
    QZLOG(ERROR) << name << " exception:" << e.what();
  } catch (...) {
    QZLOG(ERROR) << name << " unknown exception";
  }
  return QZ_ERROR;
}

}  // namespace

extern "C" {

QZ_API const char* SqGetErrorStateString(int state) { return SQAPI::StateText(state); }

QZ_API const char* SqGetErrorString(int state) { return SqGetErrorStateString(state); }

QZ_API const char* GetFeatureString(int feature_id) {
  thread_local std::string decimal;
  if (feature_id >= 0 && feature_id < SQAPI::kCommandNameCount) return SQAPI::CommandName(feature_id).c_str();
  int id = feature_id;
  if (id > 10000) id -= 10000;
  if (const char* name = SQAPI::FindFeatureName(id)) return name;
  // Unnamed ids, and ids below 65 outside the command table, answer their decimal text.
  QZLOG(INFO) << "Not found this cmd:" << id;
  decimal = std::to_string(id);
  return decimal.c_str();
}

QZ_API const char* SqGetApiVersion(void) { return kApiVersion; }

QZ_API QZ_STATE SqSetInfoOutput(int level, bool console, const char* folder, int /*reserved*/) {
  return Guarded("SqSetInfoOutput", [&] { return SQAPI::SetInfoOutput(level, console, folder); });
}

QZ_API QZ_STATE SqLog(const char* text) {
  return Guarded("SqLog", [&] { return SQAPI::WriteUserLog(text, 1); });
}

QZ_API QZ_STATE SqLogEx(const char* text, int level) {
  return Guarded("SqLogEx", [&] { return SQAPI::WriteUserLog(text, level); });
}

}  // extern "C"
