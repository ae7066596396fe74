// SpecialControl: the text commands of the on-board applications (obstacle avoidance, vision
// location with map building, relocation, odometry, laser input) and the trigger timings.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capability/dotted_version.h"
#include "capability/map_lock.h"
#include "config.h"
#include "feature_names.h"
#include "filter_json.h"
#include "gige_registers.h"
#include "gige_text_commands.h"
#include "interface_gige.h"
#include "json_read.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// Algorithm modes compared with the mode SpecialControl reads: obstacle commands accept 1 or 4,
// location commands only 3.
constexpr int kModeAvoidObstacle = 1;
constexpr int kModeVisionLocation = 3;
constexpr int kModeAvoidObstacle2 = 4;
constexpr unsigned int kLaserPoseAddr = 0x1002C9F0;
constexpr unsigned int kObstacleIndexReg = reg::z7_obstacle_mode_reg;
// Upload type passed to UpLoadFiles for an imported location map.
constexpr int kUploadMapFile = 11;
// Firmware after this version takes application commands as they are; older firmware gets them
// translated into the single commands.
constexpr const char* kWholeCommandVersion = "1.1.49";

// Byte counts copied from the caller's value; packing and the static_asserts keep the two structs
// at exactly these sizes, so ApplicationCommand can pass them where raw blocks are read.
constexpr size_t kRelocPoseBytes = 24;
constexpr size_t kOdomBytes = 32;

#pragma pack(push, 1)
struct RelocPose {
  double x, y, theta;
};
struct OdomPose {
  int64_t timestamp;
  double x, y, theta;
};
#pragma pack(pop)
static_assert(sizeof(RelocPose) == kRelocPoseBytes, "relocation pose layout");
static_assert(sizeof(OdomPose) == kOdomBytes, "odometry layout");

const char* const kObstacleRefusal =
    "{ QZ_E_FUNCTION_CALL_LOGIC_ERROR } algorithm not match, set MODE_AVOID_OBSTACLE or MODE_AVOID_OBSTACLE2 first, ";
const char* const kObstacleModeRefusal =
    "{ QZ_E_FUNCTION_CALL_LOGIC_ERROR } algorithm not match, set MODE_AVOID_OBSTACLE  or MODE_AVOID_OBSTACLE2 first, ";
const char* const kLocationRefusal = "{ QZ_E_FUNCTION_CALL_LOGIC_ERROR } algorithm not match, set MODE_VISION_LOCATION first,";
const char* const kLocationRefusalSpaced =
    "{ QZ_E_FUNCTION_CALL_LOGIC_ERROR } algorithm not match, set MODE_VISION_LOCATION first, ";
const char* const kExportRefusal = "{QZ_E_FUNCTION_CALL_LOGIC_ERROR} algorithm not match, set MODE_VISION_LOCATION first,";

bool IsObstacleCommand(const std::string& c) {
  return c == "GetObstacleIO" || c == "SetObstacleMode" || c == "SetObstacleIndex" || c == "GetObstacleIndex";
}
bool IsLocationCommand(const std::string& c) {
  return c == "SetRelocPose" || c == "SetOdomData" || c == "SetLaserPose" || c == "SetLaserData" ||
         c == "SetMapName" || c == "EnableBuildMap" || c == "EnableLocation" || c == "ImportLocationMapFile" ||
         c == "ExportLocationMapFile" || c == "ExportBuildMapFile";
}
bool IsTriggerCommand(const std::string& c) {
  return c == "SetTriggerFilterTime" || c == "GetTriggerFilterTime" || c == "SetTriggerMinPeriod" ||
         c == "GetTriggerMinPeriod";
}

// Picks the refusal text logged for a location command issued outside mode 3.
const char* LocationRefusal(const std::string& c) {
  if (c == "ExportLocationMapFile" || c == "ExportBuildMapFile") return kExportRefusal;
  if (c == "SetOdomData" || c == "SetLaserPose" || c == "SetLaserData" || c == "SetMapName") {
    return kLocationRefusalSpaced;
  }
  return kLocationRefusal;
}

// The pose values of a legacy application command: among the members of the command's own object
// (the form the viewer sends), else beside the command key at the top level.
struct PoseValues {
  double x = 0, y = 0, theta = 0;
  int64_t timestamp = 0;
};

// doc.at throws for a missing key, so callers check the key first. The command's own object is
// searched first; if any value is missing there, the whole document is searched, and those reads
// overwrite what was found.
bool ReadPose(const nlohmann::json& doc, const char* key, bool with_timestamp, PoseValues& out) {
  const auto read_in = [&](const std::string& text) {
    return findJsonValueByKey<double>(text, "x", &out.x, false) && findJsonValueByKey<double>(text, "y", &out.y, false) &&
           findJsonValueByKey<double>(text, "theta", &out.theta, false) &&
           (!with_timestamp || findJsonValueByKey<int64_t>(text, "timestamp", &out.timestamp, false));
  };
  const nlohmann::json& inner = doc.at(key);
  if (inner.is_object() && read_in(inner.dump())) return true;
  return read_in(doc.dump());
}

}  // namespace

// The guard needs a present, open and connected device, and a null value is refused with a
// repeat-limited log line. Statistics bypass the mode check; every other command is routed by
// name, and an unknown name answers QZ_W_NOT_SUPPORT.
QZ_STATE GigeTextCommands::SpecialControl(const std::string& command, void* value) {
  static GuardSites sites;
  static RepeatLogSite null_site;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked =
      owner_.Guard(QZ_LOG_PLACE, sites, "SpecialControl", kCheckPresent | kCheckOpen | kCheckConnected, device);
  if (checked != QZ_SUCCESS) return checked;
  if (!RepeatLogCheck(QZ_LOG_PLACE, null_site, value != nullptr, [&] {
        return owner_.device_name_ + "  SpecialControl input value is NULL, param:" + command;
      })) {
    return QZ_E_INPUT_ILLEGAL;
  }
  if (command == "GetStreamStatistics") {
    device->get_stream_statistics(*static_cast<QzStreamStatistics*>(value));
    return QZ_SUCCESS;
  }
  unsigned int cached_mode = 0;
  // When the mode cannot be read, the last cached mode is used.
  if (device->get_one_param(QZ_INT_ALGORITHM_MODE, cached_mode, true)) {
    owner_.frames_.set_algor_mode(static_cast<int>(cached_mode));
  }
  const int mode = owner_.frames_.algor_mode();

  if (IsObstacleCommand(command)) return ObstacleCommand(command, value, mode);
  if (IsLocationCommand(command)) return LocationCommand(command, value, mode);
  if (command == "ApplicationCommand") return ApplicationCommand(value);
  if (IsTriggerCommand(command)) return TriggerCommand(command, value);
  return QZ_W_NOT_SUPPORT;
}

QZ_STATE GigeTextCommands::ObstacleCommand(const std::string& command, void* value, int mode) {
  static RepeatLogSite mode_site, json_site, register_site, index_site;
  const std::string& name = owner_.device_name_;
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;
  const bool obstacle_mode = mode == kModeAvoidObstacle || mode == kModeAvoidObstacle2;
  const auto mode_check = [&](const char* text) {
    return RepeatLogCheck(QZ_LOG_PLACE, mode_site, obstacle_mode, [&] {
      return name + text + command + " current algor_mode:" + std::to_string(mode);
    });
  };
  // value is read as an int for every obstacle command: output for the Get commands, input for the
  // Set commands.
  int& io = *static_cast<int*>(value);

  if (command == "GetObstacleIO") {
    if (!mode_check(kObstacleRefusal)) return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
    // The cached result seeds the register read; when the read fails, io still gets the cached
    // value and the read's error is returned.
    unsigned int result = owner_.frames_.avoid_io_result();
    const QZ_STATE read = device->operate_register(reg::AVOID_IO_RESULT_REG, result, true);
    if (read == QZ_SUCCESS) owner_.frames_.set_avoid_io_result(result);
    io = static_cast<int>(owner_.frames_.avoid_io_result());
    return read;
  }

  if (command == "SetObstacleMode") {
    // The zone is taken and logged before the mode check, so refused calls are logged too.
    const int zone = io;
    QZLOG(WARNING) << name << command << zone;
    if (!mode_check(kObstacleModeRefusal)) return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
    // The current algorithm JSON is read from the device, its zone edited, and written back
    // through SetConfigJsonParams, which also refreshes algor_params_.
    std::string text = GetFileFromDeviceByMem(QZ_STRING_ALGORITHM_PARAMS);
    const bool edited = Config::GetInstance().ModifyObstacleJsonFile(text, zone);
    if (!RepeatLogCheck(QZ_LOG_PLACE, json_site, edited, [&] {
          return name + " device's algor json file illegal or input obstacle mode illegal, input obstacle mode:" +
                 std::to_string(zone);
        })) {
      return QZ_E_INPUT_ILLEGAL;
    }
    // The camera must hold the new zone index before the register selects it.
    if (!SetConfigJsonParams(QZ_STRING_ALGORITHM_PARAMS, text)) {
      QZLOG(ERROR) << name << " set algor json params failed, algorjson:" << text;
      return QZ_ERROR;
    }
    QZLOG(WARNING) << name << " set algor json params success, algorjson:" << text;
    if (InterfaceGige::is_onboard_algor_device(owner_.device_type_)) {
      unsigned int index = static_cast<unsigned int>(zone);
      const QZ_STATE written = device->operate_register(kObstacleIndexReg, index, false);
      if (!RepeatLogCheck(QZ_LOG_PLACE, register_site, written == QZ_SUCCESS, [&] {
            return name + " set obstacle avoidance V1 index:" + std::to_string(zone) + " failed";
          })) {
        return written;
      }
      QZLOG(WARNING) << name << " set obstacle avoidance V1 index:" << zone << " success";
    }
    return QZ_SUCCESS;
  }

  // SetObstacleIndex, GetObstacleIndex.
  const bool set = command == "SetObstacleIndex";
  // Index commands work on on-board-algorithm devices or when m_avoid_index is set, whatever the
  // device type.
  const bool supported = InterfaceGige::is_onboard_algor_device(owner_.device_type_) || owner_.m_avoid_index;
  if (!RepeatLogCheck(QZ_LOG_PLACE, index_site, supported, [&] {
        return name + " device not support SetObstacleIndex, current algor_mode:" + std::to_string(mode);
      })) {
    return QZ_E_INPUT_ILLEGAL;
  }
  // For Get, index starts at 0 and the register read fills it; io is written only after a
  // successful read.
  unsigned int index = set ? static_cast<unsigned int>(io) : 0;
  if (set) QZLOG(WARNING) << name << command << index;
  if (!mode_check(set ? kObstacleModeRefusal : kObstacleRefusal)) return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  const QZ_STATE done = device->operate_register(kObstacleIndexReg, index, !set);
  const char* label = set ? " SetObstacleIndex:" : " GetObstacleIndex:";
  if (!RepeatLogCheck(QZ_LOG_PLACE, register_site, done == QZ_SUCCESS,
                      [&] { return name + label + std::to_string(index) + " failed"; })) {
    return done;
  }
  if (!set) io = static_cast<int>(index);
  QZLOG(WARNING) << name << label << index << " success";
  return QZ_SUCCESS;
}

// Exactly length bytes are copied from value, so the caller's buffer must hold that many; a
// missing device gives the same QZ_ERROR as a failed write.
QZ_STATE GigeTextCommands::WriteBlock(unsigned int address, const void* value, size_t length, const char* what) {
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  std::string bytes(static_cast<const char*>(value), length);
  if (device && device->operate_file_from_devmem(address, bytes, false)) return QZ_SUCCESS;
  QZLOG(ERROR) << owner_.device_name_ << " failed, operate_file_from_devmem error, " << what << length;
  return QZ_ERROR;
}

QZ_STATE GigeTextCommands::LocationCommand(const std::string& command, void* value, int mode) {
  const std::string& name = owner_.device_name_;
  // The mode is checked before the device object, so a wrong mode answers
  // QZ_E_FUNCTION_CALL_LOGIC_ERROR even without a device.
  if (mode != kModeVisionLocation) {
    QZLOG(ERROR) << name << LocationRefusal(command) << command << " current algor_mode:" << mode;
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;
  // The relocation pose is 24 bytes (three doubles); odometry and laser pose are 32 (a timestamp
  // and three doubles).
  if (command == "SetRelocPose") return WriteBlock(reg::reloc_pose_addr, value, kRelocPoseBytes, "reloc_len:");
  if (command == "SetOdomData") return WriteBlock(reg::odom_addr, value, kOdomBytes, "odom_len:");
  if (command == "SetLaserPose") return WriteBlock(kLaserPoseAddr, value, kOdomBytes, "laserpose_len:");
  if (command == "SetLaserData") return device->send_laser_info(value, 0);
  if (command == "SetMapName") {
    // value is read as a NUL-terminated map name, checked against the device's list of names while
    // editing the algorithm JSON.
    const std::string map_name(static_cast<const char*>(value));
    std::string text = GetFileFromDeviceByMem(QZ_STRING_ALGORITHM_PARAMS);
    const std::string names = GetFileFromDeviceByMem(QZ_STRING_LOCATION_MAP_NAME);
    if (!Config::GetInstance().ModifyLocationJsonFile(text, map_name, names)) {
      QZLOG(ERROR) << name << " device's algor json file illegal or input map name illegal, input map name:"
                   << map_name;
      return QZ_E_INPUT_ILLEGAL;
    }
    if (!SetConfigJsonParams(QZ_STRING_ALGORITHM_PARAMS, text)) {
      QZLOG(ERROR) << name << command << text << " failed";
      return QZ_ERROR;
    }
    QZLOG(WARNING) << name << command << text << " success";
    return QZ_SUCCESS;
  }
  if (command == "EnableBuildMap" || command == "EnableLocation") {
    // value is read as a bool here, not an int.
    const bool enable = *static_cast<const bool*>(value);
    QZLOG(WARNING) << name << command << " enable:" << enable;
    return owner_.SetBoolValue(command == "EnableBuildMap" ? QZ_BOOL_ENABLE_BUILD_MAP : QZ_BOOL_ENABLE_LOCATION,
                               enable);
  }
  if (command == "ImportLocationMapFile") {
    return owner_.UpLoadFiles({std::string(static_cast<const char*>(value))}, kUploadMapFile);
  }
  // ExportLocationMapFile, ExportBuildMapFile.
  return owner_.SetStringValue(
      command == "ExportLocationMapFile" ? QZ_STRING_LOCATION_MAP_FILE : QZ_STRING_BUILD_MAP_FILE,
      static_cast<const char*>(value));
}

// value is read as NUL-terminated JSON. Firmware strictly above the version gets the text written
// as is; an equal version takes the legacy path.
QZ_STATE GigeTextCommands::ApplicationCommand(void* value) {
  const std::string text(static_cast<const char*>(value));
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;
  if (CompareDottedVersion(device->device_info().firmware_ver, kWholeCommandVersion) > 0) {
    std::string bytes = text;
    if (device->operate_file_from_devmem(reg::app_set_cmd_addr, bytes, false)) return QZ_SUCCESS;
    QZLOG(ERROR) << owner_.device_name_ << " failed, operate_file_from_devmem error, err_code:"
                 << device->get_last_error_code() << " str_input_json:" << text;
    return QZ_ERROR;
  }

  // Older firmware: the command keys of the text's top-level object, tried in this order.
  nlohmann::json doc;
  // A parse failure leaves doc null, so every key check fails and the call ends as not supported.
  try {
    doc = ParseWholeJsonText(text);
  } catch (...) {
    doc = nullptr;
  }
  const auto has = [&doc](const char* key) { return doc.is_object() && doc.contains(key); };
  // Only the first matching key is acted on, in this order, and each goes back through
  // SpecialControl, so its guard and mode check run again; EnableLocation always enables, whatever
  // value the text holds.
  bool on = true;
  if (has("StartBuildMap")) return owner_.SpecialControl("EnableBuildMap", &on);
  if (has("StopBuildMap")) {
    on = false;
    return owner_.SpecialControl("EnableBuildMap", &on);
  }
  if (has("EnableLocation")) return owner_.SpecialControl("EnableLocation", &on);
  PoseValues pose;
  // A key whose pose values cannot be read falls through to the next key. Example:
  // {"SetOdom":{"x":1,"y":2,"theta":0.5,"timestamp":7}} becomes OdomPose{7,1,2,0.5} sent as
  // SetOdomData.
  if (has("SetRelocationPose") && ReadPose(doc, "SetRelocationPose", false, pose)) {
    RelocPose block{pose.x, pose.y, pose.theta};
    return owner_.SpecialControl("SetRelocPose", &block);
  }
  if (has("SetLaserPose") && ReadPose(doc, "SetLaserPose", true, pose)) {
    OdomPose block{pose.timestamp, pose.x, pose.y, pose.theta};
    return owner_.SpecialControl("SetLaserPose", &block);
  }
  if (has("SetOdom") && ReadPose(doc, "SetOdom", true, pose)) {
    OdomPose block{pose.timestamp, pose.x, pose.y, pose.theta};
    return owner_.SpecialControl("SetOdomData", &block);
  }
  QZLOG(ERROR) << owner_.device_name_ << " not support, str_input_json:" << text;
  return QZ_E_INPUT_ILLEGAL;
}

QZ_STATE GigeTextCommands::TriggerCommand(const std::string& command, void* value) {
  const std::string& name = owner_.device_name_;
  bool supported = false;
  {
    // Trigger timings are offered only when the cached capability of the trigger mode has support
    // 1, read under the capability map's lock.
    MapLock lock(owner_.int_capability_mutex_);
    const auto it = owner_.int_capability_.find(QZ_INT_TRIGGER_MODE);
    supported = it != owner_.int_capability_.end() && it->second.support == 1;
  }
  if (!supported) {
    QZLOG(WARNING) << name << "{ QZ_W_NOT_SUPPORT} not support QZ_INT_TRIGGER_MODE";
    return QZ_W_NOT_SUPPORT;
  }
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;
  unsigned int trigger_mode = 0;
  // The answer is ignored; trigger_mode is used only in the log lines and stays 0 if the read
  // fails.
  device->get_one_param(QZ_INT_TRIGGER_MODE, trigger_mode, false);
  // A name containing "FilterTime" selects the filter time, any other the minimum period; a "Set"
  // prefix writes value, otherwise value receives the reading.
  const bool filter_time = command.find("FilterTime") != std::string::npos;
  const int id = filter_time ? QZ_INT_HARDWARE_TRIGGER_FILTER_TIME : QZ_INT_TRIGGER_MIN_PERIOD_TIME;
  unsigned int& time = *static_cast<unsigned int*>(value);
  if (command.rfind("Set", 0) == 0) return owner_.SetCapability(id, time);
  unsigned int read = 0;
  if (owner_.GetOneParam(id, read)) {
    time = read;
    QZLOG(WARNING) << name << command << " success, time value:" << read << " current trigger mode:" << trigger_mode;
    return QZ_SUCCESS;
  }
  // On a failed read, value is left unchanged and its old content is logged.
  QZLOG(ERROR) << name << command << " failed, time value:" << time << " current trigger mode:" << trigger_mode;
  return QZ_ERROR;
}

}  // namespace SQAPI
