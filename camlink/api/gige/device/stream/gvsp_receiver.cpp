/*
 * Assembles the GVSP datagrams of each stream channel into frames and publishes them.
 * deal_gvsp_data takes each datagram, or a null one for an empty receive wait. A leader picks a
 * slot in the ring of its image type through prepare_frame_slot. Payloads are copied into that
 * slot by packet id and ticked in its packet_map, and the trailer ticks the last entry. A frame
 * with no gaps is published at once. Otherwise it waits with trailer_seen set until a late payload
 * fills it, or until the next leader or silent wait calls finish_pending. Per-thread progress
 * lives in GvspRecvState, and the rings, wait slots and counters are shared. Each ring's mutex
 * guards its bookkeeping, and its fill_mutex guards slot contents.
 */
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
// Written to last_packet_id once a frame is published.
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
// Disarmed by the first overflow warning and re-armed by the next accepted payload: one warning
// per run of refused packets.
std::atomic<bool> g_overflow_warning_armed{true};
// active spans a run of flagged depth leaders, clean counts clean leaders since the last flagged
// one, and flagged totals the flagged ones.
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
  // Testing failures here keeps the message, often a lambda, from being built on the common
  // passing path.
  if (site.failures.load(std::memory_order_relaxed) != 0) RepeatLogPassed(place, site, message);
}

std::string Prefixed(const std::string& text) { return std::string(kWhere) + " " + text; }

// A flagged leader resets the clean count and warns only when it starts a run.
void TrackInterference(const std::string& name, uint32_t flag) {
  InterferenceTracker& t = g_interference;
  if (flag != 0) {
    if (!t.active) QZLOG(WARNING) << name << " detect multi machine interference, data maybe not correct";
    t.active = true;
    t.clean = 0;
    ++t.flagged;
    return;
  }
  // Post-increment compares the old value: after a flag, clean leaders see 0, 1, 2, 3 and pass,
  // and the fifth sees 4 and ends the run.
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
  // The indexes follow the order of GvspRecvState::fps.
  switch (img_type) {
    case IMAGE_TYPE_RGB: return 0;
    case IMAGE_TYPE_AMP: return 1;
    case IMAGE_TYPE_DEPTH: return 2;
    case IMAGE_TYPE_RAW: return 3;
    case IMAGE_TYPE_DTOF: return 4;
    default: return -1;
  }
}

// A steady clock, so wall-clock changes cannot stretch or shrink the one-second fps windows.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

GvspReceiver::GvspReceiver() = default;

GvspReceiver::~GvspReceiver() {
  // exchange nulls each slot while taking the ring made with new in prepare_frame_slot.
  for (auto& r : rings_) delete r.exchange(nullptr);
}

TImgData* GvspReceiver::ring(int img_type) const {
  if (img_type < 0 || img_type >= kImageTypeSlots) return nullptr;
  // The acquire load pairs with the release store in prepare_frame_slot, so a reader sees a new
  // ring fully built.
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

StreamCounts GvspReceiver::counts(int img_type) const {
  TImgData* r = ring(img_type);
  // A stream with no leader yet has no ring and reports zero counts.
  if (r == nullptr) return {};
  std::lock_guard<std::mutex> lock(r->mutex);
  return r->counts;
}

void GvspReceiver::reset_counts() {
  for (int type = 0; type < kImageTypeSlots; ++type) {
    TImgData* r = ring(type);
    if (r == nullptr) continue;
    std::lock_guard<std::mutex> lock(r->mutex);
    r->counts = StreamCounts();
    r->dropping = false;
  }
}

void GvspReceiver::release_rings() {
  for (int type = 0; type < kImageTypeSlots; ++type) {
    TImgData* r = ring(type);
    if (r == nullptr) continue;
    // Unlike clear_rings, the handed-over frame in current is also reset.
    clear_imgdata(r);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->current = Data();
    r->is_new_data = false;
  }
}

void GvspReceiver::deal_gvsp_data(GvspRecvState& st, const char* data, int len) {
  if (data == nullptr) {
    on_silence(st);
    return;
  }
  // Any datagram ends the silence run counted by on_silence.
  no_data_count_.exchange(0);
  const int limit = gvsp_real_data_size_.load(std::memory_order_relaxed);
  // Under 8 bytes no header fits; over gvsp_real_data_size_ the datagram is longer than any the
  // camera should send.
  if (len < static_cast<int>(gvsp::kStandardHeader) || len > limit) {
    RepeatLogFailed(QZ_LOG_PLACE, g_length_site, Prefixed(" pdata len error, len:" + std::to_string(len)));
    return;
  }
  Passed(QZ_LOG_PLACE, g_length_site, [&] { return Prefixed(" pdata len error, len:" + std::to_string(len)); });
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  const size_t n = static_cast<size_t>(len);
  gvsp::Header h;
  if (!gvsp::ParseHeader(bytes, n, h)) return;
  // Resend packets are logged and dropped; nothing here asks for resends.
  if (h.status == gvsp::kStatusResend) {
    QZLOG(INFO) << name_ << " recv resend packet, block_id:" << h.block_id << " cur_packet_id:" << h.packet_id;
    if (st.need_resend_imgdata == nullptr) {
      QZLOG(ERROR) << name_ << " recv resend packet, but need_resend_imgdata is nullptr";
    }
    return;
  }
  // Leaders are dispatched here; payloads and trailers go through on_datagram, which re-parses the
  // header because held datagrams are replayed from their raw bytes.
  if (h.format == gvsp::kFormatLeader) {
    on_leader(st, bytes, n, h.block_id, h.packet_id, h.length, h.status);
  } else {
    on_datagram(st, bytes, n);
  }
}

void GvspReceiver::on_datagram(GvspRecvState& st, const uint8_t* data, size_t len) {
  gvsp::Header h;
  if (!gvsp::ParseHeader(data, len, h)) return;
  switch (h.format) {
    case gvsp::kFormatPayload: on_payload(st, data, len, h.block_id, h.packet_id, h.length); break;
    case gvsp::kFormatTrailer: on_trailer(st, data, len, h.block_id, h.packet_id, h.length); break;
    default: break;
  }
}

void GvspReceiver::hold(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id) {
  // A ring of kHeldDatagrams: when full, held_next is the oldest slot, so it is overwritten;
  // assign reuses the slot's vector capacity.
  GvspRecvState::Held& slot = st.held[st.held_next];
  slot.block_id = block_id;
  slot.bytes.assign(data, data + len);
  st.held_next = (st.held_next + 1) % GvspRecvState::kHeldDatagrams;
  if (st.held_count < GvspRecvState::kHeldDatagrams) ++st.held_count;
}

void GvspReceiver::replay_held(GvspRecvState& st, uint64_t block_id) {
  if (st.held_count == 0) return;
  // Taken out first, oldest first: a replayed datagram may be held again.
  std::vector<std::vector<uint8_t>> replay;
  // Index of the oldest held datagram, e.g. held_next 2 and held_count 5 give (2+8-5)%8 = 5, so
  // slots 5, 6, 7, 0, 1 in order.
  const size_t first =
      (st.held_next + GvspRecvState::kHeldDatagrams - st.held_count) % GvspRecvState::kHeldDatagrams;
  for (size_t i = 0; i < st.held_count; ++i) {
    GvspRecvState::Held& held = st.held[(first + i) % GvspRecvState::kHeldDatagrams];
    // Only the new leader's block is moved out; held datagrams of other blocks are dropped.
    if (held.block_id == block_id) replay.push_back(std::move(held.bytes));
  }
  // Emptied before replaying, since a replayed datagram that still finds no slot goes through hold
  // again.
  st.held_count = 0;
  st.held_next = 0;
  // A leader that yielded no frame drops its held datagrams too.
  if (st.cur_imgdata == nullptr) return;
  for (const std::vector<uint8_t>& bytes : replay) on_datagram(st, bytes.data(), bytes.size());
}

void GvspReceiver::on_silence(GvspRecvState& st) {
  const int n = ++no_data_count_;
  // Without the hook, 10 empty waits are tolerated.
  const int limit = hooks_.no_data_limit ? hooks_.no_data_limit() : 10;
  // A frame that waits for overtaken packets: the link is quiet, they are not coming.
  if (st.trailer_seen) finish_pending(st);
  // Nothing is reported until more than three times the limit, e.g. the 31st empty wait with the
  // default, and only once a started stream has delivered.
  if (n <= 3 * limit || !is_recv_started_) return;
  if (FirewallEnabled && !AdminUser) {
    // At most kFirewallHintLines hints per process.
    if (g_firewall_lines.fetch_add(1) < kFirewallHintLines) {
      QZLOG(ERROR) << name_ << " data empty... please close the firewall or use admin user run the application";
    }
  } else if (hooks_.stream_active && hooks_.stream_active()) {
    const unsigned int mode = hooks_.cached ? hooks_.cached(QZ_INT_TRIGGER_MODE) : 0;
    // Mode 0, also what an absent cache hook gives, means free-running, where silence is
    // unexpected: warned once until a triggered mode is seen.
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
      // In a trigger mode silence is normal, so the count restarts rather than keep growing.
      no_data_count_.exchange(0);
    }
  }
  // Every empty wait past the threshold asks for a probe.
  if (hooks_.check_link_now) hooks_.check_link_now();
}

void GvspReceiver::on_leader(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id,
                             uint64_t packet_id, size_t h, uint16_t status) {
  // A frame still waiting for overtaken packets is judged before the state it uses is overwritten.
  if (st.trailer_seen) finish_pending(st);
  st.block_id = block_id;
  st.last_packet_id = packet_id;
  // A leader always starts a new frame: the one in progress is abandoned.
  st.cur_imgdata = nullptr;
  st.slot = -1;
  gvsp::Leader l;
  // With cur_imgdata null but block_id set, payloads of this block find no slot and are held, then
  // dropped at the next leader.
  if (!gvsp::ParseLeader(data, len, h, l)) return;
  st.payload_type = l.payload_type;

  int img_type = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pixel_format = 0;
  uint64_t size = l.data_size;
  switch (l.kind) {
    case gvsp::LeaderKind::kJpeg: {
      // A JPEG leader is accepted only when the camera's 2-D encode type is 4.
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
      // Two bytes per pixel, e.g. 640 x 480 gives 614400.
      size = 2ull * width * height;
      switch (l.image_type) {
        case IMAGE_TYPE_DEPTH:
          st.interference = l.interference;
          // A resend status is kept as 0, like a plain one.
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
          // 4:2:0 frames are 1.5 times the luma height at one byte per sample, e.g. 1920 x 1080
          // becomes 1920 x 1620, 3110400 bytes.
          height = static_cast<uint32_t>(height * 3ull / 2);
          size = static_cast<uint64_t>(width) * height;
          img_type = IMAGE_TYPE_RGB;
          break;
        // Other image types keep img_type 0: no frame is made, though time and frame id are still
        // taken below.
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
  // kMaxFrameBytes is 6220800, so a 1920 x 1080 depth leader at 4147200 passes.
  if (size > gvsp::kMaxFrameBytes) {
    RepeatLogFailed(QZ_LOG_PLACE, g_leader_size_site, too_large());
    return;
  }
  Passed(QZ_LOG_PLACE, g_leader_size_site, too_large);
  st.slot = prepare_frame_slot(img_type, height, width, size, block_id, l.payload_type, pixel_format,
                               gvsp_real_data_size_.load(std::memory_order_relaxed));
  st.cur_imgdata = ring(img_type);
  st.img_type = img_type;
  // Replayed only after the frame state is set, so find_slot matches the held datagrams to this
  // slot.
  replay_held(st, block_id);
}

int GvspReceiver::prepare_frame_slot(int img_type, uint32_t height, uint32_t width, uint64_t size, uint64_t block_id,
                                     uint16_t payload_type, uint32_t pixel_format, int packet_limit) {
  TImgData* r = ring(img_type);
  // Checked again under make_mutex_ so two threads cannot both make the same ring.
  if (r == nullptr) {
    std::lock_guard<std::mutex> lock(make_mutex_);
    r = ring(img_type);
    if (r == nullptr) {
      r = new TImgData();
      // Release store, read by the acquire load in ring().
      rings_[img_type].store(r, std::memory_order_release);
    }
  }
  std::lock_guard<std::mutex> lock(r->mutex);
  // Each leader takes the slot after the last one written, overwriting the oldest.
  const int slot = (r->write_index + 1) % kRingSlots;
  r->write_index = slot;
  // The slot is being refilled: it is no longer a frame to hand over. A frame still waiting in it is
  // the oldest waiting one, and lost.
  if (r->waiting(slot)) count_dropped(*r, 1, name_, img_type);
  r->published[slot] = false;
  r->seq[slot] = 0;
  // If readers were pointed at the slot now being refilled, they move to the newest frame still
  // waiting.
  if (r->ready_index == slot) r->ready_index = r->newest_waiting();
  Data& d = r->data[slot];
  d.pixel_format = pixel_format;
  d.payload_type = payload_type;
  d.block_id = block_id;
  d.height = height;
  d.width = width;
  // A new buffer only when the size changes; a reader still holding the old shared_ptr keeps the
  // old buffer alive.
  if (size != d.buf_size || !d.buffer) {
    // size is at most kMaxFrameBytes here, so it fits in 32 bits.
    d.buf_size = static_cast<uint32_t>(size);
    d.buffer = std::shared_ptr<uint8_t[]>(new uint8_t[size > 0 ? size : 1]);
  }
  d.data_len = 0;
  uint64_t expected = size;
  // Packed 12-bit formats carry 1.5 bytes per pixel and 8-bit formats 1, so fewer packets are
  // expected than the 2-byte size gives.
  if (pixel_format == kMono12Packed || pixel_format == kMono12p) {
    expected = static_cast<uint64_t>(width) * height * 3 / 2;
  } else if (pixel_format == kMono8 || pixel_format == kMono8s) {
    expected = static_cast<uint64_t>(width) * height;
  }
  // Encoded-stream payloads carry their 8-byte time prefix in every datagram: fewer image bytes each.
  const int prefix = gvsp::IsEncodedPayload(payload_type) ? static_cast<int>(gvsp::kEncodedPrefix) : 0;
  const uint64_t per_packet = static_cast<uint64_t>(std::max(1, packet_limit - kPacketMapHeader - prefix));
  // Payload count rounded up plus the leader and trailer entries, e.g. 614400 bytes at 1452 per
  // packet gives 423 + 1 + 2 = 426 entries: 0 the leader, 1 to 424 payloads, 425 the trailer.
  const uint64_t packets = expected / per_packet + 2 + (expected % per_packet != 0 ? 1 : 0);
  d.packet_map.assign(packets, 0);
  // Entry 0 is the leader, received by definition.
  d.packet_map[0] = 1;
  return slot;
}

bool GvspReceiver::find_slot(GvspRecvState& st, uint64_t block_id, TImgData*& r, int& slot) {
  if (block_id == st.block_id) {
    r = st.cur_imgdata;
    slot = st.slot;
    // False when the last leader made no frame, so its payloads are held.
    return r != nullptr && slot >= 0;
  }
  // A late payload of a frame abandoned by a leader of another stream: it goes into that frame's slot
  // while it is still being filled; the frame in progress stays the one of the last leader.
  for (int type : {IMAGE_TYPE_DEPTH, IMAGE_TYPE_AMP, IMAGE_TYPE_RAW, IMAGE_TYPE_RGB, IMAGE_TYPE_DTOF}) {
    TImgData* candidate = ring(type);
    if (candidate == nullptr) continue;
    std::lock_guard<std::mutex> lock(candidate->mutex);
    const int w = candidate->write_index;
    // Only a slot still being filled takes packets; a published frame is never written again.
    if (w >= 0 && !candidate->published[w] && candidate->data[w].block_id == block_id) {
      r = candidate;
      slot = w;
      return true;
    }
  }
  return false;
}

void GvspReceiver::on_payload(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id,
                              uint64_t packet_id, size_t h) {
  TImgData* r = nullptr;
  int slot = -1;
  // A payload of a block not started yet may have overtaken its leader.
  if (!find_slot(st, block_id, r, slot)) {
    hold(st, data, len, block_id);
    return;
  }
  const bool encoded = gvsp::IsEncodedPayload(st.payload_type);
  const size_t skip = h + (encoded ? gvsp::kEncodedPrefix : 0);
  const int limit = gvsp_real_data_size_.load(std::memory_order_relaxed);
  // Packet id 0 is the leader's; payloads count from 1.
  if (len < skip || packet_id == 0) return;
  const uint64_t c = len - skip;
  // Assumes every earlier payload carried a full datagram, e.g. limit 1472 with a 20-byte header
  // places id 3 at 2 x 1452 = 2904.
  const uint64_t o = (packet_id - 1) * static_cast<uint64_t>(std::max<int64_t>(0, limit - static_cast<int64_t>(skip)));

  {
    std::lock_guard<std::mutex> fill(r->fill_mutex);
    Data& d = r->data[slot];
    // Packets may come in any order: only an id the frame does not have, or one already placed (a
    // repeat), is dropped.
    if (packet_id >= d.packet_map.size() || d.packet_map[packet_id] != 0) return;
    // The total received may never exceed the buffer.
    if (d.data_len + c > d.buf_size) return;
    // Tested in this order so o + c is never computed where it could wrap.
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
    // Each accepted encoded payload restamps the frame time, so the last one accepted wins.
    if (encoded) gvsp::ParseEncodedTime(data, len, h, st.sensor_time);
    std::memcpy(d.buffer.get() + o, data + skip, c);
    d.data_len += static_cast<uint32_t>(c);
    st.last_packet_id += 1;
    d.packet_map[packet_id] = 1;
    g_overflow_warning_armed = true;
  }
  // Only the frame waiting after its trailer is re-checked; a late payload of another ring's slot
  // is not.
  if (st.trailer_seen && r == st.cur_imgdata && slot == st.slot) complete_if_whole(st, r, slot);
}

void GvspReceiver::on_trailer(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id,
                              uint64_t packet_id, size_t h) {
  uint16_t end_type = 0;
  if (!gvsp::ParseTrailer(data, len, h, end_type)) return;
  const auto no_header = [&] {
    return Prefixed(" not recv image header when recv PACK_END, cur_block_id:" + std::to_string(block_id) +
                    " packet_id:" + std::to_string(packet_id));
  };
  // A trailer of the block that follows may have overtaken its leader.
  if (block_id != st.block_id) {
    hold(st, data, len, block_id);
    return;
  }
  if (st.cur_imgdata == nullptr) {
    RepeatLogFailed(QZ_LOG_PLACE, g_no_header_site, no_header());
    return;
  }
  Passed(QZ_LOG_PLACE, g_no_header_site, no_header);
  if (st.trailer_seen) return;  // a repeated trailer
  const auto end_error = [&] {
    return Prefixed(name_ + " end packet error...when recv PACK_END, block_id:" + std::to_string(st.block_id) +
                    " cur_block_id:" + std::to_string(block_id) + " payload_type:" + std::to_string(st.payload_type) +
                    " end_payload_type:" + std::to_string(end_type));
  };
  if (st.img_type != 0 && end_type != st.payload_type) {
    // Masked the same way wait_slot masks image types.
    ++frame_loss_count_[st.img_type & (kImageTypeSlots - 1)];
    RepeatLogFailed(QZ_LOG_PLACE, g_end_type_site, end_error());
    return;
  }
  Passed(QZ_LOG_PLACE, g_end_type_site, end_error);
  TImgData* r = st.cur_imgdata;
  const int slot = st.slot;
  if (slot < 0) return;
  bool whole = false;
  {
    std::lock_guard<std::mutex> fill(r->fill_mutex);
    Data& d = r->data[slot];
    // Emptied by a clear meanwhile: nothing to publish.
    if (d.packet_map.empty() || !d.buffer) return;
    d.packet_map.back() = 1;  // the trailer
    // The frame's stamps come from its leader: taken now, a later leader replaces them.
    d.sensor_time = st.sensor_time;
    d.frameid = st.frameid;
    d.status = st.status;
    d.interference = st.interference;
    // Whole when no packet_map entry is still 0.
    whole = d.get_lost_packets().empty();
  }
  if (whole) {
    complete(st, r, slot);
    return;
  }
  // Packets still missing may only have been overtaken: the frame waits for them.
  st.trailer_seen = true;
  // Bytes per full datagram after this header, handed to the gap rule in finish_pending.
  st.trailer_packet_bytes =
      static_cast<uint32_t>(std::max(0, gvsp_real_data_size_.load(std::memory_order_relaxed) - static_cast<int>(h)));
}

void GvspReceiver::complete_if_whole(GvspRecvState& st, TImgData* r, int slot) {
  {
    // Checked under fill_mutex, then released before complete, which takes the same non-recursive
    // mutex itself.
    std::lock_guard<std::mutex> fill(r->fill_mutex);
    const Data& d = r->data[slot];
    if (d.packet_map.empty() || !d.get_lost_packets().empty()) return;
  }
  complete(st, r, slot);
}

void GvspReceiver::finish_pending(GvspRecvState& st) {
  TImgData* r = st.cur_imgdata;
  const int slot = st.slot;
  // Cleared first so the frame is judged only once.
  st.trailer_seen = false;
  if (r == nullptr || slot < 0) return;
  bool filled = false;
  {
    std::lock_guard<std::mutex> fill(r->fill_mutex);
    Data& d = r->data[slot];
    if (!d.packet_map.empty() && d.buffer) {
      // The gap rule decides: true when the frame's gaps were filled and it may be published.
      filled = fill_lost_packets(r->data, slot, static_cast<uint32_t>(st.img_type), st.payload_type,
                                 st.trailer_packet_bytes);
    }
  }
  if (filled) {
    complete(st, r, slot);
    return;
  }
  // Not published: later packets of its block are dropped.
  if (!st.incomplete_logged) {
    st.incomplete_logged = true;
    size_t lost = 0;
    {
      std::lock_guard<std::mutex> fill(r->fill_mutex);
      lost = r->data[slot].get_lost_packets().size();
    }
    QZLOG(WARNING) << name_ << " drop incomplete frame, img_type:" << st.img_type << " frameid:" << st.frameid
                   << " lost packets:" << lost << " (more frames like it follow unlogged until one is complete)";
  }
  // The frame is abandoned: later packets of its block find no slot and are held, then dropped at
  // the next leader.
  st.cur_imgdata = nullptr;
  st.slot = -1;
}

void GvspReceiver::complete(GvspRecvState& st, TImgData* r, int slot) {
  st.trailer_seen = false;
  {
    std::lock_guard<std::mutex> fill(r->fill_mutex);
    const int window = FpsWindowOf(st.img_type);
    if (window >= 0) {
      GvspRecvState::FpsWindow& w = st.fps[window];
      const int64_t now = SteadyMs();
      // A window closes once 1000 ms have passed and its frame count becomes the ring's fps; the
      // first frame sees start_ms 0 and opens the first window.
      if (now - w.start_ms >= 1000) {
        w.start_ms = now;
        r->fps = static_cast<float>(w.frames);
        w.frames = 0;
      }
      ++w.frames;
    }
    r->data[slot].recv_time = static_cast<uint64_t>(get_timestamp_us());
  }
  publish(st, r, slot, st.img_type);
}

void GvspReceiver::publish(GvspRecvState& st, TImgData* r, int slot, int type) {
  uint64_t sensor_time = 0;
  uint64_t recv_time = 0;
  uint32_t frameid = 0;
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    // Emptied by a clear since the trailer was taken: nothing to publish.
    if (!r->data[slot].buffer || r->data[slot].packet_map.empty()) return;
    // Readers are pointed at this slot, and its sequence number orders it after every frame
    // published before it.
    r->ready_index = slot;
    r->published[slot] = true;
    r->seq[slot] = ++r->last_seq;
    ++r->counts.published;
    sensor_time = r->data[slot].sensor_time;
    recv_time = r->data[slot].recv_time;
    frameid = r->data[slot].frameid;
  }
  QZLOG(INFO) << name_ << " recv new frame, img_type:" << type << " frameid:" << frameid
              << " sensor_time:" << sensor_time << " recv_time:" << recv_time
              << " delay_time:" << static_cast<int64_t>(recv_time - sensor_time);
  st.cur_imgdata = nullptr;
  st.slot = -1;
  // Marks that no frame is in progress on this channel.
  st.last_packet_id = kPublishedPacketId;
  st.incomplete_logged = false;
  WaitSlot& w = wait_slot(type);
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    // Counted under the wait slot's mutex, and notified after releasing it, so a waiter checking
    // the count cannot miss the change.
    ++w.published;
  }
  w.cv.notify_all();
}

}  // namespace SQAPI
