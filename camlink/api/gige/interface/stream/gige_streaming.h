// Streaming side of the GigE interface: the sync-frame thread with its stop request, the IMU levels
// and switch, and the per-stream error states. Start, Stop, the callback registrations and the
// status thread join here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace SQAPI {

class InterfaceGige;

class GigeStreaming {
 public:
  explicit GigeStreaming(InterfaceGige& owner) : owner_(owner) {}
  // Ends the sync-frame thread if it still runs.
  ~GigeStreaming();
  GigeStreaming(const GigeStreaming&) = delete;
  GigeStreaming& operator=(const GigeStreaming&) = delete;

  // Ends a running sync-frame thread, then starts a fresh one named "api_gige_sync_" + remote_ip.
  void StartSyncThread(const std::string& remote_ip);
  // Sets sync_stop_ and joins the thread; false when none ran. A join from the thread itself is
  // refused by the library (resource deadlock), caught and logged.
  bool StopSyncThread();
  bool SyncThreadRunning();

  // The IMU levels of 1101 and 1102 and the IMU switch of 3023, as the typed setters leave them.
  uint16_t imu_acc_level() const { return imu_acc_level_; }
  uint16_t imu_angular_level() const { return imu_angular_level_; }
  void set_imu_acc_level(uint16_t level) { imu_acc_level_ = level; }
  void set_imu_angular_level(uint16_t level) { imu_angular_level_ = level; }
  void set_imu_enabled(bool on) { imu_enabled_ = on; }

  // Records the error state of the depth (1), amplitude (2) or 2-D (4) stream; other types are ignored.
  void set_stream_process_error(int image_type, int state);
  int stream_process_error(int image_type) const;

 private:
  // Body of sync_frame_thread: until the stop request, a pass fetches and delivers a frame while the
  // stream runs, a frame callback is registered and the status is 2 or 4; otherwise it idles 100 ms.
  void sync_frame_work();

  InterfaceGige& owner_;
  uint16_t imu_acc_level_ = 3;      // feature 1101
  uint16_t imu_angular_level_ = 4;  // feature 1102
  std::atomic<bool> imu_enabled_{false};  // feature 3023: the IMU stream follows it at start
  // Per-stream processing errors of depth, amplitude and 2-D: the frame wait writes, the fetch reads.
  std::atomic<int32_t> depth_error_{0};
  std::atomic<int32_t> amp_error_{0};
  std::atomic<int32_t> rgb_error_{0};
  // sync_frame_thread is started and joined by the open and Close (under the interface's
  // open_close_mutex_) and by the destructor; the thread itself only reads sync_stop_.
  std::mutex sync_mutex_;  // guards the thread object; with sync_wake_, the idle wait
  std::condition_variable sync_wake_;
  std::atomic<bool> sync_stop_{false};
  std::thread sync_frame_thread;
};

}  // namespace SQAPI
