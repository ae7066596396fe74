// The frame hand-over of one camera: the wait for a frame of every enabled stream with frame-id
// matching in sync mode, the takes of the handed-over frames, the 2-D record and the frame rates.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common.h"
#include "device_gige.h"
#include "qz_camera_features.h"
#include "qz_log.h"
#include "repeat_log.h"
#include "tool_gige.h"

namespace SQAPI {
namespace {

// Pause taken when no stream has a receive ring, so a caller polling get_one_frame does not spin.
constexpr int kNoRingWaitMs = 50;
// Frame rate assumed for the wait budget when neither the ring nor the cached parameters give one.
constexpr unsigned kDefaultFps = 10;
// Added to one frame period to form the wait budget of fetch_stream_frame.
constexpr int kBudgetExtraMs = 50;
// Returned by get_fps when no rate is available.
constexpr float kNoFps = 1e-6f;
// Pixel count used for the 2-D size limits when the cached width or height is 0.
constexpr uint64_t kDefaultRgbPixels = 1920ull * 1080;
// Payload types checked as uncompressed images; any other type is treated as JPEG and searched for
// its end marker.
constexpr uint16_t kPayloadImage = 0x0001;
constexpr uint16_t kPayloadImageExtended = 0x4001;
// Bytes added to the packet payload size to form the JPEG end-marker search window.
constexpr size_t kJpegSearchExtra = 20;
// For an unsupported image type, get_img_data_ex writes a DEBUG line once every this many calls.
constexpr int kOtherTypeDebugEvery = 100;

// rgb_enc_type_ values 1 to 3 route 2-D frames through the encoded frame list.
bool IsEncodedType(int enc) { return enc >= 1 && enc <= 3; }

// Device types whose algorithm stream alone does not make a frame.
bool AlgorithmAloneNotSupported(int type) {
  return type == 2002 || type == 2101 || type == 2108 || type == 2110 || type == 2201;
}

// True when no copy handed out earlier still holds the buffer (copies are made under the ring's mutex,
// which the caller holds, so none can appear meanwhile). use_count() is a relaxed read: the copy and
// release of a probe after it is an acquire-release step on the count, which orders the reads of the
// last holder before the caller's writes into the buffer.
bool SoleHolder(const std::shared_ptr<uint8_t[]>& buffer) {
  if (buffer.use_count() != 1) return false;
  { const std::shared_ptr<uint8_t[]> probe(buffer); }
  return true;
}

}  // namespace

// Waits up to one frame period plus kBudgetExtraMs for a frame in ring and copies it into
// ring.current. frameid works both ways. With 0 it takes the oldest waiting frame and writes that
// frame's id back, so later calls in the same get_one_frame can match it. A non-zero id asks for
// that frame. Example: ring fps 25 gives 1000/25 + 50 = 90 ms. Ring fps 0 with cached 3-D and RGB
// rates 15 and 30 uses the lesser, 15, giving 116 ms.
bool DeviceGige::fetch_stream_frame(TImgData& ring, _ImageType type, uint32_t& frameid, uint64_t& sensor_time,
                                    uint32_t& interference, bool is_rgb) {
  const std::string name = device_info_.GetDeviceName(false);
  unsigned int f = static_cast<unsigned int>(ring.fps.load());
  if (f < 1) {
    unsigned int fps_3d = 0;
    unsigned int fps_rgb = 0;
    cached_param(QZ_INT_3D_FPS, fps_3d);
    cached_param(QZ_INT_RGB_FPS, fps_rgb);
    // If either cached rate is 0, the lesser is 0, so the default of 10 (150 ms) is used.
    f = fps_3d < fps_rgb ? fps_3d : fps_rgb;
    if (f == 0) f = kDefaultFps;
  }
  const int64_t budget = 1000 / f + kBudgetExtraMs;
  const int64_t start = SteadyNowNs();
  WaitSlot& slot = receiver_.wait_slot(type);
  // Cleared after a fruitless matching pass, so the next round waits on the slot's signal first
  // instead of rescanning the same frames.
  bool check_ready = true;
  while (is_started_) {
    std::unique_lock<std::mutex> lock(ring.mutex);
    int take = -1;
    if (check_ready && ring.waiting_count() > 0) {
      const int oldest = ring.oldest_waiting();
      const int newest = ring.newest_waiting();
      if (frameid == 0) {
        // Frames are handed over in the order they came.
        frameid = ring.data[oldest].frameid;
        take = oldest;
      } else if (frameid == ring.data[newest].frameid) {
        take = newest;
      } else {
        // Matching: the waiting frame of that id, else the oldest waiting one past it.
        for (int i = 0; i < kRingSlots; ++i) {
          if (ring.waiting(i) && ring.data[i].frameid == frameid) take = i;
        }
        if (take >= 0) {
          QZLOG(INFO) << name << " found matched frame_id in recv buff, frameid:" << frameid;
        } else {
          // Slot order is not arrival order, so the oldest frame is chosen by the lowest seq among
          // waiting frames whose id is at or above the wanted one.
          for (int i = 0; i < kRingSlots; ++i) {
            if (!ring.waiting(i) || ring.data[i].frameid < frameid) continue;
            if (take < 0 || ring.seq[i] < ring.seq[take]) take = i;
          }
          if (take >= 0) {
            QZLOG(INFO) << name << " not found matched frame_id in recv buff, use first."
                        << " frameid:" << frameid << " first id:" << ring.data[take].frameid;
          }
        }
        if (take < 0) {
          // Until the budget is nearly spent, the loop waits for a matching frame to arrive. After
          // that, the waiting frame with the highest id is taken and frameid moves to it.
          if (ElapsedMsSince(start) < budget - 1) {
            check_ready = false;
            continue;
          }
          int max_index = -1;
          for (int i = 0; i < kRingSlots; ++i) {
            if (ring.waiting(i) && (max_index < 0 || ring.data[i].frameid > ring.data[max_index].frameid)) {
              max_index = i;
            }
          }
          QZLOG(INFO) << name << " found no matched frame_id:" << frameid
                      << " use:" << ring.data[max_index].frameid << " max_index:" << max_index
                      << " is_rgb:" << is_rgb;
          frameid = ring.data[max_index].frameid;
          take = max_index;
        }
      }
    }
    if (take >= 0) {
      const Data& s = ring.data[take];
      sensor_time = s.sensor_time;
      interference = s.interference;
      // current keeps a buffer of its own, reused while the frame size stays the same and no copy
      // handed out earlier (a split in progress on another thread) still holds it.
      Data& c = ring.current;
      // The old current buffer is taken out before c = s, which would otherwise replace it with a
      // share of the ring slot's buffer.
      std::shared_ptr<uint8_t[]> own = std::move(c.buffer);
      const uint32_t own_size = c.buf_size;
      c = s;
      // Example: two 614400-byte frames in a row reuse one buffer unless a copy handed out earlier
      // still holds it; a size change or a held buffer gets a new one. A zero-size frame still
      // gets one byte, so current's buffer is never null.
      if (!own || own_size != s.buf_size || !SoleHolder(own)) own = std::shared_ptr<uint8_t[]>(new uint8_t[s.buf_size > 0 ? s.buf_size : 1]);
      if (s.buffer && s.buf_size > 0) std::memcpy(own.get(), s.buffer.get(), s.buf_size);
      c.buffer = std::move(own);
      ring.is_new_data = true;
      // Frames older than the one taken are never handed over now.
      uint64_t skipped = 0;
      // Waiting frames with a lower seq than the taken one are counted as dropped. The dropping
      // flag is cleared only when a take skips nothing.
      for (int i = 0; i < kRingSlots; ++i) skipped += ring.waiting(i) && ring.seq[i] < ring.seq[take] ? 1 : 0;
      if (skipped == 0) ring.dropping = false;
      count_dropped(ring, skipped, name, type);
      // Set under the ring's lock together with the copy into current.
      ring.taken_seq = ring.seq[take];
      ++ring.counts.handed_over;
      ring.ready_index = ring.newest_waiting();
      return true;
    }
    lock.unlock();
    const int64_t elapsed = ElapsedMsSince(start);
    if (elapsed >= budget) {
      // The callback is copied into a local, so the null check and the call use the same value.
      const StreamErrorCallback cb = stream_error_cb_;
      if (cb != nullptr) cb(type, QZ_E_TIME_OUT, stream_error_user_);
      return false;
    }
    // The wait lasts at least 1 ms, so a budget about to run out still yields instead of spinning.
    const int64_t remain = budget - elapsed > 1 ? budget - elapsed : 1;
    const int64_t wait_start = SteadyNowNs();
    {
      std::unique_lock<std::mutex> wait_lock(slot.mutex);
      // Woken by a new publication on the slot or by stop. seen catches up with published, so a
      // signal given while this thread scanned the ring is not lost, and one already handled does
      // not wake it again.
      slot.cv.wait_for(wait_lock, std::chrono::milliseconds(remain),
                       [&] { return slot.published != slot.seen || !is_started_; });
      slot.seen = slot.published;
    }
    check_ready = true;
    QZLOG(DEBUG) << "wait_for_new_data, data_type:" << type << " ,cost time:" << ElapsedMsSince(wait_start)
                 << "ms ,remain time:" << remain << "ms";
  }
  // Stopping the device ends the wait with false and no time-out callback.
  return false;
}

// The algorithm stream is not counted here; get_one_frame treats it separately.
bool DeviceGige::any_image_stream_enabled() const {
  return enable_depth_ || enable_amp_ || enable_rgb_ || enable_raw_ || enable_dtof_;
}

// timeout_ms is not used; each stream waits its own budget in fetch_stream_frame. The three log
// sites are statics shared by every device.
QZ_STATE DeviceGige::get_one_frame(int /*timeout_ms*/) {
  const std::string name = device_info_.GetDeviceName(false);
  static RepeatLogSite open_site;
  static RepeatLogSite start_site;
  static RepeatLogSite retry_site;
  if (!RepeatLogCheck(QZ_LOG_PLACE, open_site, is_opened_, [&] { return "get_one_frame " + name + " device not open"; })) {
    return QZ_E_DEVICE_NOT_CONNECTED;
  }
  if (!RepeatLogCheck(QZ_LOG_PLACE, start_site, is_started_, [&] { return "get_one_frame " + name + " device not start"; })) {
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  // Read once, so one call follows one mode even if the flag changes during it.
  const bool sync = is_enable_sync_frame;
  static std::atomic<bool> sync_logged{false};
  if (!sync_logged.exchange(true)) QZLOG(WARNING) << name << " is_enable_sync_frame " << sync;
  // Without an image stream, the call goes on only when the algorithm stream is enabled and the
  // device type can deliver it alone.
  if (!any_image_stream_enabled() && (!enable_algor_ || AlgorithmAloneNotSupported(device_info_.device_type))) {
    static std::atomic<bool> none_logged{false};
    if (!none_logged.exchange(true)) QZLOG(WARNING) << name << " not recv stream data, please enable any stream";
    return QZ_E_NOT_RECEIVE_STREAM;
  }

  uint32_t fid = 0;
  uint64_t time = 0;
  uint32_t interference_d = 0;
  uint32_t interference = 0;
  bool ok_d = false, ok_a = false, ok_r = false, ok_g = false;
  TImgData* depth = receiver_.ring(IMAGE_TYPE_DEPTH);
  TImgData* amp = receiver_.ring(IMAGE_TYPE_AMP);
  TImgData* rgb = receiver_.ring(IMAGE_TYPE_RGB);
  TImgData* algor = receiver_.ring(IMAGE_TYPE_ALGOR);
  const bool encoded = IsEncodedType(rgb_enc_type_);
  // Depth is fetched first with fid 0, so it takes its oldest frame and sets fid for the others.
  // Its interference word goes to interference_d, the only one that decides the result code.
  if (depth != nullptr && enable_depth_) ok_d = fetch_stream_frame(*depth, IMAGE_TYPE_DEPTH, fid, time, interference_d, true);
  // A 2-D frame of an encoded stream goes on through the encoded frame list, which get_rgb_data reads.
  const auto fetch_rgb = [&]() {
    if (rgb == nullptr) return false;
    const bool ok = fetch_stream_frame(*rgb, IMAGE_TYPE_RGB, fid, time, interference, true);
    if (ok && encoded) push_encoded_frame();
    return ok;
  };
  // In sync mode, amp and 2-D are fetched with the depth frame's fid. They are skipped when depth
  // is enabled but failed.
  if (sync) {
    if (!(enable_depth_ && !ok_d)) {
      if (amp != nullptr && enable_amp_) ok_a = fetch_stream_frame(*amp, IMAGE_TYPE_AMP, fid, time, interference, false);
      if (enable_rgb_) {
        // For an encoded stream, the frame is pushed to the encoded list. Success is whether
        // get_rgb_data can read the oldest listed frame; keep_new true leaves that frame listed
        // for the caller's own read.
        if (encoded) {
          fetch_rgb();
          H264Data* record = nullptr;
          ok_r = get_rgb_data(&record, true);
        } else {
          ok_r = fetch_rgb();
        }
      }
    }
  } else {
    // Out of sync, each stream resets fid to 0 and takes its own oldest frame. Amp still depends
    // on a depth success when depth is enabled.
    if ((!enable_depth_ || ok_d) && amp != nullptr && enable_amp_) {
      fid = 0;
      ok_a = fetch_stream_frame(*amp, IMAGE_TYPE_AMP, fid, time, interference, false);
    }
    if (enable_rgb_) {
      fid = 0;
      ok_r = fetch_rgb();
    }
  }
  // The algorithm, raw and dtof streams are always fetched unmatched, and a success on any of them
  // sets ok_g.
  if (algor != nullptr && enable_algor_) {
    fid = 0;
    ok_g = fetch_stream_frame(*algor, IMAGE_TYPE_ALGOR, fid, time, interference, false);
  }
  // The raw and dtof frames are handed over like the algorithm result: on their own, unmatched.
  TImgData* raw = receiver_.ring(IMAGE_TYPE_RAW);
  TImgData* dtof = receiver_.ring(IMAGE_TYPE_DTOF);
  if (raw != nullptr && enable_raw_) {
    fid = 0;
    ok_g = fetch_stream_frame(*raw, IMAGE_TYPE_RAW, fid, time, interference, false) || ok_g;
  }
  if (dtof != nullptr && enable_dtof_) {
    fid = 0;
    ok_g = fetch_stream_frame(*dtof, IMAGE_TYPE_DTOF, fid, time, interference, false) || ok_g;
  }
  // With no ring at all, the call pauses. When the cached trigger mode is 0, a not-received line
  // is logged through retry_site.
  if (depth == nullptr && amp == nullptr && rgb == nullptr && algor == nullptr && raw == nullptr && dtof == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kNoRingWaitMs));
    unsigned int mode = 0;
    cached_param(QZ_INT_TRIGGER_MODE, mode);
    RepeatLogCheck(QZ_LOG_PLACE, retry_site, mode != 0,
                   [&] { return "get_one_frame " + name + " not recv stream data, please retry it after"; });
  }

  // A non-zero interference_d turns every delivered result into QZ_E_FRAME_MULTI_MACHINE.
  const QZ_STATE delivered = interference_d != 0 ? QZ_E_FRAME_MULTI_MACHINE : QZ_SUCCESS;
  // Out of sync, any single success counts.
  if (!sync) return (ok_d || ok_a || ok_r || ok_g) ? delivered : QZ_E_TIME_OUT;
  // In sync mode each enabled depth, amp and 2-D stream must succeed. Example: with depth and 2-D
  // enabled, depth taken and 2-D timed out, wanted is 2 and got is 1, giving
  // QZ_E_FRAME_ID_NOT_MATCH. If neither is taken but an algorithm frame is, the code is also
  // QZ_E_FRAME_ID_NOT_MATCH. If nothing is taken, the result is QZ_E_TIME_OUT.
  int wanted = 0;
  int got = 0;
  const bool enabled[3] = {enable_depth_, enable_amp_, enable_rgb_};
  const bool ok[3] = {ok_d, ok_a, ok_r};
  for (int i = 0; i < 3; ++i) {
    if (!enabled[i]) continue;
    ++wanted;
    if (ok[i]) ++got;
  }
  if (wanted == 0) return ok_g ? delivered : QZ_E_TIME_OUT;
  if (got == wanted) return delivered;
  if (got > 0) return QZ_E_FRAME_ID_NOT_MATCH;
  return ok_g ? QZ_E_FRAME_ID_NOT_MATCH : QZ_E_TIME_OUT;
}

// *data is null on every failure. type must be 1 to 5, and it indexes ring_sites and kNullTexts as
// type − 1.
bool DeviceGige::get_img_data(uint8_t** data, int& width, int& height, int type, uint32_t& pixel_format,
                              uint16_t& payload_type) {
  *data = nullptr;
  const std::string name = device_info_.GetDeviceName(false);
  static RepeatLogSite open_site;
  static RepeatLogSite start_site;
  static RepeatLogSite ring_sites[5];
  static const char* const kNullTexts[5] = {
      " start success, but depth stream has not recv complete, depth_ is null",
      " start success, but amp stream has not recv complete, amp_ is null",
      " start success, but raw stream has not recv complete, raw_ is null",
      " start success, but rgb stream has not recv complete, rgb_ is null",
      " start success, but algordata_ stream has not recv complete, algordata_ is null",
  };
  if (!RepeatLogCheck(QZ_LOG_PLACE, open_site, is_opened_, [&] { return "get_img_data " + name + " device not open"; })) {
    return false;
  }
  if (!RepeatLogCheck(QZ_LOG_PLACE, start_site, is_started_, [&] { return "get_img_data " + name + " device not start"; })) {
    return false;
  }
  if (type < 1 || type > 5) return false;
  TImgData* ring = receiver_.ring(type);
  if (!RepeatLogCheck(QZ_LOG_PLACE, ring_sites[type - 1], ring != nullptr,
                      [&] { return "get_img_data " + name + kNullTexts[type - 1]; })) {
    return false;
  }
  // When get_data_ptr fails, *data is reset to null.
  if (!get_data_ptr(*ring, data, width, height, pixel_format, payload_type)) {
    *data = nullptr;
    return false;
  }
  return true;
}

// Only the six image types of the switch reach the ring lookup; ring_sites is indexed by type
// itself.
bool DeviceGige::get_img_data_ex(int type, Data& out) {
  const std::string name = device_info_.GetDeviceName(false);
  static RepeatLogSite open_site;
  static RepeatLogSite start_site;
  static RepeatLogSite ring_sites[8];
  if (!RepeatLogCheck(QZ_LOG_PLACE, open_site, is_opened_, [&] { return "get_img_data_ex " + name + " device not open"; })) {
    return false;
  }
  if (!RepeatLogCheck(QZ_LOG_PLACE, start_site, is_started_, [&] { return "get_img_data_ex " + name + " device not start"; })) {
    return false;
  }
  const char* text = nullptr;
  switch (type) {
    case IMAGE_TYPE_DEPTH: text = " start success, but depth stream not correct"; break;
    case IMAGE_TYPE_AMP: text = " start success, but amp stream not correct"; break;
    case IMAGE_TYPE_RAW: text = " start success, but raw stream not correct"; break;
    case IMAGE_TYPE_RGB: text = " start success, but rgb stream not correct"; break;
    case IMAGE_TYPE_ALGOR: text = " start success, but algorithm data not correct"; break;
    case IMAGE_TYPE_DTOF: text = " start success, but dtof stream not correct"; break;
    default: {
      static std::atomic<int> other_calls{0};
      // other_calls counts every unsupported call, so the DEBUG line appears on the 1st, 101st,
      // 201st call and so on.
      if (other_calls++ % kOtherTypeDebugEvery == 0) QZLOG(DEBUG) << name << "imgtype= " << type;
      QZLOG(INFO) << "get_img_data_ex failed";
      return false;
    }
  }
  TImgData* ring = receiver_.ring(type);
  if (!RepeatLogCheck(QZ_LOG_PLACE, ring_sites[type], ring != nullptr,
                      [&] { return "get_img_data_ex " + name + text; })) {
    return false;
  }
  if (!get_data_ex(*ring, out)) {
    QZLOG(INFO) << "get_img_data_ex failed";
    return false;
  }
  return true;
}

// Copies the 2-D ring's current frame into a new list entry marked new. The copy is made before
// rgb_frame_mutex_ is taken, so the lock guards only the list update.
void DeviceGige::push_encoded_frame() {
  TImgData* rgb = receiver_.ring(IMAGE_TYPE_RGB);
  Data d;
  if (rgb == nullptr || !get_data_ex(*rgb, d)) return;
  auto entry = std::make_shared<H264Data>();
  entry->is_new = true;
  entry->data_len = d.data_len;
  entry->width = static_cast<int32_t>(d.width);
  entry->height = static_cast<int32_t>(d.height);
  entry->payload_type = d.payload_type;
  entry->recv_time = d.recv_time;
  entry->sensor_time = d.sensor_time;
  entry->pixel_format = d.pixel_format;
  entry->frameid = d.frameid;
  entry->data = std::shared_ptr<uint8_t[]>(new uint8_t[d.data_len > 0 ? d.data_len : 1]);
  if (d.data_len > 0) std::memcpy(entry->data.get(), d.buffer.get(), d.data_len);
  std::lock_guard<std::mutex> lock(rgb_frame_mutex_);
  // Frames are taken oldest first; a full list drops its oldest frame.
  for (auto& e : encoded_frames_) {
    if (!e || !e->is_new) {
      e = entry;
      return;
    }
  }
  // The list grows only when no slot can be reused. At capacity its first element goes, which is
  // the oldest one appended.
  if (encoded_frames_.size() >= encoded_frame_capacity_) encoded_frames_.erase(encoded_frames_.begin());
  encoded_frames_.push_back(entry);
}

// Under rgb_frame_mutex_.
bool DeviceGige::take_encoded_frame(bool keep_new) {
  std::shared_ptr<H264Data> oldest;
  for (const auto& e : encoded_frames_) {
    if (e && e->is_new && (!oldest || e->recv_time < oldest->recv_time)) oldest = e;
  }
  if (!oldest) return false;
  H264Data& r = *rgb_frame_;
  if (r.data_len < oldest->data_len || !r.data) {
    r.data = std::shared_ptr<uint8_t[]>(new uint8_t[oldest->data_len > 0 ? oldest->data_len : 1]);
  }
  r.data_len = oldest->data_len;
  r.width = oldest->width;
  r.height = oldest->height;
  r.payload_type = oldest->payload_type;
  r.sensor_time = oldest->sensor_time;
  r.recv_time = oldest->recv_time;
  r.pixel_format = oldest->pixel_format;
  r.frameid = oldest->frameid;
  if (oldest->data_len > 0) std::memcpy(r.data.get(), oldest->data.get(), oldest->data_len);
  if (!keep_new) oldest->is_new = false;
  return true;
}

// *out points at rgb_frame_, whose contents later calls overwrite.
bool DeviceGige::get_rgb_data(H264Data** out, bool keep_new) {
  const std::string name = device_info_.GetDeviceName(false);
  {
    std::lock_guard<std::mutex> lock(rgb_frame_mutex_);
    if (!rgb_frame_) rgb_frame_ = std::make_shared<H264Data>();
    if (IsEncodedType(rgb_enc_type_)) {
      if (!take_encoded_frame(keep_new)) return false;
      *out = rgb_frame_.get();
      return true;
    }
  }
  // The lock is released while get_data_ex copies the ring's frame, then taken again to fill
  // rgb_frame_.
  TImgData* rgb = receiver_.ring(IMAGE_TYPE_RGB);
  Data d;
  if (rgb == nullptr || !get_data_ex(*rgb, d)) return false;
  {
    std::lock_guard<std::mutex> lock(rgb_frame_mutex_);
    H264Data& r = *rgb_frame_;
    r.width = static_cast<int32_t>(d.width);
    r.height = static_cast<int32_t>(d.height);
    r.payload_type = d.payload_type;
    r.sensor_time = d.sensor_time;
    r.recv_time = d.recv_time;
    r.pixel_format = d.pixel_format;
    r.frameid = d.frameid;
  }
  unsigned int w = 0;
  unsigned int h = 0;
  cached_param(QZ_INT_2D_IMAGE_WIDTH, w);
  cached_param(QZ_INT_2D_IMAGE_HEIGHT, h);
  // The size limits scale with the cached 2-D resolution; a zero width or height falls back to
  // 1920 × 1080.
  uint64_t pixels = static_cast<uint64_t>(w) * h;
  if (pixels == 0) pixels = kDefaultRgbPixels;
  static RepeatLogSite raw_size_site;
  static RepeatLogSite empty_site;
  static RepeatLogSite eof_site;
  static RepeatLogSite jpeg_size_site;
  uint64_t length = 0;
  // An uncompressed frame takes buf_size as its length. The length must be below 3 bytes per
  // pixel, and width and height must be non-zero: below 6220800 bytes at 1920 × 1080.
  if (d.payload_type == kPayloadImage || d.payload_type == kPayloadImageExtended) {
    length = d.buf_size;
    const bool ok = d.width != 0 && d.height != 0 && length < 3 * pixels;
    if (!RepeatLogCheck(QZ_LOG_PLACE, raw_size_site, ok, [&] {
          return "get_rgb_data " + name + " recv abnormal rgb size:" + std::to_string(length) +
                 " max_rgb_size:" + std::to_string(2 * pixels);
        })) {
      return false;
    }
  } else {
    const uint32_t n = d.data_len;
    if (!RepeatLogCheck(QZ_LOG_PLACE, empty_site, n != 0, [&] {
          return "get_rgb_data " + name + " recv abnormal jpeg rgb, rgb_data.data_len is 0";
        })) {
      return false;
    }
    // The end marker lies in the last packet; a JPEG shorter than one packet is searched whole.
    const uint64_t window = static_cast<uint64_t>(receiver_.gvsp_real_data_size_.load()) + kJpegSearchExtra;
    // The end marker FF D9 is searched backwards over the last window bytes only. Example: n
    // 100000 and a packet payload of 1400 give window 1420 and bound 98580, so i runs from 99999
    // down to 98581. When n is within the window the bound is 0, and the search stops at index 1,
    // so bytes[i − 1] stays in range.
    const uint64_t bound = n > window ? n - window : 0;
    const uint8_t* bytes = d.buffer.get();
    for (uint64_t i = n - 1; i > bound; --i) {
      if (bytes[i] == 0xD9 && bytes[i - 1] == 0xFF) {
        // The length ends just after D9, dropping any bytes that follow the marker.
        length = i + 1;
        break;
      }
    }
    if (!RepeatLogCheck(QZ_LOG_PLACE, eof_site, length != 0, [&] {
          return "get_rgb_data " + name + "  recv abnormal jpeg rgb, not found jpeg eof 0xFFD9,  rgbsize:" +
                 std::to_string(n);
        })) {
      return false;
    }
    // A JPEG frame is accepted only with non-zero width, height exactly 1, and a length of at most
    // 3 bytes per pixel.
    const bool ok = d.width != 0 && d.height == 1 && length <= 3 * pixels;
    if (!RepeatLogCheck(QZ_LOG_PLACE, jpeg_size_site, ok, [&] {
          return "get_rgb_data " + name + " recv abnormal rgb size:" + std::to_string(length) +
                 " max_rgb_size:" + std::to_string(3 * pixels);
        })) {
      return false;
    }
  }
  std::lock_guard<std::mutex> lock(rgb_frame_mutex_);
  H264Data& r = *rgb_frame_;
  // The buffer grows only when the new length exceeds the previous one, so a smaller frame reuses
  // it.
  if (length > r.data_len || !r.data) r.data = std::shared_ptr<uint8_t[]>(new uint8_t[length]);
  r.data_len = static_cast<uint32_t>(length);
  std::memcpy(r.data.get(), d.buffer.get(), length);
  *out = rgb_frame_.get();
  return true;
}

// A rate is given only while the device is open and started, and only for the five image types
// whose ring holds a rate; anything else gets kNoFps.
float DeviceGige::get_fps(int type) {
  if (!is_opened_ || !is_started_) return kNoFps;
  switch (type) {
    case IMAGE_TYPE_DEPTH:
    case IMAGE_TYPE_AMP:
    case IMAGE_TYPE_RAW:
    case IMAGE_TYPE_RGB:
    case IMAGE_TYPE_DTOF: {
      TImgData* ring = receiver_.ring(type);
      return ring != nullptr ? ring->fps.load() : kNoFps;
    }
    default:
      QZLOG(ERROR) << device_info_.GetDeviceName(false) << " not support this imgtype, get_fps fialed! fpstype:" << type;
      return kNoFps;
  }
}

}  // namespace SQAPI
