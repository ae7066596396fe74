// The parts of a triggered frame (depth, amplitude, colour JPEG, raw, image information), the frame
// record assembled from them and the part rates.
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "interface_varrik.h"
#include "jpeg_decode.h"
#include "qz_log.h"
#include "qz_mat.h"
#include "varrik_ids.h"

namespace SQAPI {

namespace {

constexpr int kColourId = 6001;
constexpr int kAmpId = 6002;
constexpr int kDepthId = 6003;
constexpr int kAlgorithmOutputId = 6008;
constexpr int kDepthInfoId = 6107;
constexpr int kColourRawCommand = 30;
constexpr int kAlgorithmDataType = 17;

int64_t VarrikSteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint64_t VarrikWallUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

uint32_t VarrikLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// The exchange sends the id, reads the acknowledgement, sends 0, and then receives exactly length
// bytes into the buffer.
QZ_STATE InterfaceVarrik::FetchPart(int id, void* into, size_t length) {
  // A part of no bytes (or no buffer) is an image-size fault: the one-receive form would take any answer.
  if (length == 0 || into == nullptr) {
    QZLOG(ERROR) << channel_.log_prefix << " image size 0, nothing read for " << id;
    return QZ_E_IMAGE_SIZE_ERROR;
  }
  QZ_STATE r = channel_.SendCmd(id);
  if (r == QZ_SUCCESS) r = channel_.RevCmd();
  if (r == QZ_SUCCESS) r = channel_.SendCmd(0);
  if (r == QZ_SUCCESS) {
    r = channel_.RevData(static_cast<char*>(into), static_cast<long>(length), varrik::VarrikChannel::kDataTimeoutMs);
  }
  if (r != QZ_SUCCESS) varrik::PauseAfterFailure();
  return r;
}

// Colour has its own one-second window; depth and amplitude share another. For example, 31 depth
// parts in 1033 ms give 31 × 1000 / 1033, about 30.0 per second. A window start of 0 means the
// window has not begun yet.
void InterfaceVarrik::CountPartRate(int id) {
  const int64_t now = VarrikSteadyMs();
  if (id == kColourId) {
    if (rgb_window_start_ms_ == 0) rgb_window_start_ms_ = now;
    ++rgb_count_;
    const int64_t elapsed = now - rgb_window_start_ms_;
    if (elapsed > 1000) {
      rgb_rate_ = static_cast<float>(rgb_count_) * (1000.0f / static_cast<float>(elapsed));
      rgb_window_start_ms_ = now;
      rgb_count_ = 0;
    }
    return;
  }
  // Ids other than depth and amplitude also start this shared window, but they are not counted in
  // it.
  if (rate_window_start_ms_ == 0) rate_window_start_ms_ = now;
  if (id == kDepthId) ++depth_count_;
  if (id == kAmpId) ++amp_count_;
  const int64_t elapsed = now - rate_window_start_ms_;
  if (elapsed > 1000) {
    depth_rate_ = static_cast<float>(depth_count_) * (1000.0f / static_cast<float>(elapsed));
    amp_rate_ = static_cast<float>(amp_count_) * (1000.0f / static_cast<float>(elapsed));
    rate_window_start_ms_ = now;
    depth_count_ = 0;
    amp_count_ = 0;
  }
}

QZ_STATE InterfaceVarrik::GetColor(unsigned char** out, bool jpeg) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  // The part is marked as fetched before the exchange, so a failed fetch is not repeated in the
  // same trigger, and a repeated call returns success without setting *out.
  if (part_fetched_[kRgbPart].exchange(true)) return QZ_SUCCESS;
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t>& buffer = *rgb_buffer_;
  QZ_STATE r = QZ_SUCCESS;
  if (jpeg) {
    int32_t length = 0;
    r = channel_.SendCmd(kColourId);
    if (r == QZ_SUCCESS) {
      // The camera first sends the JPEG length as a 4-byte int32, which is read in host byte
      // order.
      r = channel_.RevData(reinterpret_cast<char*>(&length), 4, varrik::VarrikChannel::kDataTimeoutMs);
    }
    if (r != QZ_SUCCESS) {
      varrik::PauseAfterFailure();
      return r;
    }
    // The largest JPEG of the 2-D size: anything longer is refused before the camera sends it.
    const unsigned long most = tjBufSize(static_cast<int>(rgb_width_), static_cast<int>(rgb_height_), TJSAMP_444);
    // tjBufSize gives -1 for dimensions it cannot handle, and that value is refused here as well.
    if (length <= 0 || most == static_cast<unsigned long>(-1) || static_cast<unsigned long>(length) > most) {
      QZLOG(ERROR) << channel_.log_prefix << " recv QZ_PTR_2D_IMAGE_DATA size success, but value is illegal";
      return QZ_E_IMAGE_SIZE_ERROR;
    }
    std::vector<uint8_t> file(static_cast<size_t>(length), 0);
    r = channel_.SendCmd(0);
    if (r == QZ_SUCCESS) {
      r = channel_.RevData(reinterpret_cast<char*>(file.data()), length, varrik::VarrikChannel::kDataTimeoutMs);
    }
    if (r != QZ_SUCCESS) {
      varrik::PauseAfterFailure();
      return r;
    }
    // Decoded with three channels whatever the camera reports; the buffer has room for them.
    QzMat image{static_cast<int>(rgb_height_), static_cast<int>(rgb_width_), 0, 3, buffer.data(), 0};
    // A 640 × 480 image, for example, needs at least 921600 bytes in the buffer before decoding.
    if (buffer.size() < 3 * static_cast<size_t>(rgb_width_) * static_cast<size_t>(rgb_height_) ||
        JpegDecode(file.data(), length, &image) < 0) {
      QZLOG(ERROR) << channel_.log_prefix << " JpegToRgb error";
      return QZ_E_IMAGE_PARTITION_ERROR;
    }
  } else {
    r = FetchPart(kColourRawCommand, buffer.data(),
                  static_cast<size_t>(rgb_width_ * rgb_height_ * std::max<int64_t>(rgb_channels_, 0)));
    if (r != QZ_SUCCESS) return r;
  }
  if (out != nullptr) *out = buffer.data();
  CountPartRate(kColourId);
  QZLOG(WARNING) << channel_.log_prefix << "Get QZ_PTR_2D_IMAGE_DATA "
                 << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
                 << "ms";
  return QZ_SUCCESS;
}

// For each enabled stream not yet fetched in this trigger, the part is fetched through
// GetPtrValue. frame_state stays QZ_E_FRAME_LOSS unless at least one part, or the algorithm
// output, arrives.
QZ_STATE InterfaceVarrik::AssembleFrame() {
  FrameInfo& frame = frame_info_;
  frame.ext_info = nullptr;
  frame.handle = device_info_.handle;
  // Without a successful trigger, every data pointer of the record is cleared.
  if (!triggered_) {
    frame.frame_state = QZ_E_FUNCTION_CALL_LOGIC_ERROR;
    frame.depth_data.data = nullptr;
    frame.amp_data.data = nullptr;
    frame.rgb_data.data = nullptr;
    frame.app_data.data = nullptr;
    QZLOG(ERROR) << channel_.log_prefix << "make sure QZ_CMD_GET_NEW_FRAME success";
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  frame.frame_state = QZ_E_FRAME_LOSS;
  int mode = 0;
  // The info blocks are requested only when the depth-info id is a known mode.
  const bool with_info = FindMode(kDepthInfoId, mode);
  frame_info_ext_ = FrameInfoExt{};
  float ext[3] = {0.0f, 0.0f, 0.0f};
  struct PartPlan {
    FrameDataInfo* record;
    int stream_id;
    Part part;
    int id;
    int info_id;
    int data_type;
    int64_t width, height, channels;
  };
  // The info ids 6107, 6108 and 6109 belong to depth, amplitude and colour; depth has data type 5,
  // and the other two have data type 0.
  const PartPlan plans[] = {
      {&frame.depth_data, varrik::kDepthStreamId, kDepthPart, kDepthId, 6107, 5, depth_width_, depth_height_, 1},
      {&frame.amp_data, varrik::kAmpStreamId, kAmpPart, kAmpId, 6108, 0, depth_width_, depth_height_, amp_channels_},
      {&frame.rgb_data, varrik::kRgbStreamId, kRgbPart, kColourId, 6109, 0, rgb_width_, rgb_height_, 3},
  };
  for (size_t k = 0; k < 3; ++k) {
    const PartPlan& plan = plans[k];
    FrameDataInfo& record = *plan.record;
    record.data_type = plan.data_type;
    record.width = static_cast<int32_t>(plan.width);
    record.height = static_cast<int32_t>(plan.height);
    record.channels = static_cast<int32_t>(plan.channels);
    record.data = nullptr;
    const auto cached = bool_cache_.find(plan.stream_id);
    // A stream counts as enabled when its cached flag is nonzero. A part already fetched in this
    // trigger, for example by an earlier GetPtrValue call, is left with a null pointer.
    if (cached != bool_cache_.end() && cached->second != 0 && !part_fetched_[plan.part]) {
      void* data = nullptr;
      if (GetPtrValue(plan.id, &data) == QZ_SUCCESS && data != nullptr) {
        record.data = data;
        record.receive_timestamp = VarrikWallUs();
        record.sensor_timestamp = record.receive_timestamp;
        void* info = nullptr;
        if (with_info && GetPtrValue(plan.info_id, &info) == QZ_SUCCESS && info != nullptr) {
          const uint8_t* block = static_cast<const uint8_t*>(info);
          // The float at offset 12 goes into this part's slot. The whole array is then copied, so
          // the values taken from earlier parts are kept.
          std::memcpy(&ext[k], block + 12, sizeof(float));
          std::memcpy(&frame_info_ext_, ext, sizeof ext);
          frame.ext_info = &frame_info_ext_;
          // The value at offset 4 times 1000000, plus the value at offset 8 divided by 1000, gives
          // microseconds like receive_timestamp. For example, 5 and 250000000 give 5250000.
          record.sensor_timestamp =
              static_cast<uint64_t>(VarrikLe32(block + 4)) * 1000000u + VarrikLe32(block + 8) / 1000u;
        }
        frame.frame_state = QZ_SUCCESS;
      }
    }
    // Every part is marked as fetched, even when its stream is disabled or the fetch failed.
    part_fetched_[plan.part] = true;
  }
  frame.app_data.data_type = kAlgorithmDataType;
  frame.app_data.data = nullptr;
  QzIntValueInfo algorithm{};
  // The algorithm output is fetched only when the mode is known and its current value is nonzero.
  if (FindInt(varrik::kAlgorithmModeId, algorithm) && GetIntValue(varrik::kAlgorithmModeId, &algorithm, true) == 0 &&
      algorithm.cur_value != 0 && !part_fetched_[kAlgoPart]) {
    void* data = nullptr;
    if (GetPtrValue(kAlgorithmOutputId, &data) == QZ_SUCCESS && data != nullptr) {
      frame.app_data.data = data;
      frame.app_data.receive_timestamp = VarrikWallUs();
      frame.frame_state = QZ_SUCCESS;
    }
  }
  part_fetched_[kAlgoPart] = true;
  return static_cast<QZ_STATE>(frame.frame_state);
}

}  // namespace SQAPI
