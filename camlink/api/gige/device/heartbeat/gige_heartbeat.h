// GigeHeartbeat: the heartbeat and reconnection threads of one DeviceGige. The heartbeat polls the
// control register and the heartbeat register at half the camera's heartbeat time, collects
// temperatures, link speed and stream statistics, and at the fourth failed beat in a row starts the
// reconnection, which retakes control of the same camera, reloads its information, restarts the
// streams and the IMU stream and tells the owning interface when the link is gone and when it is back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace SQAPI {

class DeviceGige;

class GigeHeartbeat {
 public:
  // Beats: the first after this long, the interval after a failed beat and the shortest interval
  // after a good one (a heartbeat time of 0 or 1 would otherwise poll the camera without a pause).
  static constexpr int kFirstBeatMs = 1000;
  static constexpr int kFailedIntervalMs = 100;
  static constexpr int kMinGoodIntervalMs = 100;
  static constexpr int kFailuresBeforeReconnect = 3;  // more than this many start a reconnection

  explicit GigeHeartbeat(DeviceGige& device) : device_(device) {}
  ~GigeHeartbeat() { Stop(); }
  GigeHeartbeat(const GigeHeartbeat&) = delete;
  GigeHeartbeat& operator=(const GigeHeartbeat&) = delete;

  // Stops and joins a heartbeat still running, then starts thread_heartbeat as "api_gige_heart_" + ip.
  void Start(const std::string& remote_ip);
  // Sets heart_stop_, joins the heartbeat and then the reconnection. Called on one of the two threads
  // (a close from a callback) it cannot join that one: the error is logged and the thread detached, and
  // it ends at its next look at the stop request or at force_close_.
  void Stop();

  void thread_heartbeat();
  void reconnect();

  uint32_t link_speed() const { return link_speed_; }
  // The camera was lost and has not been retaken: set when a reconnection starts, cleared when one
  // succeeds (a reconnection ended by a close leaves it set).
  bool link_lost() const { return link_lost_; }

 private:
  using Clock = std::chrono::steady_clock;

  // One beat; true when good. first: no beat was made before.
  bool beat(bool& previous_good, bool first);
  // The polls of a good beat: temperatures, link speed, the three float features, the system status.
  void poll_after_good_beat();
  void statistics(bool& warned_no_data);
  void start_reconnection();
  // One attempt of the reconnection; true when control, information and (when asked) streams are back.
  bool reconnect_attempt(unsigned int& trigger_mode);
  // The camera at the address is the one opened: MAC and serial as read at open.
  bool same_camera();
  // Re-arms a running IMU stream with its stored settings; false when a write failed.
  bool rearm_imu();
  void raise_ptp_resync();
  void join_or_detach(std::thread& t, const char* what);

  DeviceGige& device_;
  // heart_thread_ is started by Start and joined by Stop (open and close, under the device's
  // open_mutex_); reconnect_thread_ is started by the heartbeat under reconnect_mutex_ and joined by the
  // heartbeat (before it starts the next one) or by Stop once the heartbeat has ended.
  std::thread heart_thread_;
  std::thread reconnect_thread_;
  std::mutex reconnect_mutex_;
  std::atomic<bool> heart_stop_{false};
  std::atomic<int> heart_fail_count_{0};  // failed beats since the last good one (heartbeat thread)
  std::atomic<uint32_t> link_speed_{0};  // written by the heartbeat, read by anyone
  std::atomic<bool> link_lost_{false};   // written by the reconnection and Start, read by stream stop
};

}  // namespace SQAPI
