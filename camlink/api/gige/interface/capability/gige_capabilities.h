// Capability maps of the GigE interface: built from the camera's parameter-capability,
// function-capability and filter texts with built-in defaults and rules, and the typed reads that
// consult them. The maps and their mutexes are InterfaceBase's; this part owns the filter lock, the
// model flags and the 2-D output shape.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "qz_camera_types.h"

namespace SQAPI {

class InterfaceGige;
struct GuardFlags;

class GigeCapabilities {
 public:
  explicit GigeCapabilities(InterfaceGige& owner) : owner_(owner) {}

  // The whole build: parameter text, function text, filter text, then the derived entries. Adds and
  // overwrites, never removes.
  void InitCapilityList();
  void InitParamCapbility();
  void InitFuncCapbility();
  void InitFilterCapility();
  // Record 1026 from the cached distance-to-Z switch (3104); always 0.
  int InitDepthDataType();
  // Create or replace one record: support 1 (int); 2.0 for 2004-2006 and 2101-2106, else 1.0 (float).
  QzIntValueInfo SetIntCapEntry(int id, int min, int max, int value, bool set_enable);
  QzFloatValueInfo SetFloatCapEntry(int id, float min, float max, float value, bool set_enable);

  // The typed reads: device-state checks, the capability record, then the value.
  QZ_STATE GetIntValue(int id, QzIntValueInfo* out, bool cached_only);
  QZ_STATE GetFloatValue(int id, QzFloatValueInfo* out);
  QZ_STATE GetBoolValue(int id, bool* out);
  QZ_STATE GetStringValue(int id, char** out);
  bool GetOneParam(int id, unsigned& value);

  // The feature writer (gige_feature_writer.cpp): counting-style gate, the streaming refusals, the
  // host-processing adjustment of 1070, the device write and the follow-ups. Runs under whatever map
  // lock its caller holds (taken through MapLock, the feature-mode lock before the int-map lock).
  QZ_STATE SetCapability(int id, unsigned value);
  // 5001, 5009, 5010 fetch a frame (1000 ms); any other command needs a mode entry and is written as
  // 1 under the feature-mode lock.
  QZ_STATE SetCmd(int id);
  // One raw register write, 300 ms: 0, -1 not acknowledged, or the gate's code.
  QZ_STATE SetRegValue(unsigned& address, unsigned& value);
  // The typed setters (gige_typed_setters.cpp, gige_string_setter.cpp): remembering-style gate, the
  // capability record, the rules of the id, then SetCapability. SetIntValue holds the feature-mode
  // and int-map locks (in that order) to its return, SetFloatValue the float-map lock and
  // SetBoolValue the feature-mode lock.
  QZ_STATE SetIntValue(int id, int value);
  QZ_STATE SetFloatValue(int id, float value);
  QZ_STATE SetBoolValue(int id, bool value);
  QZ_STATE SetStringValue(int id, const char* value);
  // Device types that run on-board applications: 2002, 2101, 2108, 2110 and 2201.
  static bool is_onboard_algor_device(int device_type);

  // m_new_firmware starts true and is only ever cleared, before a build.
  bool new_firmware() const { return m_new_firmware; }
  void clear_new_firmware() { m_new_firmware = false; }
  bool new_filter_model() const { return m_new_filter_model; }
  int channels_2d() const { return channels_2d_; }
  int data_type_2d() const { return data_type_2d_; }
  std::mutex& filter_json_lock() { return filter_json_lock_; }

 private:
  // The parameter text's elements into the maps; throws the JSON library's errors.
  void ApplyParamText(const std::string& text);
  void ApplyFuncText(const std::string& text);
  void ParamDefaults();
  void ParamRules();
  void FuncModesBefore();
  void FuncRules();
  // Features of a sensor with a fault: modes 0, int records unsupported, cache entries 0.
  void SwitchOffSensor(const int* modes, size_t mode_count, const int* ints, size_t int_count,
                       const int* cached, size_t cached_count);
  void SetMode(int id, int mode);
  // The value of 1070 as it goes to the camera: the 3-D steps (with the depth filter) all or none,
  // by whether the camera offers 3-D binning, and the two 2-D steps together.
  unsigned AdjustHostProcessing(unsigned value);
  // The device-state checks of a read (device present, open and, with_connected, not reconnecting):
  // 0, or the failed check's code with its lines and the last-error text.
  QZ_STATE ReadChecks(const char* operation, GuardFlags& flags, bool with_connected);
  // The warning of a feature without a readable record or mode; answers 2.
  QZ_STATE NotSupported(int id);
  // Applies a capability text (taken under the API mutex); a parse or type error is logged with
  // failure_text and the text, and ends only this step.
  void ApplyCapabilityText(const std::string& text, void (GigeCapabilities::*apply)(const std::string&),
                           const char* failure_text);
  // The filter-text edit of 1090-1093 and 1095: key set in a copy of the filter text, the copy
  // written to the camera, then the record's value. The caller holds the int-map lock.
  QZ_STATE EditFilterLevel(int id, const char* key, int value);
  // Loading a parameter group (1076): the write, then the device information read again.
  QZ_STATE LoadParamsGroup(int value);
  // After a write that changes the camera's parameters (1076, 4008): the extended device
  // information, then the refresh. -10 when the first fails, else the refresh's answer; each
  // failure logged with the feature's name.
  QZ_STATE ReloadDeviceInfo(int after);
  // The host-side 2-D output format (1048).
  QZ_STATE SetOutputFormat(int value);
  // The device name of the log lines.
  const std::string& Name() const;

  InterfaceGige& owner_;
  std::atomic<bool> m_new_firmware{true};
  std::atomic<bool> m_new_filter_model{false};  // only ever goes from false to true
  std::atomic<int> channels_2d_{1};
  std::atomic<int> data_type_2d_{0};
  // Guards the owner's m_filter_file and m_filter_func, and the texts below while they are written.
  std::mutex filter_json_lock_;
  // The texts GetStringValue hands out for 4001, 4004, 4109 and 4010, one per id: valid until the
  // next read of the same id.
  std::string version_text_;
  std::string filter_func_text_;
  std::string filter_file_text_;
  std::string custom_id_text_;
};

}  // namespace SQAPI
