// The heartbeat thread of one camera: beats, the polls of a good beat, the per-second statistics and
// the start of the reconnection; and the start and stop of both threads.
#include "gige_heartbeat.h"

#include <string>
#include <system_error>

#include "common.h"
#include "device_gige.h"
#include "gige_registers.h"
#include "qz_camera_features.h"
#include "qz_log.h"
#include "rw_guard.h"

namespace SQAPI {
namespace {

// Each beat makes two register reads at this wait, so a beat against a silent camera can take
// about 800 ms before it fails.
constexpr int kBeatReadMs = 400;
constexpr int kIdleSleepMs = 10;
constexpr int kStatisticsPeriodMs = 1000;
constexpr int kNoDataWarnCount = 8;
// The value read here is stored as link_speed_ and mirrored into QZ_INT_LINK_SPEED.
constexpr uint32_t kLinkSpeedRegister = 0x00000670;

// Float polls after a good beat: feature whose register holds it, and its place in float_cache_.
struct FloatPoll {
  int feature_id;
  int index;
};
// The indexes follow the two temperatures, which go to float_cache_ slots 0 and 1.
constexpr FloatPoll kFeaturePolls[] = {
    {QZ_FLOAT_APD_TEMPERATURE, 2},
    {QZ_FLOAT_APD_VOLTAGE, 3},
    {QZ_FLOAT_TOF2_TEMPERATURE, 4},
};

int64_t MsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

// heart_stop_ is raised first so that an old thread leaves its loop before the join. The failure
// count and link_lost_ are reset so that a new run does not inherit them.
void GigeHeartbeat::Start(const std::string& remote_ip) {
  heart_stop_ = true;
  join_or_detach(heart_thread_, "heart_thread_");
  heart_stop_ = false;
  heart_fail_count_ = 0;
  link_lost_ = false;
  heart_thread_ = std::thread([this] { thread_heartbeat(); });
  SetThreadName(heart_thread_, "api_gige_heart_" + remote_ip);
}

void GigeHeartbeat::Stop() {
  heart_stop_ = true;
  join_or_detach(heart_thread_, "heart_thread_");
  // The heartbeat has ended, so no reconnection starts any more.
  std::lock_guard<std::mutex> lock(reconnect_mutex_);
  join_or_detach(reconnect_thread_, "reconnect_thread_");
}

// A thread cannot join itself (std::thread::join would throw), so when Stop runs on this very
// thread the thread is detached instead.
void GigeHeartbeat::join_or_detach(std::thread& t, const char* what) {
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    QZLOG(ERROR) << device_.device_info_.GetDeviceName(false) << " " << what
                 << " cannot join itself, it ends at its next check";
    t.detach();
    return;
  }
  try {
    t.join();
  } catch (const std::system_error& e) {
    QZLOG(ERROR) << e.what() << "occur " << what << " exception";
  }
}

// The loop idles in 10 ms steps. It runs the statistics once a second while streams run, then
// beats when interval_ms has passed or heart_check_now_ asks for an immediate beat. interval_ms
// starts at 1000, becomes heart_time_/2 after a good beat (a 3000 ms heartbeat gives 1500) and 100
// after a failed one.
void GigeHeartbeat::thread_heartbeat() {
  const std::string name = device_.device_info_.GetDeviceName(false);
  int interval_ms = kFirstBeatMs;
  Clock::time_point last_beat = Clock::now();
  Clock::time_point last_statistics = last_beat;
  bool previous_good = false;
  bool first = true;
  bool warned_no_data = false;
  while (!heart_stop_) {
    if (device_.is_started_ && MsBetween(last_statistics, Clock::now()) >= kStatisticsPeriodMs) {
      statistics(warned_no_data);
      last_statistics = Clock::now();
    }
    const Clock::time_point now = Clock::now();
    if (!device_.heart_check_now_ && MsBetween(last_beat, now) < interval_ms) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
      continue;
    }
    last_beat = now;
    device_.heart_check_now_ = false;
    // Nothing to beat while a reconnection runs or once a close has begun.
    if (device_.is_reconnecting_ || device_.force_close_) continue;
    if (beat(previous_good, first)) {
      // A heartbeat time of 0 or 1 would beat without a pause.
      interval_ms = std::max(static_cast<int>(device_.heart_time_ / 2), kMinGoodIntervalMs);
    } else {
      interval_ms = kFailedIntervalMs;
      // When the count passes 3 (the fourth failure in a row), open stream channels are put on
      // hold, the count is reset and a reconnection starts. reconnect_attempt releases the holds
      // after the stream restarts.
      if (++heart_fail_count_ > kFailuresBeforeReconnect) {
        if (device_.is_started_) {
          for (GvspChannel& s : device_.stream_sockets_) {
            if (s.is_open()) s.SetHold(true);
          }
        }
        heart_fail_count_ = 0;
        start_reconnection();
      }
    }
    first = false;
  }
  QZLOG(WARNING) << name << " heart exit";
}

bool GigeHeartbeat::beat(bool& previous_good, bool first) {
  const std::string name = device_.device_info_.GetDeviceName(false);
  // Cameras with alt_ccp set keep their control privilege in the alternative control register.
  const uint32_t control_register = device_.device_info_.alt_ccp == 1 ? reg::ALT_CTRL_REG_ADDR : reg::CTRL_REG_ADDR;
  unsigned int control = 0;
  unsigned int heart_time = 0;
  const bool control_read = device_.get_reg<unsigned int>(control_register, control, kBeatReadMs);
  const bool heart_read = device_.get_reg<unsigned int>(reg::HEART_TIME_REG, heart_time, kBeatReadMs);
  if (heart_read) device_.heart_time_ = heart_time;
  // A beat is good only when both reads succeed and the control register still holds
  // CTRL_CHANNEL_PRI.
  const bool good = control_read && heart_read && control == reg::CTRL_CHANNEL_PRI;
  if (good) {
    // The online and offline lines are logged only on a change of state or on the first beat, not
    // on every beat.
    if (!previous_good || first) {
      QZLOG(WARNING) << "thread_heartbeat " << name << " read heartbeat success, device is online";
    }
    poll_after_good_beat();
  } else if (previous_good || first) {
    QZLOG(WARNING) << "thread_heartbeat " << name << " read heartbeat faild, device is offline";
  }
  previous_good = good;
  return good;
}

void GigeHeartbeat::poll_after_good_beat() {
  DeviceGige& d = device_;
  const std::string name = d.device_info_.GetDeviceName(false);
  float value = 0;
  unsigned int speed = 0;
  // The reads chain through ok, so the first failure skips every later read while values already
  // read stay cached. heart_fail_count_ is reset whatever these polls return.
  bool ok = d.get_reg<float>(reg::TEMPERATURE_REG, value, kBeatReadMs);
  if (ok) d.float_cache_[0] = value;
  ok = ok && d.get_reg<float>(reg::TOF_SENSOR_TEMPERATURE_REG, value, kBeatReadMs);
  if (ok) d.float_cache_[1] = value;
  ok = ok && d.get_reg<unsigned int>(kLinkSpeedRegister, speed, kBeatReadMs);
  if (ok) link_speed_ = speed;
  for (const FloatPoll& p : kFeaturePolls) {
    uint32_t address = 0;
    // A feature id with no register also ends the chain.
    ok = ok && FindFeatureRegister(p.feature_id, address) && d.get_reg<float>(address, value, kBeatReadMs);
    if (ok) d.float_cache_[p.index] = value;
  }
  heart_fail_count_ = 0;
  {
    // The cached link speed is compared and replaced under the write guard of params_, and a
    // missing entry counts as 0.
    auto hold = MakeWriteGuard(d.params_guard_);
    const auto it = d.params_.find(QZ_INT_LINK_SPEED);
    const unsigned int cached = it == d.params_.end() ? 0 : it->second;
    if (cached != link_speed_) {
      QZLOG(WARNING) << name << " linkspeed old value:" << cached << " new value:" << link_speed_;
      d.params_[QZ_INT_LINK_SPEED] = link_speed_;
    }
  }
  d.get_system_status(false);
}

void GigeHeartbeat::statistics(bool& warned_no_data) {
  DeviceGige& d = device_;
  const std::string name = d.device_info_.GetDeviceName(false);
  unsigned int trigger_mode = 0;
  d.cached_param(QZ_INT_TRIGGER_MODE, trigger_mode);
  const int no_data = d.receiver_.no_data_count_;
  const bool silent = trigger_mode == 0 && no_data >= kNoDataWarnCount;
  // The no-data warning applies only in trigger mode 0. It is logged once when the silence begins
  // and not again until data has come back.
  if (silent && !warned_no_data) {
    QZLOG(WARNING) << "thread_heartbeat " << name << " not recv stream data in 400 ms";
  }
  warned_no_data = silent;
  QZLOG(INFO) << name << " gvsp socket err cnt:" << no_data;
  const int depth = d.receiver_.frame_loss_count(IMAGE_TYPE_DEPTH);
  const int amp = d.receiver_.frame_loss_count(IMAGE_TYPE_AMP);
  const int rgb = d.receiver_.frame_loss_count(IMAGE_TYPE_RGB);
  const int app = d.receiver_.frame_loss_count(IMAGE_TYPE_ALGOR);
  // Loss counts are taken only when some loss was seen, and then for every image-type slot, not
  // just the four logged.
  if (depth + amp + rgb + app > 0) {
    QZLOG(WARNING) << name << " frame loss: depth " << depth << " amp " << amp << " rgb " << rgb << " app " << app;
    for (int type = 0; type < kImageTypeSlots; ++type) d.receiver_.take_frame_loss_count(type);
  }
}

// The mutex keeps Stop from joining reconnect_thread_ while it is being replaced. A running
// reconnection is left alone. A finished one is joined first, since assigning to a joinable
// std::thread would terminate the program.
void GigeHeartbeat::start_reconnection() {
  std::lock_guard<std::mutex> lock(reconnect_mutex_);
  if (device_.is_reconnecting_) return;
  join_or_detach(reconnect_thread_, "reconnect_thread_");
  reconnect_thread_ = std::thread([this] { reconnect(); });
  SetThreadName(reconnect_thread_, "api_gige_reconnect_" + device_.device_info_.remoteip);
}

}  // namespace SQAPI
