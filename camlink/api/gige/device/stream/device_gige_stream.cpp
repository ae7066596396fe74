// Stream start and stop of one camera: the host stream sockets with their receive threads, the
// stream-channel registers, START_STREAM_REG, the first-frame wait and the auto stop.
#include <chrono>
#include <string>
#include <thread>

#include "common.h"
#include "device_gige.h"
#include "gige_registers.h"
#include "gvcp_channel.h"
#include "qz_camera_features.h"
#include "qz_log.h"
#include "repeat_log.h"

namespace SQAPI {
namespace {

// Five channel slots: start_stream opens index 0 for amplitude/raw (or for every stream when the
// camera has one channel), 1 for depth, 2 for RGB and 3 for the algorithm stream; it opens index 4
// in neither mode.
constexpr int kChannels = 5;
constexpr int kCameraStreamPort = 3959;
constexpr int kSocketTimeoutMs = 1000;
constexpr unsigned kImageWaitMs = 50;       // receive wait of the image channels
constexpr unsigned kAlgorithmWaitMs = 2000;  // receive wait of the algorithm channel
// The register block of channel n starts at base + 0x40*n; for example, channel 2's receive IP
// register is GVSP_RECV_IP_REG + 0x80.
constexpr uint32_t kChannelStride = 0x40;
// A loopback local IP always asks for 9000-byte packets, whatever gvsp_packet_size_ holds.
constexpr int kLoopbackPacketSize = 9000;
// Packet sizes a camera may answer; any other answer (or none) leaves the size asked for.
constexpr unsigned kMinPacketSize = 576;
constexpr unsigned kMaxPacketSize = 9000;
// 20 bytes of IPv4 header plus 8 of UDP: a 1500-byte packet leaves 1472 bytes of GVSP data.
constexpr int kIpUdpHeaders = 28;
constexpr int kStartSettleMs = 100;
constexpr int kFirstFrameRetryMs = 200;
constexpr int kFirstFrameWaitMs = 1000;
constexpr int kStopMs = 1000;
// Stop-register timeout while reconnecting or with the heartbeat link lost, so that a stop does
// not wait a full second on a camera that is unlikely to answer.
constexpr int kStopReconnectingMs = 50;

int Flag(bool on) { return on ? 1 : 0; }

}  // namespace

void DeviceGige::set_stream_error_cb(StreamErrorCallback cb, void* user) {
  stream_error_user_ = user;
  stream_error_cb_ = cb;
}

// The hooks give the receiver the RGB encoding type, whether streaming is on, a cached parameter
// by id (0 when not cached), the no-data limit, and a way to request an immediate heartbeat check.
void DeviceGige::bind_receiver() {
  receiver_.set_hooks(GvspReceiver::Hooks{
      [this] { return rgb_enc_type_.load(); },
      [this] {
        // Streaming counts as on only after start_stream sets is_started_, and only with at least
        // one stream enabled.
        return is_started_ && (enable_depth_ || enable_amp_ || enable_rgb_ || enable_raw_ || enable_algor_ ||
                               enable_dtof_);
      },
      [this](int id) {
        unsigned int v = 0;
        return cached_param(id, v) ? v : 0u;
      },
      [this] { return no_data_limit_.load(); },
      [this] { heart_check_now_ = true; },
  });
}

bool DeviceGige::deal_gvsp_data(const char* /*from*/, const char* data, int& len, SocketUdp* /*sock*/,
                                void* /*user*/) {
  // Each calling thread keeps its own assembly state; the result is always false.
  thread_local GvspRecvState state;
  receiver_.deal_gvsp_data(state, data, len);
  return false;
}

bool DeviceGige::set_start_param() {
  const std::string name = device_info_.GetDeviceName(false);
  // The log sites are static, so all DeviceGige instances share them.
  static RepeatLogSite ip_site;
  static RepeatLogSite write_site;
  uint32_t ip = 0;
  const auto ip_message = [&] { return "set_start_param " + name + " set_start_param failed. because get localip failed"; };
  if (!RepeatLogCheck(QZ_LOG_PLACE, ip_site, ResolveIpv4(device_info_.localip, ip), ip_message)) return false;
  const unsigned int size = device_info_.localip.find("127.0.0.1") != std::string::npos
                                ? static_cast<unsigned int>(kLoopbackPacketSize)
                                : static_cast<unsigned int>(gvsp_packet_size_.load());
  std::string ports;
  unsigned int answer = 0;
  // Only channels with a positive port and an open socket are programmed, so the sockets must be
  // opened first. Each write is read back; the IP and port must echo exactly, and the first
  // failure stops the chain and returns false. Channels programmed before the failure stay set.
  // answer keeps the size reply of the last programmed channel.
  for (int n = 0; n < kChannels; ++n) {
    const int port = device_info_.recv_stream_port[n];
    if (port <= 0 || !stream_sockets_[n].is_open()) continue;
    ports += ":" + std::to_string(port);
    const uint32_t offset = kChannelStride * static_cast<uint32_t>(n);
    unsigned int ip_back = 0;
    unsigned int port_back = 0;
    const bool ok = set_reg<unsigned int>(reg::GVSP_RECV_IP_REG + offset, ip, gvcp_timing::kRegisterMs) &&
                    get_reg<unsigned int>(reg::GVSP_RECV_IP_REG + offset, ip_back, gvcp_timing::kRegisterMs) &&
                    ip_back == ip &&
                    set_reg<int>(reg::GVSP_RECV_PORT_REG + offset, port, gvcp_timing::kRegisterMs) &&
                    get_reg<unsigned int>(reg::GVSP_RECV_PORT_REG + offset, port_back, gvcp_timing::kRegisterMs) &&
                    port_back == static_cast<unsigned int>(port) &&
                    set_reg<unsigned int>(reg::GVSP_RECV_SIZE_REG + offset, size, gvcp_timing::kRegisterMs) &&
                    get_reg<unsigned int>(reg::GVSP_RECV_SIZE_REG + offset, answer, gvcp_timing::kRegisterMs);
    const auto write_message = [&] {
      return "set_start_param " + name + " set_start_param failed. because set recv ip or port or recv_size failed";
    };
    if (!RepeatLogCheck(QZ_LOG_PLACE, write_site, ok, write_message)) return false;
  }
  // The packet size bounds every datagram the receivers accept: an answer no camera can mean would
  // refuse every packet (or divide by nothing), so the size asked for holds.
  unsigned int used = answer;
  // With no channel programmed, answer stays 0 and the requested size is used. An answer of 1500
  // is kept, giving 1472 data bytes per packet.
  if (answer < kMinPacketSize || answer > kMaxPacketSize) {
    QZLOG(WARNING) << name << " set_start_param response recv_size:" << answer << " out of range ["
                   << kMinPacketSize << ", " << kMaxPacketSize << "], use request recv_size:" << size;
    used = size;
  }
  receiver_.gvsp_real_data_size_ = static_cast<int>(used) - kIpUdpHeaders;
  QZLOG(INFO) << name << " set_start_param recv_ip:" << device_info_.localip << " recv_port" << ports
              << " set recv_size:" << size << " response recv_size:" << answer;
  return true;
}

// Under stream_mutex_, in this order: open each needed socket and start its receive thread,
// program the channel registers, write START_STREAM_REG, then, in free-run mode, wait for a first
// frame.
QZ_STATE DeviceGige::start_stream() {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  const std::string name = device_info_.GetDeviceName(false);
  static RepeatLogSite open_site;
  if (!RepeatLogCheck(QZ_LOG_PLACE, open_site, is_opened_,
                      [&] { return "start_stream " + name + " start_stream failed, not open"; })) {
    return QZ_E_DEVICE_NOT_CONNECTED;
  }
  if (is_started_) {
    QZLOG(WARNING) << name << " has start_stream before";
    return QZ_SUCCESS;
  }
  update_stream_enable();
  receiver_.reset_counts();
  QZLOG(WARNING) << name << " begin start stream. depth " << Flag(enable_depth_) << " amp " << Flag(enable_amp_)
                 << " rgb " << Flag(enable_rgb_) << " app " << Flag(enable_algor_);

  receiver_.set_name(name);

  // Channel n: (open, receive wait).
  bool open[kChannels] = {false, false, false, false, false};
  unsigned wait[kChannels] = {kImageWaitMs, kImageWaitMs, kImageWaitMs, kAlgorithmWaitMs, kImageWaitMs};
  // With one channel, channel 0 carries every stream; it waits 2000 ms only when no image stream
  // is enabled.
  const bool single = num_stream_channels_ <= 1;
  if (single) {
    open[0] = true;
    wait[0] = (enable_depth_ || enable_amp_ || enable_raw_ || enable_rgb_) ? kImageWaitMs : kAlgorithmWaitMs;
  } else {
    open[0] = enable_amp_ || enable_raw_;
    open[1] = enable_depth_;
    open[2] = enable_rgb_;
    open[3] = enable_algor_;
  }
  for (int n = 0; n < kChannels; ++n) {
    if (!open[n]) continue;
    // The port is passed by reference: 0 lets the system choose, and the chosen port is written
    // back for set_start_param.
    if (!stream_sockets_[n].Open(device_info_.localip, device_info_.remoteip, device_info_.recv_stream_port[n],
                                 kCameraStreamPort, kSocketTimeoutMs)) {
      QZLOG(ERROR) << name << " InitWithBindConn failed";
      return QZ_E_NETWORK_ERROR;
    }
    stream_sockets_[n].Start(receiver_, wait[n]);
    if (single) {
      QZLOG(INFO) << "device_info_.localip: " << device_info_.localip << "device_info_.remoteip "
                  << device_info_.remoteip << "device_info_.recv_stream_port[channel_index]"
                  << device_info_.recv_stream_port[n] << "remote_port " << kCameraStreamPort;
    }
  }

  if (!set_start_param() ||
      !set_reg<unsigned int>(reg::START_STREAM_REG, reg::START_STREAM_VALUE, gvcp_timing::kRegisterMs)) {
    // On any register failure, every socket is closed and is_started_ stays false.
    for (GvspChannel& s : stream_sockets_) s.Close();
    QZLOG(ERROR) << name << " start stream failed.";
    return QZ_ERROR;
  }
  // Set before the first-frame wait, because the receiver's streaming hook reports false until it
  // is true.
  is_started_ = true;
  unsigned int mode = 0;
  cached_param(QZ_INT_TRIGGER_MODE, mode);
  // Only trigger mode 0 waits, and 0 is also the value when the mode is not cached. There is one
  // wait plus up to retry_count_ retries, each preceded by a 200 ms pause. For example,
  // retry_count_ 3 gives up to four 1000 ms waits before the auto stop.
  if (mode == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kStartSettleMs));
    QZ_STATE r = get_one_frame(kFirstFrameWaitMs);
    int repeats = 0;
    while (r == QZ_E_TIME_OUT) {
      if (repeats >= retry_count_) {
        QZLOG(ERROR) << name << " gvcp start success, but not receive any stream, now stream enable:"
                     << " depth:" << Flag(enable_depth_) << " amp:" << Flag(enable_amp_)
                     << " rgb:" << Flag(enable_rgb_) << " raw:" << Flag(enable_raw_)
                     << " algor:" << Flag(enable_algor_) << " dtof:" << Flag(enable_dtof_) << " so auto stop stream";
        // The locked variant is used because stream_mutex_ is already held here.
        stop_stream_locked();
        return QZ_E_NOT_RECEIVE_STREAM;
      }
      ++repeats;
      std::this_thread::sleep_for(std::chrono::milliseconds(kFirstFrameRetryMs));
      r = get_one_frame(kFirstFrameWaitMs);
    }
    // This result still counts as a successful start; only a run of timeouts stops the stream.
    if (r == QZ_E_NOT_RECEIVE_STREAM) {
      QZLOG(WARNING) << name << " gvcp start success, but not receive stream data, please enable any stream";
    }
  }
  receiver_.is_recv_started_ = true;
  QZLOG(WARNING) << name << " device start stream success. current trigger_mode:" << mode;
  return QZ_SUCCESS;
}

bool DeviceGige::stop_stream() {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  return stop_stream_locked();
}

// The caller holds stream_mutex_. The result is always true, even when the stream was not started
// or the stop register goes unanswered.
bool DeviceGige::stop_stream_locked() {
  if (!is_started_ || !is_opened_) return true;
  const std::string name = device_info_.GetDeviceName(false);
  QZLOG(INFO) << name << " stop_stream";
  is_started_ = false;
  receiver_.is_recv_started_ = false;
  heart_check_now_ = false;
  // Waiters are woken and the sockets closed, which joins the receive threads, before the rings
  // are cleared, so no producer refills a ring after clear_buf_data.
  receiver_.wake_all();
  for (GvspChannel& s : stream_sockets_) s.Close();
  if (!set_reg<unsigned int>(reg::START_STREAM_REG, reg::STOP_STREAM_VALUE,
                             is_reconnecting_ || heartbeat_.link_lost() ? kStopReconnectingMs : kStopMs)) {
    QZLOG(INFO) << "recv stop response failed";
  }
  clear_buf_data();
  QZLOG(WARNING) << name << " Device stop_stream success";
  return true;
}

void DeviceGige::clear_buf_data() {
  // The rings are emptied and the encoded-frame pool is rebuilt at full capacity, ready for the
  // next start.
  receiver_.clear_rings();
  clear_encoded_frames();
  QZLOG(INFO) << device_info_.GetDeviceName(false) << " clear_buf_data when stop...";
}

void DeviceGige::get_stream_statistics(QzStreamStatistics& out) const {
  const auto copy = [this](int type, QzStreamCounts& to) {
    const StreamCounts c = receiver_.counts(type);
    // Copied field by field from the receiver's counts of each image type.
    to = QzStreamCounts{c.published, c.handed_over, c.dropped, c.discarded};
  };
  copy(IMAGE_TYPE_DEPTH, out.depth);
  copy(IMAGE_TYPE_AMP, out.amplitude);
  copy(IMAGE_TYPE_RAW, out.raw);
  copy(IMAGE_TYPE_RGB, out.rgb);
  copy(IMAGE_TYPE_ALGOR, out.algorithm);
  copy(IMAGE_TYPE_DTOF, out.dtof);
}

void DeviceGige::release_frame_memory() {
  // Unlike clear_buf_data, this frees the pool's storage and the RGB frame's data instead of
  // refilling them.
  receiver_.release_rings();
  std::lock_guard<std::mutex> lock(rgb_frame_mutex_);
  encoded_frames_.clear();
  encoded_frames_.shrink_to_fit();
  if (rgb_frame_) {
    rgb_frame_->data.reset();
    rgb_frame_->data_len = 0;
  }
}

void DeviceGige::clear_encoded_frames() {
  std::lock_guard<std::mutex> lock(rgb_frame_mutex_);
  encoded_frames_.clear();
  // The pool is refilled with encoded_frame_capacity_ fresh records; a capacity of 0 leaves it
  // empty.
  for (uint16_t i = 0; i < encoded_frame_capacity_; ++i) encoded_frames_.push_back(std::make_shared<H264Data>());
}

}  // namespace SQAPI
