// Reaches into SQAPI::DeviceGige for the white-box tests: connects the control channel, sets the state
// that an open and the firmware check would set, and reads members.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "device_gige.h"

namespace SQAPI {

class DeviceGigeTestAccess {
 public:
  // Aims the control channel at ip:port, as an open does before taking control.
  static bool Connect(DeviceGige& device, const std::string& ip, int port) {
    return device.aim_control_channel(ip, port, device.version_flags_.resend_req_enable);
  }
  static void SetResend(DeviceGige& device, bool on) { device.version_flags_.resend_req_enable = on; }
  static void SetAvoidIoResult(DeviceGige& device, bool on) { device.version_flags_.avoid_io_result_enable = on; }
  static void SetReconnecting(DeviceGige& device, bool on) { device.is_reconnecting_ = on; }
  static bool NeedClean(const DeviceGige& device) { return device.gvcp_need_clean_; }
  static int LastErrorCode(const DeviceGige& device) { return device.last_error_code_; }
  static const unsigned char* UserDataBuffer(const DeviceGige& device) { return device.user_data_buf_.get(); }
  static const unsigned char* SdkDataBuffer(const DeviceGige& device) { return device.sdk_data_buf_.get(); }

  static DeviceInfo& Info(DeviceGige& device) { return device.device_info_; }
  // The 2-D encode type of the record and the copy the receive and fetching threads read.
  static void SetEncodeType(DeviceGige& device, int type) {
    device.device_info_.rgb_enc_type = type;
    device.rgb_enc_type_ = type;
  }
  static bool Opened(const DeviceGige& device) { return device.is_opened_; }
  static bool SocketOpen(const DeviceGige& device) { return device.udp_util_gvcp_.handle() >= 0; }
  static void SetStarted(DeviceGige& device, bool on) { device.is_started_ = on; }
  static bool Cached(DeviceGige& device, int id, unsigned int& value) { return device.cached_param(id, value); }
  static size_t CacheSize(DeviceGige& device) { return device.params_.size(); }
  static void ClearCache(DeviceGige& device) { device.params_.clear(); }
  static bool SyncFrame(const DeviceGige& device) { return device.is_enable_sync_frame; }
  static bool AutoReconnect(const DeviceGige& device) { return device.enable_auto_reconnect_; }
  static bool DepthEnabled(const DeviceGige& device) { return device.enable_depth_; }
  static int PacketSize(const DeviceGige& device) { return device.gvsp_packet_size_; }
  static int RetryCount(const DeviceGige& device) { return device.retry_count_; }
  static int NoDataLimit(const DeviceGige& device) { return device.no_data_limit_; }

  // Streams.
  static void SetOpened(DeviceGige& device, bool on) { device.is_opened_ = on; }
  static void SetStreamChannels(DeviceGige& device, uint32_t n) { device.num_stream_channels_ = n; }
  static GvspReceiver& Receiver(DeviceGige& device) { return device.receiver_; }
  // The stream enables that a start would set from the feature cache.
  static void SetStreams(DeviceGige& device, bool depth, bool amp, bool rgb, bool algor) {
    device.enable_depth_ = depth;
    device.enable_amp_ = amp;
    device.enable_rgb_ = rgb;
    device.enable_algor_ = algor;
  }
  static bool HeartCheckNow(const DeviceGige& device) { return device.heart_check_now_; }
  static bool Started(const DeviceGige& device) { return device.is_started_; }
  static size_t EncodedFrames(DeviceGige& device) {
    std::lock_guard<std::mutex> lock(device.rgb_frame_mutex_);
    size_t n = 0;
    for (const auto& e : device.encoded_frames_) n += (e && e->is_new) ? 1 : 0;
    return n;
  }
  // Waits until the receiver has published at least n frames of an image type.
  static bool WaitPublished(DeviceGige& device, int type, uint64_t n, std::chrono::milliseconds limit) {
    WaitSlot& w = device.receiver_.wait_slot(type);
    std::unique_lock<std::mutex> lock(w.mutex);
    return w.cv.wait_for(lock, limit, [&] { return w.published >= n; });
  }
};

}  // namespace SQAPI
