#include "gvsp_receiver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "device_gige.h"
#include "firewall_helper.h"
#include "gvsp_packet.h"
#include "qz_camera_features.h"
#include "qz_log.h"
#include "repeat_log.h"

namespace SQAPI {
namespace {

constexpr const char* kWhere = "deal_gvsp_data";
constexpr uint64_t kPublishedPacketId = 0xFFFFFFFFu;
constexpr int kFirewallHintLines = 2;
constexpr int kPacketMapHeader = 20;  // the expected-packet count always assumes extended headers
constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono8s = 0x01080002;
constexpr uint32_t kMono12Packed = 0x010C0006;
constexpr uint32_t kMono12p = 0x010C0047;
constexpr int kImageType420 = 14;
constexpr int kCleanLeadersToEnd = 3;  // more clean depth leaders than this in a row end an interference run

// Process-wide: they only steer logging.
std::atomic<bool> g_silence_logged{false};
std::atomic<bool> g_trigger_silence_logged{false};
std::atomic<int> g_firewall_lines{0};
std::atomic<bool> g_overflow_warning_armed{true};
struct InterferenceTracker {
  std::atomic<bool> active{false};
  std::atomic<int> clean{0};
  std::atomic<int> flagged{0};
};
InterferenceTracker g_interference;

RepeatLogSite g_length_site;
RepeatLogSite g_jpeg_type_site;
RepeatLogSite g_leader_size_site;
RepeatLogSite g_no_header_site;
RepeatLogSite g_end_type_site;

// A check that passes at nearly every packet: the pass is logged only after failures.
template <typename Message>
void Passed(const LogPlace& place, RepeatLogSite& site, const Message& message) {
  if (site.failures.load(std::memory_order_relaxed) != 0) RepeatLogPassed(place, site, message);
}

std::string Prefixed(const std::string& text) { return std::string(kWhere) + " " + text; }

void TrackInterference(const std::string& name, uint32_t flag) {
  InterferenceTracker& t = g_interference;
  if (flag != 0) {
    if (!t.active) QZLOG(WARNING) << name << " detect multi machine interference, data maybe not correct";
    t.active = true;
    t.clean = 0;
    ++t.flagged;
    return;
  }
  if (t.clean++ > kCleanLeadersToEnd) {
    t.clean = 0;
    if (t.active) {
      QZLOG(WARNING) << name << " multi machine interference end, happen " << t.flagged.load() << " times";
      t.active = false;
    }
  }
}

// The frame-rate window of a ring, or -1 for the algorithm ring.
int FpsWindowOf(int img_type) {
  switch (img_type) {
    case IMAGE_TYPE_RGB: return 0;
    case IMAGE_TYPE_AMP: return 1;
    case IMAGE_TYPE_DEPTH: return 2;
    case IMAGE_TYPE_RAW: return 3;
    case IMAGE_TYPE_DTOF: return 4;
    default: return -1;
  }
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

GvspReceiver::GvspReceiver() = default;

GvspReceiver::~GvspReceiver() {
  for (auto& r : rings_) delete r.exchange(nullptr);
}

TImgData* GvspReceiver::ring(int img_type) const {
  if (img_type < 0 || img_type >= kImageTypeSlots) return nullptr;
  return rings_[img_type].load(std::memory_order_acquire);
}

void GvspReceiver::wake_all() {
  for (WaitSlot& w : wait_slots_) {
    { std::lock_guard<std::mutex> lock(w.mutex); }
    w.cv.notify_all();
  }
}

void GvspReceiver::clear_rings() {
  for (int type : {IMAGE_TYPE_RGB, IMAGE_TYPE_DEPTH, IMAGE_TYPE_AMP, IMAGE_TYPE_RAW, IMAGE_TYPE_ALGOR,
                   IMAGE_TYPE_DTOF}) {
    clear_imgdata(ring(type));
  }
}

void GvspReceiver::deal_gvsp_data(GvspRecvState& st, const char* data, int len) {
  if (data == nullptr) {
    on_silence();
    return;
  }
  no_data_count_.exchange(0);
  const int limit = gvsp_real_data_size_.load(std::memory_order_relaxed);
  if (len < static_cast<int>(gvsp::kStandardHeader) || len > limit) {
    RepeatLogFailed(QZ_LOG_PLACE, g_length_site, Prefixed(" pdata len error, len:" + std::to_string(len)));
    return;
  }
  Passed(QZ_LOG_PLACE, g_length_site, [&] { return Prefixed(" pdata len error, len:" + std::to_string(len)); });
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  const size_t n = static_cast<size_t>(len);
  gvsp::Header h;
  if (!gvsp::ParseHeader(bytes, n, h)) return;
  if (h.status == gvsp::kStatusResend) {
    QZLOG(INFO) << name_ << " recv resend packet, block_id:" << h.block_id << " cur_packet_id:" << h.packet_id;
    if (st.need_resend_imgdata == nullptr) {
      QZLOG(ERROR) << name_ << " recv resend packet, but need_resend_imgdata is nullptr";
    }
    return;
  }
  switch (h.format) {
    case gvsp::kFormatLeader: on_leader(st, bytes, n, h.block_id, h.packet_id, h.length, h.status); break;
    case gvsp::kFormatPayload: on_payload(st, bytes, n, h.block_id, h.packet_id, h.length); break;
    case gvsp::kFormatTrailer: on_trailer(st, bytes, n, h.block_id, h.packet_id, h.length); break;
    default: break;
  }
}

void GvspReceiver::on_silence() {
  const int n = ++no_data_count_;
  const int limit = hooks_.no_data_limit ? hooks_.no_data_limit() : 10;
  if (n <= 3 * limit || !is_recv_started_) return;
  if (FirewallEnabled && !AdminUser) {
    if (g_firewall_lines.fetch_add(1) < kFirewallHintLines) {
      QZLOG(ERROR) << name_ << " data empty... please close the firewall or use admin user run the application";
    }
  } else if (hooks_.stream_active && hooks_.stream_active()) {
    const unsigned int mode = hooks_.cached ? hooks_.cached(QZ_INT_TRIGGER_MODE) : 0;
    if (mode == 0) {
      if (!g_silence_logged.exchange(true)) {
        QZLOG(WARNING) << kWhere << " "
                       << " data empty... maybe all stream disenabled or need reconnect, socket error count:" << n;
      }
      g_trigger_silence_logged = false;
    } else {
      g_silence_logged = false;
      if (!g_trigger_silence_logged.exchange(true)) {
        QZLOG(WARNING) << kWhere << " "
                       << " not recv stream data, current trigger mode::" << mode;
      }
      no_data_count_.exchange(0);
    }
  }
  if (hooks_.check_link_now) hooks_.check_link_now();
}

void GvspReceiver::on_leader(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id,
                             uint64_t packet_id, size_t h, uint16_t status) {
  st.block_id = block_id;
  st.last_packet_id = packet_id;
  // A leader always starts a new frame: the one in progress is abandoned.
  st.cur_imgdata = nullptr;
  st.slot = -1;
  gvsp::Leader l;
  if (!gvsp::ParseLeader(data, len, h, l)) return;
  st.payload_type = l.payload_type;

  int img_type = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pixel_format = 0;
  uint64_t size = l.data_size;
  switch (l.kind) {
    case gvsp::LeaderKind::kJpeg: {
      const bool jpeg = hooks_.rgb_enc_type && hooks_.rgb_enc_type() == 4;
      const auto message = [] { return Prefixed(" payload_type not match rgb_enc_type"); };
      if (!jpeg) {
        RepeatLogFailed(QZ_LOG_PLACE, g_jpeg_type_site, message());
        return;
      }
      Passed(QZ_LOG_PLACE, g_jpeg_type_site, message);
      img_type = IMAGE_TYPE_RGB;
      break;
    }
    case gvsp::LeaderKind::kEncoded:
      img_type = IMAGE_TYPE_RGB;
      break;
    case gvsp::LeaderKind::kAlgorithm:
      img_type = IMAGE_TYPE_ALGOR;
      break;
    case gvsp::LeaderKind::kImage:
      width = l.width;
      height = l.height;
      pixel_format = l.pixel_format;
      size = 2ull * width * height;
      switch (l.image_type) {
        case IMAGE_TYPE_DEPTH:
          st.interference = l.interference;
          st.status = (status == 0x0000 || status == gvsp::kStatusResend) ? 0 : status;
          TrackInterference(name_, l.interference);
          img_type = IMAGE_TYPE_DEPTH;
          break;
        case IMAGE_TYPE_AMP:
        case IMAGE_TYPE_RAW:
        case IMAGE_TYPE_RGB:
        case IMAGE_TYPE_DTOF:
          img_type = l.image_type;
          break;
        case kImageType420:
          height = static_cast<uint32_t>(height * 3ull / 2);
          size = static_cast<uint64_t>(width) * height;
          img_type = IMAGE_TYPE_RGB;
          break;
        default:
          break;
      }
      break;
  }
  if (l.has_time) st.sensor_time = l.sensor_time;
  if (l.has_frameid) st.frameid = l.frameid;
  if (img_type == 0) return;
  // The size comes from the camera: bounded before anything is allocated.
  const auto too_large = [&] {
    return Prefixed(name_ + " leader data size too large, drop frame, size:" + std::to_string(size) +
                    " max:" + std::to_string(gvsp::kMaxFrameBytes));
  };
  if (size > gvsp::kMaxFrameBytes) {
    RepeatLogFailed(QZ_LOG_PLACE, g_leader_size_site, too_large());
    return;
  }
  Passed(QZ_LOG_PLACE, g_leader_size_site, too_large);
  st.slot = prepare_frame_slot(img_type, height, width, size, block_id, l.payload_type, pixel_format,
                               gvsp_real_data_size_.load(std::memory_order_relaxed));
  st.cur_imgdata = ring(img_type);
  st.img_type = img_type;
}

int GvspReceiver::prepare_frame_slot(int img_type, uint32_t height, uint32_t width, uint64_t size, uint64_t block_id,
                                     uint16_t payload_type, uint32_t pixel_format, int packet_limit) {
  TImgData* r = ring(img_type);
  if (r == nullptr) {
    std::lock_guard<std::mutex> lock(make_mutex_);
    r = ring(img_type);
    if (r == nullptr) {
      r = new TImgData();
      rings_[img_type].store(r, std::memory_order_release);
    }
  }
  std::lock_guard<std::mutex> lock(r->mutex);
  const int slot = (r->write_index + 1) % kRingSlots;
  r->write_index = slot;
  // The slot is being refilled: it is no longer a frame to hand over.
  r->published[slot] = false;
  if (r->ready_index == slot) r->ready_index = -1;
  Data& d = r->data[slot];
  d.pixel_format = pixel_format;
  d.payload_type = payload_type;
  d.block_id = block_id;
  d.height = height;
  d.width = width;
  if (size != d.buf_size || !d.buffer) {
    d.buf_size = static_cast<uint32_t>(size);
    d.buffer = std::shared_ptr<uint8_t[]>(new uint8_t[size > 0 ? size : 1]);
  }
  d.data_len = 0;
  uint64_t expected = size;
  if (pixel_format == kMono12Packed || pixel_format == kMono12p) {
    expected = static_cast<uint64_t>(width) * height * 3 / 2;
  } else if (pixel_format == kMono8 || pixel_format == kMono8s) {
    expected = static_cast<uint64_t>(width) * height;
  }
  const uint64_t per_packet = static_cast<uint64_t>(std::max(1, packet_limit - kPacketMapHeader));
  const uint64_t packets = expected / per_packet + 2 + (expected % per_packet != 0 ? 1 : 0);
  d.packet_map.assign(packets, 0);
  d.packet_map[0] = 1;
  return slot;
}

bool GvspReceiver::find_slot(GvspRecvState& st, uint64_t block_id, TImgData*& r, int& slot) {
  if (block_id == st.block_id) {
    r = st.cur_imgdata;
    slot = st.slot;
    return r != nullptr && slot >= 0;
  }
  for (int type : {IMAGE_TYPE_DEPTH, IMAGE_TYPE_AMP, IMAGE_TYPE_RAW, IMAGE_TYPE_RGB, IMAGE_TYPE_DTOF}) {
    TImgData* candidate = ring(type);
    if (candidate == nullptr) continue;
    std::lock_guard<std::mutex> lock(candidate->mutex);
    const int w = candidate->write_index;
    // Only a slot still being filled takes packets; a published frame is never written again.
    if (w >= 0 && !candidate->published[w] && candidate->data[w].block_id == block_id) {
      r = candidate;
      slot = w;
      st.cur_imgdata = candidate;
      st.slot = w;
      return true;
    }
  }
  return false;
}

void GvspReceiver::on_payload(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id,
                              uint64_t packet_id, size_t h) {
  if (st.cur_imgdata == nullptr) return;
  TImgData* r = nullptr;
  int slot = -1;
  if (!find_slot(st, block_id, r, slot)) return;
  const bool encoded = gvsp::IsEncodedPayload(st.payload_type);
  const size_t skip = h + (encoded ? gvsp::kEncodedPrefix : 0);
  const int limit = gvsp_real_data_size_.load(std::memory_order_relaxed);
  if (len < skip || packet_id == 0) return;
  const uint64_t c = len - skip;
  const uint64_t o = (packet_id - 1) * static_cast<uint64_t>(std::max<int64_t>(0, limit - static_cast<int64_t>(skip)));

  std::lock_guard<std::mutex> fill(r->fill_mutex);
  Data& d = r->data[slot];
  if (d.data_len + c > d.buf_size || st.last_packet_id >= packet_id) return;
  // A repeated packet whose place is already filled changes nothing.
  if (packet_id < d.packet_map.size() && d.packet_map[packet_id] != 0) return;
  if (o > d.buf_size || c > d.buf_size || o > d.buf_size - c || !d.buffer) {
    if (g_overflow_warning_armed.exchange(false)) {
      QZLOG(WARNING) << kWhere << " "
                     << " drop packet due to buffer overflow risk...last_packet_id:" << st.last_packet_id
                     << " cur_packet_id:" << packet_id << " pbufindex:" << o << " recv_len:" << c
                     << " buf_size:" << d.buf_size << " gvsp_real_data_size_:" << limit
                     << " payload_type:" << st.payload_type;
    }
    return;
  }
  if (encoded) gvsp::ParseEncodedTime(data, len, h, st.sensor_time);
  std::memcpy(d.buffer.get() + o, data + skip, c);
  d.data_len += static_cast<uint32_t>(c);
  st.last_packet_id += 1;
  if (packet_id < d.packet_map.size()) d.packet_map[packet_id] = 1;
  g_overflow_warning_armed = true;
}

void GvspReceiver::on_trailer(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id,
                              uint64_t packet_id, size_t h) {
  uint16_t end_type = 0;
  if (!gvsp::ParseTrailer(data, len, h, end_type)) return;
  const auto no_header = [&] {
    return Prefixed(" not recv image header when recv PACK_END, cur_block_id:" + std::to_string(block_id) +
                    " packet_id:" + std::to_string(packet_id));
  };
  if (st.cur_imgdata == nullptr) {
    RepeatLogFailed(QZ_LOG_PLACE, g_no_header_site, no_header());
    return;
  }
  Passed(QZ_LOG_PLACE, g_no_header_site, no_header);
  const auto end_error = [&] {
    return Prefixed(name_ + " end packet error...when recv PACK_END, block_id:" + std::to_string(st.block_id) +
                    " cur_block_id:" + std::to_string(block_id) + " payload_type:" + std::to_string(st.payload_type) +
                    " end_payload_type:" + std::to_string(end_type));
  };
  if (st.img_type != 0 && end_type != st.payload_type) {
    ++frame_loss_count_[st.img_type & (kImageTypeSlots - 1)];
    RepeatLogFailed(QZ_LOG_PLACE, g_end_type_site, end_error());
    return;
  }
  Passed(QZ_LOG_PLACE, g_end_type_site, end_error);
  TImgData* r = nullptr;
  int slot = -1;
  if (!find_slot(st, block_id, r, slot)) return;
  {
    std::lock_guard<std::mutex> fill(r->fill_mutex);
    Data& d = r->data[slot];
    // Emptied by a clear meanwhile: nothing to publish.
    if (d.packet_map.empty() || !d.buffer) return;
    d.packet_map.back() = 1;  // the trailer
    if (!d.get_lost_packets().empty()) {
      const int h_len = static_cast<int>(h);
      const uint32_t packet_bytes =
          static_cast<uint32_t>(std::max(0, gvsp_real_data_size_.load(std::memory_order_relaxed) - h_len));
      if (!fill_lost_packets(r->data, slot, static_cast<uint32_t>(st.img_type), st.payload_type, packet_bytes)) {
        return;
      }
    }
    const int window = FpsWindowOf(st.img_type);
    if (window >= 0) {
      GvspRecvState::FpsWindow& w = st.fps[window];
      const int64_t now = SteadyMs();
      if (now - w.start_ms >= 1000) {
        w.start_ms = now;
        r->fps = static_cast<float>(w.frames);
        w.frames = 0;
      }
      ++w.frames;
    }
    d.sensor_time = st.sensor_time;
    d.recv_time = static_cast<uint64_t>(get_timestamp_us());
    d.frameid = st.frameid;
    d.status = st.status;
    d.interference = st.interference;
  }
  publish(st, r, slot);
}

void GvspReceiver::publish(GvspRecvState& st, TImgData* r, int slot) {
  uint64_t sensor_time = 0;
  uint64_t recv_time = 0;
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    // Emptied by a clear since the trailer was taken: nothing to publish.
    if (!r->data[slot].buffer || r->data[slot].packet_map.empty()) return;
    r->ready_index = slot;
    r->published[slot] = true;
    sensor_time = r->data[slot].sensor_time;
    recv_time = r->data[slot].recv_time;
  }
  QZLOG(INFO) << name_ << " recv new frame, img_type:" << st.img_type << " frameid:" << st.frameid
              << " sensor_time:" << sensor_time << " recv_time:" << recv_time
              << " delay_time:" << static_cast<int64_t>(recv_time - sensor_time);
  const int type = st.img_type;
  st.cur_imgdata = nullptr;
  st.slot = -1;
  st.last_packet_id = kPublishedPacketId;
  WaitSlot& w = wait_slot(type);
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    ++w.published;
  }
  w.cv.notify_all();
}

}  // namespace SQAPI
