// Stream start and stop, the MSOP stream, the frame, IMU and MSOP callback registrations and the
// per-stream error states.
#include "gige_streaming.h"

#include "interface_gige.h"
#include "qz_log.h"
#include "state_texts.h"

namespace SQAPI {
namespace {

// The first error of each stream kind after a success is logged (depth, amplitude, 2-D); shared by
// all interfaces.
std::atomic<bool> first_depth_error{true};
// These function-level flags are namespace statics, so one stream kind's "first error" state is
// common to every GigeStreaming object, not kept per device.
std::atomic<bool> first_amp_error{true};
std::atomic<bool> first_rgb_error{true};

}  // namespace

// The sync thread is stopped before the status callback is cleared; both threads read owner_ and
// this object's members, so each must end or be detached before the members go away.
GigeStreaming::~GigeStreaming() {
  StopSyncThread();
  UnRegisterStatusCallback();
}

QZ_STATE GigeStreaming::Start() {
  QZLOG(DEBUG) << "Start";
  static GuardFlags flags;
  static std::atomic<bool> version_flag{true};
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = owner_.GuardRemembering("Start", flags, kCheckPresent, device);
  if (checked != QZ_SUCCESS) return checked;
  // The refusal comes before any stream is touched; the last error is set on every refusal, the
  // debug line too, but only the first refusal logs at error level.
  if (device->get_version_flags()->dev_ver_lower) {
    const std::string text = owner_.device_name_ + " dev firmware version is lower, please upgrade first";
    QZLOG(DEBUG) << "Start " << text;
    if (version_flag.exchange(false)) QZLOG(ERROR) << "Start " << text;
    owner_.SetLastError(text);
    return QZ_E_DEVICE_NEED_UPDATE;
  }
  version_flag = true;

  QZ_STATE result = device->start_stream();
  if (result == QZ_SUCCESS) {
    unsigned int trigger_mode = 0;
    // A registered frame callback wins over the trigger mode, and only a free run without a
    // callback needs partitionData; status 2 is the value the sync thread requires (with 4) before
    // it fetches.
    if (owner_.GetFrameCallback().callback != nullptr) {
      owner_.SetStatus(2);
    } else if (device->get_one_param(QZ_INT_TRIGGER_MODE, trigger_mode, true) && trigger_mode != 0) {
      owner_.SetStatus(2);
    } else if (owner_.partitionData()) {
      // Free run without a callback: the first frame, which start_stream waited for, is split (not
      // processed) so that the frame record can be read at once.
      owner_.frames_.set_frame_fetched(true);
      owner_.SetStatus(2);
    } else {
      // Here the stream runs but the status is not set to 2, and the answer becomes
      // QZ_E_PARSE_STREAM_FAILED even though start_stream succeeded.
      QZLOG(ERROR) << owner_.device_name_ << " start stream success, but partitionData failed";
      result = QZ_E_PARSE_STREAM_FAILED;
    }
  }
  if (imu_enabled_) device->start_imu_stream(imu_acc_level_, imu_angular_level_);
  return result;
}

void GigeStreaming::Stop() {
  QZLOG(DEBUG) << "Stop";
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  // The IMU stream is stopped before the streams; status 1 is the opened-but-not-started value the
  // status registration also uses.
  if (owner_.Guard(QZ_LOG_PLACE, sites, "Stop", kCheckPresent, device) != QZ_SUCCESS) return;
  device->stop_imu();
  device->stop_stream();
  owner_.SetStatus(1);
}

QZ_STATE GigeStreaming::StartMsop() {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = owner_.Guard(QZ_LOG_PLACE, sites, "StartMsop", kCheckPresent, device);
  if (checked != QZ_SUCCESS) return checked;
  return device->start_msop_stream();
}

void GigeStreaming::StopMsop() {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "StopMsop", kCheckPresent, device) != QZ_SUCCESS) return;
  device->stop_msop();
}

bool GigeStreaming::RegistCallback(SqFrameCallback callback, void* user) {
  QZLOG(WARNING) << owner_.device_name_ << " regist frame callback";
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "RegistCallback", kCheckPresent, device) != QZ_SUCCESS) return false;
  // The old pair is cleared through the interface first, then the new pair is stored as given, so
  // a null callback leaves none registered.
  owner_.UnRegistCallback();
  owner_.SetFrameCallback(callback, user);
  return true;
}

void GigeStreaming::UnRegistCallback() {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  // Without a device object the guard returns early and the stored pair stays as it was.
  if (owner_.Guard(QZ_LOG_PLACE, sites, "UnRegistCallback", kCheckPresent, device) != QZ_SUCCESS) return;
  owner_.SetFrameCallback(nullptr, nullptr);
}

bool GigeStreaming::RegisterImuDataCallback(SqImuDataCallback callback, void* user) {
  QZLOG(WARNING) << owner_.device_name_ << " register imu Data callback";
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "RegisterImuDataCallback", kCheckPresent, device) != QZ_SUCCESS) {
    return false;
  }
  owner_.UnRegisterImuDataCallback();
  if (callback != nullptr) device->set_imu_callback(callback, user);
  return true;
}

void GigeStreaming::UnRegisterImuDataCallback() {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "UnRegisterImuDataCallback", kCheckPresent, device) != QZ_SUCCESS) return;
  device->set_imu_callback(nullptr, nullptr);
}

bool GigeStreaming::RegisterMsopDataCallback(SqMsopDataCallback callback, void* user) {
  QZLOG(WARNING) << owner_.device_name_ << " register msop Data callback";
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "RegisterMsopDataCallback", kCheckPresent, device) != QZ_SUCCESS) {
    return false;
  }
  owner_.UnRegisterMsopDataCallback();
  if (callback != nullptr) device->set_msop_callback(callback, user);
  return true;
}

void GigeStreaming::UnRegisterMsopDataCallback() {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "UnRegisterMsopDataCallback", kCheckPresent, device) != QZ_SUCCESS) {
    return;
  }
  device->set_msop_callback(nullptr, nullptr);
}

void GigeStreaming::set_stream_process_error(int image_type, int state) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "set_stream_process_error", kCheckPresent, device) != QZ_SUCCESS) return;
  // Errors arriving after the stream stopped are dropped, so the stored state keeps the last one
  // recorded while streaming.
  if (!device->is_started()) return;
  std::atomic<int32_t>* error = nullptr;
  std::atomic<bool>* first = nullptr;
  const char* what = nullptr;
  // Types 1, 2 and 4 each select their own stored state, log flag and text; any other type returns
  // before anything is written.
  switch (image_type) {
    case 1:
      error = &depth_error_;
      first = &first_depth_error;
      what = " depth stream has error: ";
      break;
    case 2:
      error = &amp_error_;
      first = &first_amp_error;
      what = " amp stream has error: ";
      break;
    case 4:
      error = &rgb_error_;
      first = &first_rgb_error;
      what = " rgb stream has error: ";
      break;
    default:
      return;
  }
  *error = state;
  // A success re-arms the flag, so only the first error after each success is logged; for example
  // error, error, success, error writes two warnings while all four states are stored.
  if (state == QZ_SUCCESS) {
    *first = true;
  } else if (first->exchange(false)) {
    QZLOG(WARNING) << "set_stream_process_error " << owner_.device_name_ << what << StateText(state);
  }
}

// No guard here, so after a stop this still answers the last recorded state; unknown types read 0.
int GigeStreaming::stream_process_error(int image_type) const {
  switch (image_type) {
    case 1:
      return depth_error_;
    case 2:
      return amp_error_;
    case 4:
      return rgb_error_;
    default:
      return 0;
  }
}

}  // namespace SQAPI
