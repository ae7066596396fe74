// Feature values by feature id: the setter with its save, read-back and side effects, the cached
// reader, the float features, and the value cache params_ with the stream enables derived from it.
#include <chrono>
#include <string>
#include <thread>

#include "device_gige.h"
#include "feature_names.h"
#include "feature_value_sets.h"
#include "gige_registers.h"
#include "gvcp_channel.h"
#include "qz_camera_features.h"
#include "qz_log.h"
#include "repeat_log.h"

namespace SQAPI {
namespace {

constexpr int kHeartTimeTimeoutMs = 400;
constexpr int kDepthCalibrationTimeoutMs = 4000;  // the camera recalibrates before it answers
constexpr int kFloatTimeoutMs = 400;
constexpr int kImageSizeSettleMs = 1000;  // the camera applies a new size before reporting it
constexpr uint32_t kConfidenceRegister = 0x10002104;
constexpr float kNoFloatValue = -999.999f;
constexpr unsigned short kIntrinsicsBytes = 144;
constexpr unsigned short kExtrinsicsBytes = 96;

// Float features answered from the values the heartbeat polls, by their place in float_cache_.
struct PolledFloat {
  int feature_id;
  int index;
};
constexpr PolledFloat kPolledFloats[] = {
    {QZ_FLOAT_DEVICE_TEMPERATURE, 0}, {QZ_FLOAT_SENSOR_TEMPERATURE, 1}, {QZ_FLOAT_APD_TEMPERATURE, 2},
    {QZ_FLOAT_APD_VOLTAGE, 3},        {QZ_FLOAT_TOF2_TEMPERATURE, 4},
};

}  // namespace

// Writes under the exclusive guard, replacing any earlier value of the id.
void DeviceGige::store_param(int feature_id, unsigned int value) {
  auto hold = MakeWriteGuard(params_guard_);
  params_[feature_id] = value;
}

// Readers share the guard; false when the id has never been stored, in which case value is left
// untouched.
bool DeviceGige::cached_param(int feature_id, unsigned int& value) {
  auto hold = MakeReadGuard(params_guard_);
  const auto it = params_.find(feature_id);
  if (it == params_.end()) return false;
  value = it->second;
  return true;
}

// Merges the given values in: ids not given keep their values, and given ids are overwritten; it
// always returns true.
bool DeviceGige::init_params_list(const std::map<int, unsigned int>& params) {
  auto hold = MakeWriteGuard(params_guard_);
  for (const auto& p : params) params_[p.first] = p.second;
  return true;
}

// An id missing from params_ counts as off; for QZ_INT_ALGORITHM_MODE any nonzero mode turns on
// enable_algor_.
void DeviceGige::update_stream_enable() {
  auto hold = MakeReadGuard(params_guard_);
  const auto on = [&](int id) {
    const auto it = params_.find(id);
    return it != params_.end() && it->second != 0;
  };
  enable_depth_ = on(QZ_BOOL_ENABLE_3D_DEPTH_STREAM);
  enable_amp_ = on(QZ_BOOL_ENABLE_3D_AMP_STREAM);
  enable_rgb_ = on(QZ_BOOL_ENABLE_2D_STREAM);
  enable_raw_ = on(QZ_BOOL_ENABLE_GRAY_DATA);
  enable_algor_ = on(QZ_INT_ALGORITHM_MODE);
  enable_dtof_ = on(QZ_BOOL_ENABLE_DTOF_STREAM);
}

bool DeviceGige::write_and_verify(int feature_id, unsigned int address, unsigned int value, unsigned int& read_back,
                                  bool& read_back_done) {
  // Depth calibration gets 4000 ms because the camera recalibrates before it answers; every other
  // write uses the register timeout.
  const int timeout =
      feature_id == QZ_BOOL_ENABLE_TOF_DEPTH_CALIBE ? kDepthCalibrationTimeoutMs : gvcp_timing::kRegisterMs;
  if (!set_reg<unsigned int>(address, value, timeout)) return false;
  bool result = true;
  // A save failure does not stop the read-back; it only makes the call return false at the end.
  if (InFeatureSet(FeatureSet::kSaved, feature_id)) {
    uint32_t save_register = 0;
    result = FindFeatureRegister(QZ_CMD_SAVE_PARAM, save_register) &&
             set_reg<int>(save_register, 1, gvcp_timing::kRegisterMs);
  }
  if (!InFeatureSet(FeatureSet::kNotReadBack, feature_id)) {
    read_back = 0;
    // read_back_done tells the caller whether read_back holds the camera's value, so it can cache
    // it on failure.
    read_back_done = get_reg<unsigned int>(address, read_back, gvcp_timing::kRegisterMs);
    if (!read_back_done) return false;
    if (read_back != value) {
      QZLOG(ERROR) << " get new register value:" << read_back << " not same as set value:" << value;
      return false;
    }
  }
  // The encoding type reaches device_info_ only after the write was read back equal or needed no
  // read-back, even when the save failed.
  if (feature_id == QZ_INT_2D_ENCODE_TYPE) {
    QZLOG(INFO) << device_info_.GetDeviceName(false)
                << " set enctype, before rgb_enc_type:" << device_info_.rgb_enc_type << " after dev_enc_type:" << value;
    std::lock_guard<std::mutex> lock(device_info_mutex_);
    device_info_.rgb_enc_type = static_cast<int>(value);
    rgb_enc_type_ = device_info_.rgb_enc_type;
  }
  return result;
}

// Writes a feature to the camera and keeps params_, the stream enables and other state in step
// with what the camera then holds.
bool DeviceGige::enabled_capability(int feature_id, unsigned int value) {
  static RepeatLogSite closed_site;
  const auto closed_message = [&] {
    return "enabled_capability " + device_info_.remoteip + " enabled_capability error, device not open";
  };
  if (!RepeatLogCheck(QZ_LOG_PLACE, closed_site, is_opened_, closed_message)) return false;
  const std::string name = device_info_.GetDeviceName(false);

  // Heart time, packet size and auto-reconnect are handled here and never written to params_.
  switch (feature_id) {
    case QZ_INT_HEART_TIME:
      QZLOG(WARNING) << name << " old heart time:" << heart_time_ << " set to new time:" << value;
      return set_reg<unsigned int>(reg::HEART_TIME_REG, value, kHeartTimeTimeoutMs);
    case QZ_INT_GVSP_PACKET_SIZE:
      QZLOG(WARNING) << name << " old gvsp packet size:" << gvsp_packet_size_ << " set to new size:" << value;
      // Only the host value changes; nothing is sent to the camera.
      gvsp_packet_size_ = static_cast<int>(value);
      return true;
    case QZ_BOOL_ENABLE_AUTO_RECONNECT:
      QZLOG(WARNING) << name << " old reconnect enable status:" << enable_auto_reconnect_.load()
                     << " set to new status:" << value;
      enable_auto_reconnect_ = value != 0;
      return true;
    default:
      break;
  }

  uint32_t address = 0;
  if (!FindFeatureRegister(feature_id, address)) {
    QZLOG(ERROR) << name << " enabled_capability failed, not find this type:" << FeatureText(feature_id)
                 << " value:" << value;
    return false;
  }

  // These three are written every time, with no cache check, read-back or save.
  if (feature_id == QZ_STRING_FIRMWARE_NAME || feature_id == QZ_CMD_RESTART_DEVICE ||
      feature_id == QZ_CMD_RESET_PARAM) {
    bool result = set_reg<unsigned int>(address, value, gvcp_timing::kRegisterMs);
    // Writing the firmware name is followed by a restart; the call fails if either write fails.
    if (feature_id == QZ_STRING_FIRMWARE_NAME) {
      uint32_t restart = 0;
      const bool restarted = FindFeatureRegister(QZ_CMD_RESTART_DEVICE, restart) &&
                             set_reg<unsigned int>(restart, 1, gvcp_timing::kRegisterMs);
      result = result && restarted;
    }
    // A successful reset closes the device, so the caller must open it again.
    if (feature_id == QZ_CMD_RESET_PARAM && result) close();
    return result;
  }

  unsigned int cached = 0;
  // A value equal to the cached one is not sent at all, except for features in the always-written
  // set.
  if (!InFeatureSet(FeatureSet::kAlwaysWritten, feature_id) && cached_param(feature_id, cached) && cached == value) {
    QZLOG(INFO) << name << " params_[" << FeatureText(feature_id) << "] equal value, value:" << value;
    return true;
  }

  const bool cacheable = !InFeatureSet(FeatureSet::kNotCached, feature_id);
  unsigned int read_back = 0;
  bool read_back_done = false;
  if (!write_and_verify(feature_id, address, value, read_back, read_back_done)) {
    // What the camera reported holds from now on, so that a later write of the old value is sent.
    if (read_back_done && cacheable) {
      store_param(feature_id, read_back);
      update_stream_enable();
    }
    return false;
  }
  // Cached only after the camera confirmed the write.
  if (cacheable) store_param(feature_id, value);
  // Turning a stream off drops the frames already held in its ring.
  if (value == 0) {
    switch (feature_id) {
      case QZ_BOOL_ENABLE_3D_DEPTH_STREAM: clear_imgdata(receiver_.ring(IMAGE_TYPE_DEPTH)); break;
      case QZ_BOOL_ENABLE_3D_AMP_STREAM: clear_imgdata(receiver_.ring(IMAGE_TYPE_AMP)); break;
      case QZ_BOOL_ENABLE_2D_STREAM: clear_imgdata(receiver_.ring(IMAGE_TYPE_RGB)); break;
      case QZ_BOOL_ENABLE_GRAY_DATA: clear_imgdata(receiver_.ring(IMAGE_TYPE_RAW)); break;
      case QZ_BOOL_ENABLE_DTOF_STREAM: clear_imgdata(receiver_.ring(IMAGE_TYPE_DTOF)); break;
      default: break;
    }
  }

  bool result = true;
  if (InFeatureSet(FeatureSet::kImageSizeReread, feature_id)) {
    // The image size is read back only after a one-second pause so that the new size has been
    // applied.
    std::this_thread::sleep_for(std::chrono::milliseconds(kImageSizeSettleMs));
    ImageSizeInfo sizes;
    result = get_image_size(sizes, false);
  }
  if (InFeatureSet(FeatureSet::kCalibrationReread, feature_id)) {
    // A block that cannot be read keeps its previous values and fails the call.
    const bool tof = read_calibration_block(reg::TOF_INTR_PARAM_REG, device_info_.tof_intr, kIntrinsicsBytes / 8);
    if (tof) {
      const float* t = device_info_.tof_intr;
      QZLOG(INFO) << name << " get tof intr from device " << t[0] << " " << t[4] << " " << t[2] << " " << t[5];
    }
    const bool rgb = read_calibration_block(reg::RGB_INTR_PARAM_REG, device_info_.rgb_intr, kIntrinsicsBytes / 8);
    if (rgb) {
      const float* r = device_info_.rgb_intr;
      QZLOG(INFO) << name << " get rgb intr from device " << r[0] << " " << r[4] << " " << r[2] << " " << r[5];
    }
    const bool extr = read_calibration_block(reg::TOF_EXTR_REG, device_info_.tof_rgb_extr, kExtrinsicsBytes / 8);
    result = result && tof && rgb && extr;
  }
  // Run after every successful write, even of features that are not stream switches.
  update_stream_enable();
  if (feature_id == QZ_BOOL_ENABLE_SYNC_FRAME) {
    is_enable_sync_frame = value != 0;
    QZLOG(WARNING) << name << " enable sync frame:" << is_enable_sync_frame.load();
  }
  return result;
}

bool DeviceGige::enabled_capability_bool(int feature_id, bool value) {
  return enabled_capability(feature_id, value ? 1u : 0u);
}

// With cached_only true the camera is not asked and the return tells whether the id was cached.
bool DeviceGige::get_one_param(int feature_id, unsigned int& value, bool cached_only) {
  switch (feature_id) {
    case QZ_INT_HEART_TIME: {
      // A failed read keeps the last value and is reported.
      unsigned int read_value = 0;
      const bool read = get_reg<unsigned int>(reg::HEART_TIME_REG, read_value, kHeartTimeTimeoutMs);
      if (read) heart_time_ = read_value;
      value = heart_time_;
      // Heart time is always read from the camera, whatever cached_only is.
      return read;
    }
    case QZ_INT_GVSP_PACKET_SIZE:
      value = static_cast<unsigned int>(gvsp_packet_size_);
      return true;
    case QZ_BOOL_ENABLE_IMU:
      value = is_imu_started_ ? 1 : 0;
      return true;
    case QZ_BOOL_ENABLE_AUTO_RECONNECT:
      // A host-side switch: neither cached nor in the camera.
      value = enable_auto_reconnect_ ? 1 : 0;
      return true;
    default:
      break;
  }
  unsigned int cached = 0;
  const bool found = cached_param(feature_id, cached);
  // value already holds the cached value here, so it keeps that value even if the camera read
  // below fails.
  if (found) value = cached;
  if (cached_only) return found;

  uint32_t address = 0;
  if (!FindFeatureRegister(feature_id, address)) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " get_one_param failed, not find this type:" << feature_id;
    // A feature without a register answers from the cache alone.
    return found;
  }
  unsigned int read = 0;
  // A failed read returns false even though value may already hold the cached value.
  if (!get_reg<unsigned int>(address, read, gvcp_timing::kRegisterMs)) return false;
  // A value read from the camera is answered and cached, whether or not the id was cached before.
  if (!found || read != cached) {
    value = read;
    store_param(feature_id, read);
  }
  return true;
}

// Returns -999.999 when the device is closed, the read fails or the feature is not supported.
float DeviceGige::get_float_value(int feature_id) {
  if (!is_opened_) return kNoFloatValue;
  for (const PolledFloat& p : kPolledFloats) {
    // These features are answered from float_cache_ without a camera request; the values are as
    // fresh as the last poll.
    if (p.feature_id == feature_id) return float_cache_[p.index];
  }
  if (feature_id == QZ_FLOAT_CONFIDENCE) {
    float confidence = 0;
    if (get_reg<float>(kConfidenceRegister, confidence, kFloatTimeoutMs)) return confidence;
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " get confidence failed!";
    return kNoFloatValue;
  }
  QZLOG(ERROR) << device_info_.GetDeviceName(false)
               << " not support this cmd, get_float_value fialed! cmdtype:" << FeatureText(feature_id);
  return kNoFloatValue;
}

bool DeviceGige::set_float_value(int feature_id, float value) {
  if (!is_opened_) return false;
  // Only the confidence can be written; the value is not cached or read back.
  if (feature_id == QZ_FLOAT_CONFIDENCE) return set_reg<float>(kConfidenceRegister, value, kFloatTimeoutMs);
  QZLOG(ERROR) << device_info_.GetDeviceName(false)
               << " not support this cmd, set_float_value fialed! cmdtype:" << FeatureText(feature_id);
  return false;
}

}  // namespace SQAPI
