// The reconnection thread of one camera: retakes control of the camera opened (and of no other),
// reloads its information, restarts the streams and the IMU stream, and reports both ends of the loss
// to the owning interface.
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common.h"
#include "device_gige.h"
#include "gige_heartbeat.h"
#include "gige_registers.h"
#include "ptp.h"
#include "qz_camera_features.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// The release write on CTRL_REG_ADDR is not checked and gets only this short wait.
constexpr int kReleaseMs = 50;
// The identity reads before anything is written: short, so that a camera still away costs little and
// a close waits little for a running attempt.
constexpr int kIdentityReadMs = 400;
constexpr int kRetakeMs = 2000;
constexpr int kFirstWaitMs = 100;
constexpr int kWaitStepMs = 10;
constexpr int kMaxWaitMs = 5000;
constexpr int kSleepStepMs = 10;
constexpr int kFrameWaitMs = 1000;
constexpr int kFrameRetryMs = 200;
// The serial block read size; the buffer has one byte more, so the text always stays terminated.
constexpr size_t kSerialBytes = 16;

}  // namespace

// The exchange lets only one reconnection run, so a second call returns at once. Attempts
// alternate with waits that start at 100 ms and grow by 10 ms per failure up to 5000 ms. Each wait
// is measured from the start of the attempt, so a slow attempt shortens the pause that follows.
void GigeHeartbeat::reconnect() {
  DeviceGige& d = device_;
  if (d.is_reconnecting_.exchange(true)) return;
  link_lost_ = true;
  const std::string name = d.device_info_.GetDeviceName(false);
  QZLOG(ERROR) << name << " Try to begin reconnect...";
  // The user callback hears false when the loss begins and true once the camera is retaken.
  if (d.reconnect_cb_) d.reconnect_cb_(false, d.reconnect_user_);
  d.receiver_.no_data_count_ = 0;
  d.clear_buf_data();

  int wait_ms = kFirstWaitMs;
  unsigned int trigger_mode = 0;
  auto attempt_start = Clock::now();
  while (!d.force_close_) {
    if (reconnect_attempt(trigger_mode)) {
      link_lost_ = false;
      if (d.reconnect_cb_) d.reconnect_cb_(true, d.reconnect_user_);
      d.heart_check_now_ = false;
      break;
    }
    while (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - attempt_start).count() < wait_ms) {
      if (d.force_close_) {
        QZLOG(WARNING) << name << " force close, reconnect exit";
        // A close during the wait clears is_reconnecting_ and returns without the final PTP resync
        // request.
        d.is_reconnecting_ = false;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kSleepStepMs));
    }
    attempt_start = Clock::now();
    if (wait_ms < kMaxWaitMs) wait_ms += kWaitStepMs;
    QZLOG(INFO) << name << "  sleep_time_ms:" << wait_ms << " in reconnect";
    // Each failed attempt and the end of the reconnection ask the PTP object, if one exists, to
    // resync.
    raise_ptp_resync();
  }
  if (d.force_close_) {
    QZLOG(WARNING) << name << " exit reconnect. current trigger_mode:" << trigger_mode;
  } else {
    QZLOG(WARNING) << name << " reconnect success. current trigger_mode:" << trigger_mode;
  }
  d.is_reconnecting_ = false;
  raise_ptp_resync();
}

bool GigeHeartbeat::reconnect_attempt(unsigned int& trigger_mode) {
  DeviceGige& d = device_;
  const std::string name = d.device_info_.GetDeviceName(false);
  const uint32_t control_register = d.device_info_.alt_ccp == 1 ? reg::ALT_CTRL_REG_ADDR : reg::CTRL_REG_ADDR;
  const int64_t start_ms = get_timestamp_ms();
  // Nothing is written to a camera that is not the one opened.
  const bool same = same_camera();
  bool ok = false;
  if (same) {
    // Control is first released on the standard control register and then taken on the register
    // this camera uses. force_close_ is checked between steps so that a close cuts the attempt
    // short.
    d.set_reg<unsigned int>(reg::CTRL_REG_ADDR, 0u, kReleaseMs);
    ok = !d.force_close_ && d.set_reg<unsigned int>(control_register, reg::CTRL_CHANNEL_PRI, kRetakeMs) &&
         !d.force_close_ && d.get_device_base_info(false) && !d.force_close_ && d.get_device_info_extend(false);
  }
  QZLOG(INFO) << name << "  reopen and get devinfo ret:" << (ok ? 1 : 0)
              << " in reconnect, cost time:" << (get_timestamp_ms() - start_ms);
  // For a different camera the attempt ends here, before update_stream_enable runs.
  if (!same) return false;
  d.update_stream_enable();
  if (!ok || d.force_close_) return false;

  // Streams restart only if they were running and auto reconnect is on. The holds are released
  // only after the start-stream write has succeeded.
  if (d.is_started_ && d.enable_auto_reconnect_) {
    if (!d.set_start_param() ||
        !d.set_reg<unsigned int>(reg::START_STREAM_REG, reg::START_STREAM_VALUE, kRetakeMs)) {
      return false;
    }
    for (GvspChannel& s : d.stream_sockets_) {
      if (s.is_open()) s.SetHold(false);
    }
    trigger_mode = 0;
    d.cached_param(QZ_INT_TRIGGER_MODE, trigger_mode);
    // In trigger mode 0 a frame must arrive. There are up to retry_count_ retries 200 ms apart,
    // each waiting 1000 ms, so retry_count_ 3 allows four waits. Any result other than a time-out
    // counts as success.
    if (trigger_mode == 0) {
      QZ_STATE r = d.get_one_frame(kFrameWaitMs);
      int retries = 0;
      while (r == QZ_E_TIME_OUT && retries < d.retry_count_ && !d.force_close_) {
        ++retries;
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameRetryMs));
        r = d.get_one_frame(kFrameWaitMs);
      }
      if (r == QZ_E_TIME_OUT) {
        QZLOG(WARNING) << name << "get_one_frame failed in reconnect:" << retries + 1 << "   " << d.retry_count_;
        return false;
      }
    }
  }
  // A failed IMU re-arm does not fail the attempt.
  if (d.is_imu_started_ && d.enable_auto_reconnect_ && !rearm_imu()) {
    // The camera's IMU stream stays off: the switch says so, and the next start arms it again.
    QZLOG(INFO) << name << "imu reconect failed";
    d.is_imu_started_ = false;
  }
  return true;
}

bool GigeHeartbeat::same_camera() {
  DeviceGige& d = device_;
  unsigned int high = 0;
  unsigned int low = 0;
  char serial[kSerialBytes + 1] = {0};
  unsigned short received = 0;
  // Each read uses a short wait, and a close aborts between reads. Any failed read counts as not
  // the same camera.
  if (!d.get_reg<unsigned int>(reg::HIGH_MAC_REG, high, kIdentityReadMs) || d.force_close_ ||
      !d.get_reg<unsigned int>(reg::LOW_MAC_REG, low, kIdentityReadMs) || d.force_close_ ||
      !d.get_mem(reg::SN_REG, static_cast<unsigned short>(kSerialBytes), serial, received, false)) {
    return false;
  }
  // The open keeps the serial in upper case.
  const std::string serial_text = serial;
  // Only the low 16 bits of the high MAC register are compared, and the serial comparison ignores
  // case.
  if ((high & 0xFFFF) == d.device_info_.mac_high && low == d.device_info_.mac_low &&
      strcasecmp(serial_text.c_str(), d.device_info_.serial_number.c_str()) == 0) {
    return true;
  }
  char mac[18];
  // The MAC is printed as the two low bytes of high followed by the four bytes of low. For
  // example, high 0x00001A2B and low 0x3C4D5E6F give 1a:2b:3c:4d:5e:6f, which is 17 characters
  // plus the terminator.
  std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", (high >> 8) & 0xFF, high & 0xFF, (low >> 24) & 0xFF,
                (low >> 16) & 0xFF, (low >> 8) & 0xFF, low & 0xFF);
  QZLOG(ERROR) << d.device_info_.GetDeviceName(false) << " reconnect refused, another camera answers at "
               << d.device_info_.remoteip << ": mac " << mac << " serial " << serial_text << " (opened: mac "
               << d.device_info_.mac << " serial " << d.device_info_.serial_number << ")";
  return false;
}

bool GigeHeartbeat::rearm_imu() {
  uint32_t host = 0;
  // An address that cannot be resolved fails the re-arm before any register is written.
  return ResolveIpv4(device_.device_info_.localip, host) && device_.arm_imu_registers(host);
}

void GigeHeartbeat::raise_ptp_resync() {
  // The shared_ptr is copied under ptp_mutex_, so the flag is set outside the lock while the
  // object is still held.
  std::shared_ptr<Ptp> ptp;
  {
    std::lock_guard<std::mutex> lock(device_.ptp_mutex_);
    ptp = device_.ptp_;
  }
  if (ptp) ptp->resync_request_ = true;
}

}  // namespace SQAPI
