/*
 * Supplies the default "not supported" answers of the device contract, so an implementation
 * overrides only what it has, plus the machinery every implementation shares: the capability maps
 * that SetCapabilityList resets, the attribute map behind a reader/writer guard, the last-error
 * text, and the frame-callback pair, whose replacement waits for calls still in flight. Each piece
 * has its own lock, and no method here holds two at once.
 */
#include "interface_base.h"

#include <algorithm>
#include <chrono>

namespace SQAPI {

// Links the frame record to its extension once, so every frame handed out through frame_info_
// carries frame_info_ext_ without the fetch having to set the pointer.
InterfaceBase::InterfaceBase() { frame_info_.ext_info = &frame_info_ext_; }
InterfaceBase::~InterfaceBase() = default;

bool InterfaceBase::GetDeviceInfo(DeviceInfo&) { return false; }
QZ_STATE InterfaceBase::OpenDevice(std::string&, int&, QZ_DEVICE_TYPE&, std::string&, bool, int) { return QZ_ERROR; }
void InterfaceBase::Close() {}
QZ_STATE InterfaceBase::Start() { return QZ_ERROR; }
QZ_STATE InterfaceBase::StartMsop() { return QZ_ERROR; }
void InterfaceBase::Stop() {}
void InterfaceBase::StopMsop() {}
bool InterfaceBase::IsOpened() { return false; }
bool InterfaceBase::IsStarted() { return false; }
QZ_STATE InterfaceBase::SetIntValue(int, int) { return QZ_ERROR; }
QZ_STATE InterfaceBase::GetIntValue(int, QzIntValueInfo*, bool) { return QZ_ERROR; }
QZ_STATE InterfaceBase::SetFloatValue(int, float) { return QZ_ERROR; }
QZ_STATE InterfaceBase::GetFloatValue(int, QzFloatValueInfo*, bool) { return QZ_ERROR; }
QZ_STATE InterfaceBase::SetBoolValue(int, bool) { return QZ_ERROR; }
QZ_STATE InterfaceBase::GetBoolValue(int, bool*, bool) { return QZ_ERROR; }
QZ_STATE InterfaceBase::SetStringValue(int, const char*) { return QZ_ERROR; }
QZ_STATE InterfaceBase::GetStringValue(int, char**) { return QZ_ERROR; }
QZ_STATE InterfaceBase::GetPtrValue(int, void**) { return QZ_ERROR; }
QZ_STATE InterfaceBase::SetCmd(int) { return QZ_ERROR; }
QZ_STATE InterfaceBase::CaptureOnce(int, std::vector<unsigned char>&) { return QZ_ERROR; }

QZ_STATE InterfaceBase::SetCapabilityList(FeatureList feature_modes, FeatureList int_flags,
                                          FeatureList float_flags) {
  {
    std::lock_guard<std::mutex> lock(feature_mode_mutex_);
    // Every known feature falls back to mode 2 before the listed modes are applied, and ids not
    // already in the map are ignored, so the list cannot add features. Example: the map {1:0, 2:1}
    // and the list {(2,3),(9,1)} leave {1:2, 2:3}.
    for (auto& entry : feature_mode_) entry.second = 2;
    for (const auto& [id, mode] : feature_modes) {
      auto it = feature_mode_.find(id);
      if (it != feature_mode_.end()) it->second = mode;
    }
  }
  {
    std::lock_guard<std::mutex> lock(int_capability_mutex_);
    // Every int capability becomes non-settable first; a listed id is made settable only when it
    // is already known and its flag is non-zero, so (id, 0) keeps it off.
    for (auto& entry : int_capability_) entry.second.set_enable = false;
    for (const auto& [id, flag] : int_flags) {
      auto it = int_capability_.find(id);
      if (it != int_capability_.end() && flag != 0) it->second.set_enable = true;
    }
  }
  {
    std::lock_guard<std::mutex> lock(float_capability_mutex_);
    for (auto& entry : float_capability_) entry.second.set_enable = false;
    for (const auto& [id, flag] : float_flags) {
      auto it = float_capability_.find(id);
      if (it != float_capability_.end() && flag != 0) it->second.set_enable = true;
    }
  }
  return QZ_SUCCESS;
}

QZ_STATE InterfaceBase::SetRoIOffset(int, int, int, int, int) { return QZ_ERROR; }
QZ_STATE InterfaceBase::SpecialControl(const std::string&, void*) { return QZ_ERROR; }
QZ_STATE InterfaceBase::OperCustomReg(int, int, unsigned&, unsigned&) { return QZ_ERROR; }
QZ_STATE InterfaceBase::OperCustomMem(int, unsigned, unsigned char**, unsigned&, bool) { return QZ_ERROR; }
QZ_STATE InterfaceBase::UpLoadFiles(const std::vector<std::string>&, QZ_UPLOAD_FILE_TYPE) { return QZ_ERROR; }
QZ_STATE InterfaceBase::SetRegValue(unsigned&, unsigned&) { return QZ_ERROR; }

QZ_STATE InterfaceBase::SetAttribute(int key, int value) {
  // The write guard waits until no reader holds attributes_guard_ and is released when guard goes
  // out of scope at the return.
  auto guard = MakeWriteGuard(attributes_guard_);
  attributes_[key] = value;
  return QZ_SUCCESS;
}

QZ_STATE InterfaceBase::SaveXYZ(const std::string&, int) { return QZ_ERROR; }
bool InterfaceBase::RegistCallback(SqFrameCallback, void*) { return false; }
void InterfaceBase::UnRegistCallback() {}
void InterfaceBase::RegisterStatusCallback(SqCameraStatusCallback, void*) {}
void InterfaceBase::UnRegisterStatusCallback() {}
bool InterfaceBase::RegisterImuDataCallback(SqImuDataCallback, void*) { return false; }
void InterfaceBase::UnRegisterImuDataCallback() {}
bool InterfaceBase::RegisterMsopDataCallback(SqMsopDataCallback, void*) { return false; }
void InterfaceBase::UnRegisterMsopDataCallback() {}
bool InterfaceBase::SaveJsonConf() { return false; }
bool InterfaceBase::IsConnected() { return is_connected_; }
int InterfaceBase::GetDeviceType() { return device_type_; }
std::string InterfaceBase::GetLastError() {
  std::lock_guard<std::mutex> lock(last_error_mutex_);
  return last_error_;
}
int InterfaceBase::GetLastErrorCode() { return 0; }
int64_t InterfaceBase::get_close_time() { return close_time_; }

QZ_STATE InterfaceBase::SetParamPath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  param_path_ = path;
  return QZ_SUCCESS;
}

void InterfaceBase::SetPtp(std::shared_ptr<Ptp> ptp) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  // Only the first non-null pointer is kept; a later call, or a null one, leaves the stored Ptp in
  // place.
  if (!ptp_ && ptp) ptp_ = std::move(ptp);
}

void InterfaceBase::StampCloseTime() {
  close_time_ = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
}

void InterfaceBase::SetLastError(std::string text) {
  std::lock_guard<std::mutex> lock(last_error_mutex_);
  last_error_ = std::move(text);
}

void InterfaceBase::SetFrameCallback(SqFrameCallback callback, void* user) {
  std::unique_lock<std::mutex> lock(frame_cb_mutex_);
  // The new pair is stored before the wait, so any call that starts after this point already uses
  // it. The wait releases frame_cb_mutex_ while it blocks, which lets finishing calls take the
  // lock to remove themselves.
  frame_cb_ = callback;
  frame_user_ = user;
  const std::thread::id self = std::this_thread::get_id();
  frame_cb_done_.wait(lock, [&] {
    for (const std::thread::id& t : frame_cb_threads_) {
      if (t != self) return false;
    }
    return true;
  });
}

void InterfaceBase::CallFrameCallback(FrameInfo* frame) {
  FrameCallback cb;
  {
    std::lock_guard<std::mutex> lock(frame_cb_mutex_);
    // Copies the pair and records this thread under the lock, then calls with no lock held, so the
    // callback may itself register or clear the callback.
    if (frame_cb_ == nullptr) return;
    cb = {frame_cb_, frame_user_};
    frame_cb_threads_.push_back(std::this_thread::get_id());
  }
  // Whatever the callback does, its call is taken off the list again.
  struct Done {
    InterfaceBase& self;
    ~Done() {
      {
        std::lock_guard<std::mutex> lock(self.frame_cb_mutex_);
        auto& threads = self.frame_cb_threads_;
        const auto it = std::find(threads.begin(), threads.end(), std::this_thread::get_id());
        // Only one entry is erased, so a nested call on the same thread, which is listed twice, is
        // removed once per return.
        if (it != threads.end()) threads.erase(it);
      }
      // Wakes every SetFrameCallback waiting on the list, after the lock has been released.
      self.frame_cb_done_.notify_all();
    }
  } done{*this};
  cb.callback(frame, cb.user);
}

InterfaceBase::FrameCallback InterfaceBase::GetFrameCallback() {
  std::lock_guard<std::mutex> lock(frame_cb_mutex_);
  return {frame_cb_, frame_user_};
}

int GetSetIpKind(InterfaceBase& iface) {
  // Device type 5001 gives 1, the five types listed below give 2, and any other type, including
  // the initial 0 of device_type_, gives 0.
  switch (iface.GetDeviceType()) {
    case 5001:
      return 1;
    case 1001:
    case 1002:
    case 3001:
    case 3002:
    case 4001:
      return 2;
    default:
      return 0;
  }
}

}  // namespace SQAPI
