// The int, float and bool setters: the rules of particular ids, then the feature writer.
#include <string>

#include "feature_names.h"
#include "filter_json.h"
#include "gige_capabilities.h"
#include "id_sets.h"
#include "interface_gige.h"
#include "map_lock.h"
#include "qz_log.h"
#include "state_texts.h"

namespace SQAPI {
namespace {

constexpr int kFilterModeSimple = 1;
constexpr int kFilterModeNormal = 2;
constexpr int kOutputFormatRgb = 8;
constexpr int kOutputFormatNv12 = 5;
// Bit that LoadParamsGroup ORs into the group number before writing it to the save-params feature.
// For example, group 3 is written as 0x10003.
constexpr unsigned kLoadGroupFlag = 0x10000;
// Mask over a QZ_INT_CALCULATE_UP value. On a device without on-board algorithm support, any bit
// in it needs QZ_INT_ALGORITHM_MODE at 0 first. For example, 0x00F0 & 0xFF0F is 0 and passes,
// while 0x0101 stays 0x0101 and is checked.
constexpr unsigned kHostStepsOfAlgorithm = 0xFF0F;

// The exposure features that the 3-D auto exposure must leave alone, and those that need it.
constexpr int kManual3dExposure[] = {1001, 1002, 1003, 1005};
constexpr int kAuto3dExposure[] = {1036, 1037, 1038};
// Features that need the heartbeat work mode.
constexpr int kHeartbeatModeInts[] = {1025, 1027, 1045, 1053, 1503};
constexpr int kHeartbeatModeBools[] = {3009, 3016, 3018, 3019, 3106};

// The member of the filter text behind a filter feature.
const char* FilterKey(int id) {
  // Maps a filter feature to its member name in the filter JSON text. Every other id gives null,
  // but SetIntValue calls this only with the five filter ids.
  switch (id) {
    case QZ_INT_FILTER_MODE:
      return "filter_mode";
    case QZ_INT_FILTER_SMOOTH_LEVEL:
      return "smooth_level";
    case QZ_INT_FILTER_NOISE_LEVEL:
      return "noise_level";
    case QZ_INT_FILTER_TIME_LEVEL:
      return "time_level";
    case QZ_INT_FILTER_FILL_LEVEL:
      return "fill_level";
    default:
      return nullptr;
  }
}

}  // namespace

void InterfaceGige::SetOutput2dFormat(int format) {
  frames_.set_output_2d_format(format);
  std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
  const int height = geometry_.m_image_size.rgb_height;
  // Before the camera reported a 2-D size the rows stay as the geometry refresh left them.
  if (height > 0) geometry_.rgb_height_ = format == kOutputFormatNv12 ? static_cast<int>(height * 1.5) : height;
}

QZ_STATE GigeCapabilities::SetIntValue(int id, int value) {
  // Function-static, so one set of remembered guard results is shared by every call, on any
  // thread.
  static GuardFlags flags;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked =
      owner_.GuardRemembering("SetIntValue", flags, kCheckPresent | kCheckOpen | kCheckConnected, device);
  if (checked != QZ_SUCCESS) return checked;

  // Held to the return: the writer's follow-ups take both maps.
  MapLock modes(owner_.feature_mode_mutex_);
  MapLock ints(owner_.int_capability_mutex_);
  auto& map = owner_.int_capability_;
  const auto it = map.find(id);
  if (it == map.end() || !it->second.set_enable) {
    QZLOG(WARNING) << Name() << "{" << StateText(QZ_W_NOT_SUPPORT) << "} not support " << FeatureText(id);
    return QZ_W_NOT_SUPPORT;
  }
  // The range is inclusive at both ends. The feature's rules below are checked only once the value
  // is known to be in range.
  if (value < it->second.min_value || value > it->second.max_value) {
    QZLOG(ERROR) << Name() << " " << FeatureText(id) << " available range [" << it->second.min_value << ", "
                 << it->second.max_value << "]";
    return QZ_E_INPUT_ILLEGAL;
  }
  // Another feature's value; a failed read counts as 0.
  const auto read = [this](int other) {
    unsigned v = 0;
    // The read runs while both map locks are held. GetOneParam's status is ignored, so the 0 start
    // value stands for any failed read.
    GetOneParam(other, v);
    return v;
  };

  // These dependency checks run before the switch. Every id, including the ones handled on the
  // host, must pass them first.
  if (InIds(kManual3dExposure, id) && read(QZ_BOOL_ENABLE_3D_AUTO_EXPOSURE) != 0) {
    QZLOG(ERROR) << Name() << " please disenable QZ_BOOL_ENABLE_3D_AUTO_EXPOSURE first " << FeatureText(id);
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  if (InIds(kAuto3dExposure, id) && read(QZ_BOOL_ENABLE_3D_AUTO_EXPOSURE) == 0) {
    QZLOG(ERROR) << Name() << " please enable QZ_BOOL_ENABLE_3D_AUTO_EXPOSURE first " << FeatureText(id);
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  if (id == QZ_INT_2D_AUTO_EXPOSURE_LEVEL && read(QZ_BOOL_ENABLE_2D_AUTO_EXPOSURE) == 0) {
    QZLOG(ERROR) << Name() << " please enable QZ_BOOL_ENABLE_2D_AUTO_EXPOSURE first " << FeatureText(id);
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  // Features in this set can only be written while QZ_INT_WORK_MODE reads 0. The matching bool
  // rule in SetBoolValue returns QZ_E_SETTING_NOT_ALLOWED instead.
  if (InIds(kHeartbeatModeInts, id) && read(QZ_INT_WORK_MODE) != 0) {
    QZLOG(ERROR) << Name() << " switch QZ_INT_WORK_MODE first " << FeatureText(id);
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  if (id == QZ_INT_CALCULATE_UP && (static_cast<unsigned>(value) & kHostStepsOfAlgorithm) != 0 &&
      !is_onboard_algor_device(owner_.device_type_) && read(QZ_INT_ALGORITHM_MODE) != 0) {
    QZLOG(ERROR) << Name() << "set QZ_INT_ALGORITHM_MODE to 0 first.";
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }

  switch (id) {
    case QZ_INT_LOAD_PARAMS_GROUP:
      return LoadParamsGroup(value);
    case QZ_INT_2D_IMAGE_OUTPUT_FORMAT:
      return SetOutputFormat(value);
    case QZ_INT_XYZ_COORDINATE:
    case QZ_INT_XYZ_UNIT:
      // Kept on the host: the XYZ output reads the records.
      it->second.cur_value = value;
      return QZ_SUCCESS;
    case QZ_INT_IMU_ACCELERATION_LEVEL:
    case QZ_INT_IMU_ANGULAR_RANGE_LEVEL: {
      // The level is recorded in the host map and in the streaming settings before anything is
      // sent. A running IMU stream is stopped and started again with both stored levels. A stopped
      // one gets them when SetBoolValue next starts it.
      it->second.cur_value = value;
      GigeStreaming& streaming = owner_.streaming_;
      if (id == QZ_INT_IMU_ACCELERATION_LEVEL) {
        streaming.set_imu_acc_level(static_cast<uint16_t>(value));
      } else {
        streaming.set_imu_angular_level(static_cast<uint16_t>(value));
      }
      if (device->is_imu_started()) {
        device->stop_imu();
        device->start_imu_stream(streaming.imu_acc_level(), streaming.imu_angular_level());
      }
      return QZ_SUCCESS;
    }
    case QZ_INT_FILTER_MODE:
      // The filter mode itself needs no precondition. Its new value decides which level features
      // are then accepted: the four int levels need mode 2, and the float level needs mode 1.
      return EditFilterLevel(id, FilterKey(id), value);
    case QZ_INT_FILTER_SMOOTH_LEVEL:
    case QZ_INT_FILTER_NOISE_LEVEL:
    case QZ_INT_FILTER_TIME_LEVEL:
    case QZ_INT_FILTER_FILL_LEVEL: {
      const auto mode = map.find(QZ_INT_FILTER_MODE);
      if (mode == map.end()) {
        QZLOG(WARNING) << Name() << " " << FeatureText(id) << " { QZ_W_NOT_SUPPORT }, not found filter mode ";
        return QZ_W_NOT_SUPPORT;
      }
      // The mode compared here is the host record's cur_value, not a fresh read from the camera.
      if (mode->second.cur_value != kFilterModeNormal) {
        QZLOG(ERROR) << Name() << " " << FeatureText(id)
                     << " { QZ_E_FUNCTION_CALL_LOGIC_ERROR }, please switch filter mode to FILTER_NORMAL first ";
        return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
      }
      return EditFilterLevel(id, FilterKey(id), value);
    }
    default:
      // This is the generic path: the range-checked value goes to the feature writer,
      // reinterpreted as unsigned.
      return SetCapability(id, static_cast<unsigned>(value));
  }
}

// The filter text is copied under filter_json_lock_ and the copy is edited outside it. The edited
// text is then sent whole through SetJsonString. cur_value changes only when the send succeeds,
// and a failed send gives QZ_E_NETWORK_ERROR. The caller must already hold the int-map lock,
// because operator[] here can insert into the map.
QZ_STATE GigeCapabilities::EditFilterLevel(int id, const char* key, int value) {
  std::string edited;
  {
    std::lock_guard<std::mutex> lock(filter_json_lock_);
    edited = owner_.m_filter_file;
  }
  // A failed edit of the text, for example an absent key, returns before anything is sent or
  // recorded.
  const QZ_STATE set = SetFilterJsonValue<int>(edited, key, value, false);
  if (set != QZ_SUCCESS) return set;
  QZ_STATE result = QZ_E_NETWORK_ERROR;
  if (owner_.SetJsonString(edited)) {
    owner_.int_capability_[id].cur_value = value;
    result = QZ_SUCCESS;
  }
  QZLOG(WARNING) << Name() << " Set type:" << FeatureText(id) << " value:" << value << " sret:" << result;
  return result;
}

QZ_STATE GigeCapabilities::LoadParamsGroup(int value) {
  // The load request goes through the save-params feature with the load flag set, not through
  // QZ_INT_LOAD_PARAMS_GROUP. After that, the device information is re-read so the host maps
  // reflect the loaded group.
  const QZ_STATE saved = SetCapability(QZ_INT_SAVE_PARAMS_GROUP, static_cast<unsigned>(value) | kLoadGroupFlag);
  if (saved != QZ_SUCCESS) return saved;
  const QZ_STATE reloaded = ReloadDeviceInfo(QZ_INT_LOAD_PARAMS_GROUP);
  // Without the processing library the refresh answers 25 and the device information is read all the same.
  return reloaded == QZ_SUCCESS || reloaded == QZ_W_LOAD_DATAFUSELIB_ERROR ? QZ_SUCCESS : QZ_E_GET_DEVICEINFO_ERROR;
}

QZ_STATE GigeCapabilities::ReloadDeviceInfo(int after) {
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  // No device, or a failed read of the extended information, stops the refresh before
  // update_deviceinfo runs.
  if (!device || !device->get_device_info_extend(false)) {
    QZLOG(ERROR) << Name() << " update device extend param failed after " << FeatureText(after);
    return QZ_E_GET_DEVICEINFO_ERROR;
  }
  const QZ_STATE refreshed = owner_.update_deviceinfo();
  if (refreshed != QZ_SUCCESS && refreshed != QZ_W_LOAD_DATAFUSELIB_ERROR) {
    QZLOG(ERROR) << Name() << " update device info failed after " << FeatureText(after);
  }
  // The refresh status goes back unchanged so that the caller decides which warnings count as
  // success. Only statuses other than success and the library warning are logged.
  return refreshed;
}

QZ_STATE GigeCapabilities::SetOutputFormat(int value) {
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  const int encode_type = device ? device->device_info().rgb_enc_type : 0;
  // An encoding type of 0, or no device at all, means the 2-D output format cannot be changed.
  if (encode_type == 0) {
    QZLOG(ERROR) << Name() << "not support";
    return QZ_W_NOT_SUPPORT;
  }
  // Only RGB, or the device's own encoding (a no-op switch back to it), is accepted.
  if (value != kOutputFormatRgb && value != encode_type) {
    QZLOG(ERROR) << Name() << "only support QZ_2D_FORMAT_RGB or keep " << encode_type;
    return QZ_W_NOT_SUPPORT;
  }
  // RGB gives 3 channels and format 6 gives 2. Anything else, such as the NV12 value 5, gives 1.
  channels_2d_ = value == kOutputFormatRgb ? 3 : (value == 6 ? 2 : 1);
  owner_.int_capability_[QZ_INT_2D_IMAGE_OUTPUT_FORMAT].cur_value = value;
  owner_.SetOutput2dFormat(value);
  // The order matters: first the channel count, then the host record, then the interface's row
  // count, and last the processing info, which is refreshed with the new format already in place.
  owner_.update_image_process_info(false, 0);
  return QZ_SUCCESS;
}

QZ_STATE GigeCapabilities::SetFloatValue(int id, float value) {
  static GuardFlags flags;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked =
      owner_.GuardRemembering("SetFloatValue", flags, kCheckPresent | kCheckOpen | kCheckConnected, device);
  if (checked != QZ_SUCCESS) return checked;

  // The filter mode is looked up before the float map is locked: the capability build takes the
  // int-map lock before the float-map lock.
  bool has_filter_mode = false;
  int filter_mode = 0;
  if (id == QZ_FLOAT_FILTER_LEVEL) {
    MapLock ints(owner_.int_capability_mutex_);
    const auto mode = owner_.int_capability_.find(QZ_INT_FILTER_MODE);
    has_filter_mode = mode != owner_.int_capability_.end();
    if (has_filter_mode) filter_mode = mode->second.cur_value;
  }

  MapLock floats(owner_.float_capability_mutex_);
  const auto it = owner_.float_capability_.find(id);
  if (it == owner_.float_capability_.end() || !it->second.set_enable) {
    QZLOG(WARNING) << Name() << "{ QZ_W_NOT_SUPPORT } not support " << FeatureText(id);
    return QZ_W_NOT_SUPPORT;
  }
  if (it->second.min_value > value || value > it->second.max_value) {
    QZLOG(ERROR) << Name() << " " << FeatureText(id) << " available range [" << it->second.min_value << ", "
                 << it->second.max_value << "]";
    return QZ_E_INPUT_ILLEGAL;
  }
  // Floats other than the filter level go straight to the device. They are not recorded in the
  // float map here.
  if (id != QZ_FLOAT_FILTER_LEVEL) return device->set_float_value(id, value) ? QZ_SUCCESS : QZ_E_NETWORK_ERROR;

  if (!has_filter_mode) {
    QZLOG(WARNING) << Name() << " " << FeatureText(id) << " { QZ_W_NOT_SUPPORT }, not found filter mode ";
    return QZ_W_NOT_SUPPORT;
  }
  // The float filter level needs mode 1, while the four int levels need mode 2. The mode is the
  // snapshot taken above.
  if (filter_mode != kFilterModeSimple) {
    QZLOG(ERROR) << Name() << " " << FeatureText(id)
                 << " { QZ_E_FUNCTION_CALL_LOGIC_ERROR }, please switch filter mode to FILTER_SIMPLE first";
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  std::string edited;
  {
    std::lock_guard<std::mutex> lock(filter_json_lock_);
    edited = owner_.m_filter_file;
  }
  // The filter-level edit follows the same pattern as EditFilterLevel: copy, edit, send whole, and
  // record only after the device accepts.
  const QZ_STATE set = SetFilterJsonValue<float>(edited, "filter_level", value, false);
  if (set != QZ_SUCCESS) return set;
  if (!owner_.SetJsonString(edited)) return QZ_E_NETWORK_ERROR;
  it->second.cur_value = value;
  return QZ_SUCCESS;
}

QZ_STATE GigeCapabilities::SetBoolValue(int id, bool value) {
  static GuardFlags flags;
  std::shared_ptr<DeviceGige> device;
  // Unlike the int and float setters, this guard does not require a connection.
  const QZ_STATE checked = owner_.GuardRemembering("SetBoolValue", flags, kCheckPresent | kCheckOpen, device);
  if (checked != QZ_SUCCESS) return checked;

  MapLock modes(owner_.feature_mode_mutex_);
  const auto it = owner_.feature_mode_.find(id);
  if (it == owner_.feature_mode_.end()) {
    QZLOG(WARNING) << Name() << " not support this type:" << FeatureText(id);
    return QZ_W_NOT_SUPPORT;
  }
  // Any mode value with no bit set other than bit 1 (that is, 0 or 2) refuses the write.
  if ((it->second & ~2) == 0) {
    QZLOG(WARNING) << Name() << " not support set:" << FeatureText(id);
    return QZ_W_NOT_SUPPORT;
  }
  if (id == QZ_BOOL_ENABLE_AUTO_RECONNECT) {
    // Auto-reconnect is set on the device object alone and always reports success.
    device->enabled_capability_bool(id, value);
    return QZ_SUCCESS;
  }
  if (InIds(kHeartbeatModeBools, id)) {
    QzIntValueInfo work_mode{};
    // If the work mode cannot be read, the write goes ahead.
    if (GetIntValue(QZ_INT_WORK_MODE, &work_mode, true) == QZ_SUCCESS && work_mode.cur_value != 0) {
      QZLOG(ERROR) << Name() << " switch QZ_INT_WORK_MODE first " << FeatureText(id);
      return QZ_E_SETTING_NOT_ALLOWED;
    }
  }
  if (id == QZ_BOOL_ENABLE_IMU) {
    GigeStreaming& streaming = owner_.streaming_;
    streaming.set_imu_enabled(value);
    // The switch has no register of its own: the IMU stream follows it now while streaming, else at
    // the next start.
    if (device->is_started() && value) {
      return device->start_imu_stream(streaming.imu_acc_level(), streaming.imu_angular_level());
    }
    if (value) return QZ_SUCCESS;
    // Enabling while not streaming only records the switch. Disabling calls stop_imu whether or
    // not a stream is running.
    return device->stop_imu() ? QZ_SUCCESS : QZ_ERROR;
  }
  // The write goes through the feature writer while the feature-mode lock is held.
  return SetCapability(id, value ? 1 : 0);
}

}  // namespace SQAPI
