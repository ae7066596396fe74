// Records what the reconnection callback of a SQAPI::DeviceGige was told, in order, and when.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "device_gige.h"

namespace testutil {

class ReconnectRecorder {
 public:
  // Each call appends its connected flag and the wall-clock time under the mutex, runs on_call_ if
  // set, then wakes WaitCalls. The lambda captures this, so the recorder must outlive the device's
  // use of the callback.
  void Bind(SQAPI::DeviceGige& device) {
    device.set_reconnect_callback(
        [this](bool connected, void*) {
          std::lock_guard<std::mutex> lock(mutex_);
          calls_.push_back(connected);
          times_.push_back(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
          // on_call_ runs with mutex_ held, so it must not call calls(), times() or WaitCalls on
          // this recorder, which lock the same non-recursive mutex.
          if (on_call_) on_call_(connected);
          cv_.notify_all();
        },
        this);
  }
  bool WaitCalls(size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Calls recorded before the wait count too; false only when the limit passes with fewer than
    // n.
    return cv_.wait_for(lock, limit, [&] { return calls_.size() >= n; });
  }
  std::vector<bool> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Wall-clock seconds of each call.
  std::vector<double> times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }
  std::function<void(bool)> on_call_;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<bool> calls_;
  std::vector<double> times_;
};

}  // namespace testutil
