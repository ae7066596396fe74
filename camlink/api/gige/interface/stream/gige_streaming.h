// Streaming side of the GigE interface: stream start and stop with the IMU stream that follows them,
// the MSOP stream, the four callback registrations, the sync-frame thread (fetch, split, process and
// deliver each frame), the status thread (reports status changes), the IMU levels and switch, and
// the per-stream error states.
//
// Threads. API threads call the operations. The sync-frame thread runs sync_frame_work from a
// successful open to the close; the status thread runs while a status callback is registered and
// calls it with no lock held, so the callback may unregister itself or close the device (neither then
// waits for the thread it runs on). The device object's frame wait calls set_stream_process_error.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qz_camera_types.h"

namespace SQAPI {

class InterfaceGige;

class GigeStreaming {
 public:
  explicit GigeStreaming(InterfaceGige& owner) : owner_(owner) {}
  // Ends the worker threads if they still run.
  ~GigeStreaming();
  GigeStreaming(const GigeStreaming&) = delete;
  GigeStreaming& operator=(const GigeStreaming&) = delete;

  // Starts the camera's streams: 0, -4 no device object, -7 firmware too old, -22 the first frame of
  // a free run without a frame callback could not be split, or the device's failure (status left as
  // it was). The IMU stream is armed afterwards whatever the answer when its switch is on.
  QZ_STATE Start();
  // Stops the IMU stream and the streams; status 1.
  void Stop();
  // Arms the MSOP stream: 0, -4 no device object, or the device's -1 / -3.
  QZ_STATE StartMsop();
  // Stops the MSOP stream (the camera's output and the local receiver); the IMU stream goes on.
  void StopMsop();

  // Replaces the frame callback pair (null included); false without a device object.
  bool RegistCallback(SqFrameCallback callback, void* user);
  void UnRegistCallback();
  // Stores the status callback and starts its thread; a null callback is refused and the earlier one
  // stays. The status set here is taken as already reported.
  void RegisterStatusCallback(SqCameraStatusCallback callback, void* user);
  // Clears the status callback and joins its thread, unless called on that thread (from inside the
  // callback), which then ends as soon as the callback returns.
  void UnRegisterStatusCallback();
  // Unregister, then store a non-null callback with its user pointer in the device object; a null
  // callback registers none. Unregistering clears both, so neither runs after it returns.
  bool RegisterImuDataCallback(SqImuDataCallback callback, void* user);
  void UnRegisterImuDataCallback();
  bool RegisterMsopDataCallback(SqMsopDataCallback callback, void* user);
  void UnRegisterMsopDataCallback();

  // Feature 3023 and the levels of 1101 and 1102 (the typed setters write them).
  void set_imu_enabled(bool on) { imu_enabled_ = on; }
  bool imu_enabled() const { return imu_enabled_; }
  void set_imu_acc_level(uint16_t level) { imu_acc_level_ = level; }
  void set_imu_angular_level(uint16_t level) { imu_angular_level_ = level; }
  uint16_t imu_acc_level() const { return imu_acc_level_; }
  uint16_t imu_angular_level() const { return imu_angular_level_; }

  // Ends a running sync-frame thread, then starts a fresh one named "api_gige_sync_" + remote_ip.
  void StartSyncThread(const std::string& remote_ip);
  // Sets sync_stop_ and joins the thread; false when none ran. Called on the thread itself (a frame
  // callback closing the device), the thread is left to end by itself after the callback returns.
  bool StopSyncThread();
  bool SyncThreadRunning();

  // Records the error state of the depth (1), amplitude (2) or 2-D (4) stream while the device
  // streams; other types and a device that does not stream are ignored. The first error of a run
  // is logged as a warning.
  void set_stream_process_error(int image_type, int state);
  int stream_process_error(int image_type) const;

 private:
  friend class InterfaceGigeTestAccess;

  // Body of sync_frame_thread: while the device streams, a frame callback is registered and the
  // status is 2 or 4, fetches a frame and delivers it; otherwise idles until the stop request or
  // 100 ms have passed.
  void sync_frame_work(const std::atomic<bool>& stop);
  // Waits up to ms for the thread's stop request; true when it came.
  bool SyncIdle(const std::atomic<bool>& stop, int ms);
  // Body of the status thread of one registration; reported is the status the registration set.
  void status_work(uint64_t generation, int reported);
  // Joins the retired status threads (never the calling one).
  void JoinRetiredStatusThreads();

  InterfaceGige& owner_;
  // Written by the typed setters (API threads), read by Start.
  std::atomic<uint16_t> imu_acc_level_{3};      // feature 1101
  std::atomic<uint16_t> imu_angular_level_{4};  // feature 1102
  std::atomic<bool> imu_enabled_{false};        // feature 3023: the IMU stream follows it at start
  // Per-stream processing errors of depth, amplitude and 2-D: the frame wait writes, the fetch reads.
  std::atomic<int32_t> depth_error_{0};
  std::atomic<int32_t> amp_error_{0};
  std::atomic<int32_t> rgb_error_{0};
  // sync_frame_thread is started and joined by the open and Close (under the interface's
  // open_close_mutex_) and by the destructor; each thread has a stop request of its own, which it
  // only reads, so a thread left to end by itself is never restarted by a later open.
  std::mutex sync_mutex_;  // guards the thread object and sync_stop_; with sync_wake_, the idle wait
  std::condition_variable sync_wake_;
  std::shared_ptr<std::atomic<bool>> sync_stop_;
  std::thread sync_frame_thread;
  // The fetch of one frame; empty: the interface's GetNewFrame. Set before the open (tests).
  std::function<QZ_STATE(int)> fetch_;
  // The status thread of the current registration and those of earlier ones that were ended from
  // their own thread or replaced meanwhile; under status_thread_mutex_, never held while joining.
  // status_generation_ (under the interface's status_mutex_) names the registration whose thread may
  // still call a callback; a thread of an earlier one ends at its next look.
  std::mutex status_thread_mutex_;
  std::thread status_thread_;
  std::vector<std::thread> retired_status_threads_;
  uint64_t status_generation_ = 0;
};

}  // namespace SQAPI
