// The second-family interface object: construction, the device record and state queries, the last
// error, the state gate and the status callbacks.
#include "interface_varrik.h"

#include <chrono>
#include <thread>

#include "common.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

constexpr const char* kNoErrorText = "Success, No Error Information";

// Wall-clock milliseconds since the epoch, the time stamp given to status callbacks.
int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The channel reports its error texts through this callback, so they become this object's last
// error.
InterfaceVarrik::InterfaceVarrik() : channel_([this](const std::string& text) { SetLastError(text); }) {}

InterfaceVarrik::~InterfaceVarrik() {
  // Close runs Stop, which ends the frame thread. The flag and the joins after it also cover an
  // object that was already closed.
  if (!closed_) Close();
  streaming_ = false;
  JoinFrameThread();
  JoinHeartbeat();
  QZLOG(INFO) << channel_.log_prefix;
}

void InterfaceVarrik::Fail(const std::string& text) {
  SetLastError(text);
  QZLOG(ERROR) << channel_.log_prefix << text;
}

void InterfaceVarrik::ReportStatus(int status) {
  std::lock_guard<std::mutex> lock(status_mutex_);
  camera_status_.camera_status = status;
  if (status_cb_ != nullptr) {
    // The time is taken only when a callback will receive the record. The status itself is stored
    // either way.
    camera_status_.change_time_ms = WallMs();
    status_cb_(&camera_status_, status_user_);
  }
}

bool InterfaceVarrik::GetDeviceInfo(DeviceInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  if (!closed_) {
    info = device_info_;
    return true;
  }
  Fail("GetDeviceInfo" + device_info_.GetDeviceName(false) + " dev not open!!");
  return false;
}

// Reads the atomic flag without the api lock, so check and other threads can call it.
bool InterfaceVarrik::IsOpened() { return !closed_; }

bool InterfaceVarrik::IsStarted() {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  // Started means the channel holds a socket; Close closes it, so a closed object is never
  // started.
  return !closed_ && channel_.socket() != platform::kInvalidSocket;
}

std::string InterfaceVarrik::GetLastError() {
  const std::string text = InterfaceBase::GetLastError();
  if (!text.empty()) return text;
  // An empty text is stored as the success text, so later reads return it directly.
  SetLastError(kNoErrorText);
  return kNoErrorText;
}

void InterfaceVarrik::SetDiscoveryInfo(const std::string& cameraid, const std::string& mac, const uint64_t* handle) {
  // Under the api lock although the registry calls it right after the open: the frame and heartbeat
  // threads of the open object read the record.
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  // The address checks skip self-assignment when a caller passes this object's own fields back in.
  if (&device_info_.cameraid != &cameraid) device_info_.cameraid = cameraid;
  if (&device_info_.mac != &mac) device_info_.mac = mac;
  if (handle != nullptr) device_info_.handle = *handle;
}

QZ_STATE InterfaceVarrik::check(int /*feature_id*/, bool wait) {
  if (!IsOpened()) {
    Fail("Not Connected.");
    return QZ_E_DEVICE_NOT_FOUND;
  }
  // The copied shared_ptr keeps this mutex alive even if an open replaces command_lock_ meanwhile.
  const std::shared_ptr<std::mutex> command_lock = command_lock_;
  if (!command_lock) {
    Fail("Dev init error, mutex is nullptr.");
    return QZ_E_DEVICE_INIT_FAILED;
  }
  std::lock_guard<std::mutex> lock(*command_lock);
  // Without wait, or before set-up finished, the gate checks only open state and lock. Otherwise
  // it polls every 5 ms while the heartbeat is active, failing with -3 if the socket is gone or
  // 500 ms pass since the channel's last activity.
  if (!wait || !initialised_) return QZ_SUCCESS;
  channel_.Touch();
  while (channel_.heartbeat_active) {
    if (channel_.socket() == platform::kInvalidSocket) {
      Fail("Device Disconnected");
      return QZ_E_NETWORK_ERROR;
    }
    if (ElapsedMsSince(channel_.last_activity_ns()) >= kReconnectWaitMs) {
      Fail("Reconneting");
      return QZ_E_NETWORK_ERROR;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kCheckPollMs));
  }
  return QZ_SUCCESS;
}

void InterfaceVarrik::RegisterStatusCallback(SqCameraStatusCallback callback, void* user) {
  QZLOG(WARNING) << channel_.log_prefix << " Varrik Device RegisterStatusCallback";
  // The api lock first (IsStarted takes it), then the status lock: the order of open, close and stop.
  std::lock_guard<std::recursive_mutex> api(api_mutex_);
  std::lock_guard<std::mutex> lock(status_mutex_);
  status_cb_ = callback;
  status_user_ = user;
  int status = 0;
  // 3 when not connected, 2 when started, 1 when only open, else 0. IsStarted is asked before
  // IsOpened because a started device is also open.
  if (!is_connected_) {
    status = 3;
  } else if (IsStarted()) {
    status = 2;
  } else if (IsOpened()) {
    status = 1;
  }
  camera_status_.camera_status = status;
  // The callback gets the current state at once, on this thread, with both locks held.
  if (callback != nullptr) callback(&camera_status_, user);
}

void InterfaceVarrik::UnRegisterStatusCallback() {
  QZLOG(WARNING) << channel_.log_prefix << " Varrik Device UnRegisterStatusCallback";
  std::lock_guard<std::mutex> lock(status_mutex_);
  // Under the status lock, so a ReportStatus running on another thread finishes its call before
  // the callback is dropped.
  status_cb_ = nullptr;
  status_user_ = nullptr;
}

}  // namespace SQAPI
