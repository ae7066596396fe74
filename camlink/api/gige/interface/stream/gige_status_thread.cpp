// The status callback registration and its thread, which reports each status change with its time.
// The callback is called with no lock held: it may unregister itself, register another callback or
// close the device.
#include <chrono>

#include "device_gige.h"
#include "gige_streaming.h"
#include "interface_gige.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

constexpr auto kStatusPeriod = std::chrono::milliseconds(10);

}  // namespace

void GigeStreaming::RegisterStatusCallback(SqCameraStatusCallback callback, void* user) {
  QZLOG(WARNING) << owner_.device_name_ << " RegisterStatusCallback";
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "RegisterStatusCallback", kCheckPresent, device) != QZ_SUCCESS) return;
  if (callback == nullptr) {
    QZLOG(ERROR) << owner_.device_name_ << " callback_func is NULL";
    return;
  }
  owner_.UnRegisterStatusCallback();

  std::lock_guard<std::mutex> lock(owner_.status_mutex_);
  owner_.status_cb_ = callback;
  owner_.status_user_ = user;
  int status = 0;
  if (!owner_.is_connected_) {
    status = 3;
  } else if (device->is_started()) {
    status = 2;
  } else if (device->is_opened()) {
    status = 1;
  }
  owner_.camera_status_.camera_status = status;
  const uint64_t generation = ++status_generation_;
  std::lock_guard<std::mutex> threads(status_thread_mutex_);
  // A thread of another registration that is still about (two registrations at once, or one made
  // from inside the callback) ends at its next look; it is joined later.
  if (status_thread_.joinable()) retired_status_threads_.push_back(std::move(status_thread_));
  status_thread_ = std::thread([this, generation, status] { status_work(generation, status); });
}

void GigeStreaming::UnRegisterStatusCallback() {
  {
    std::lock_guard<std::mutex> lock(owner_.status_mutex_);
    owner_.status_cb_ = nullptr;
    owner_.status_user_ = nullptr;
    ++status_generation_;
  }
  std::thread thread;
  {
    std::lock_guard<std::mutex> threads(status_thread_mutex_);
    if (status_thread_.joinable()) {
      if (status_thread_.get_id() == std::this_thread::get_id()) {
        // From inside the callback: this thread ends when the callback returns.
        retired_status_threads_.push_back(std::move(status_thread_));
        return;
      }
      thread = std::move(status_thread_);
    }
  }
  if (thread.joinable()) thread.join();
  JoinRetiredStatusThreads();
}

void GigeStreaming::JoinRetiredStatusThreads() {
  std::vector<std::thread> retired;
  {
    std::lock_guard<std::mutex> threads(status_thread_mutex_);
    for (std::thread& t : retired_status_threads_) {
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();  // the calling thread itself ends on its own
      } else {
        retired.push_back(std::move(t));
      }
    }
    retired_status_threads_.clear();
  }
  for (std::thread& t : retired) t.join();
}

void GigeStreaming::status_work(uint64_t generation, int reported) {
  for (;;) {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + kStatusPeriod);
    SqCameraStatusCallback callback = nullptr;
    void* user = nullptr;
    CameraStatus record{};
    {
      std::lock_guard<std::mutex> lock(owner_.status_mutex_);
      if (owner_.status_cb_ == nullptr || status_generation_ != generation) return;
      if (owner_.camera_status_.camera_status == reported) continue;
      owner_.camera_status_.change_time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count();
      record = owner_.camera_status_;
      reported = record.camera_status;
      callback = owner_.status_cb_;
      user = owner_.status_user_;
    }
    callback(&record, user);
  }
}

}  // namespace SQAPI
