// The pointer features of the second family: the frame parts and record, the calibration reads.
#include <chrono>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "feature_names.h"
#include "interface_varrik.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

constexpr int k2dIntrinsicsId = 6005;
constexpr int k3dIntrinsicsId = 6006;
constexpr int kExtrinsicsId = 6007;
constexpr int k2dNewIntrinsicsId = 6010;
constexpr int k3dNewIntrinsicsId = 6011;
constexpr int kColourPartId = 6001;
constexpr int kAmpPartId = 6002;
constexpr int kDepthPartId = 6003;
constexpr int kFrameId = 6009;
constexpr int kXyzId = 6004;
constexpr int kAlgoPartId = 6008;
constexpr int kRawPartId = 6101;
constexpr int kImageInfoBytes = 48;

// A double of the camera as a float: beyond the float range an infinity (the plain conversion of such
// a double is undefined).
float VarrikNarrow(double d) {
  // Only a finite value beyond the float range is mapped to an infinity; infinities and NaN pass
  // through the cast as they are.
  if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(d);
}

}  // namespace

QZ_STATE InterfaceVarrik::GetPtrValue(int id, void** value) {
  QZLOG(INFO) << channel_.log_prefix << "Get " << FeatureText(id);
  void* scratch = nullptr;
  // out refers either to the caller's slot or to a local scratch pointer. It is cleared before any
  // work, so every failure leaves it null.
  void*& out = value != nullptr ? *value : scratch;
  out = nullptr;
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QZ_STATE r = check(0, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  // The new intrinsic ids are served exactly like the older ones.
  if (id == k2dNewIntrinsicsId) id = k2dIntrinsicsId;
  if (id == k3dNewIntrinsicsId) id = k3dIntrinsicsId;
  const auto start = std::chrono::steady_clock::now();
  void* fetched = nullptr;
  switch (id) {
    case kColourPartId: {
      unsigned char* colour = nullptr;
      // The colour, frame and XYZ cases return their own result and skip the rate count and timing
      // log at the end.
      r = GetColor(&colour, true);
      out = colour;
      return r;
    }
    case kFrameId:
      out = &frame_info_;
      return AssembleFrame();
    case kXyzId: {
      float* points = nullptr;
      r = GetXYZ(&points);
      out = points;
      return r;
    }
    case kAmpPartId:
    case kDepthPartId: {
      const Part part = id == kDepthPartId ? kDepthPart : kAmpPart;
      // One fetch a trigger: a second request answers no pointer.
      if (part_fetched_[part].exchange(true)) return QZ_SUCCESS;
      const size_t pixels = static_cast<size_t>(depth_width_) * static_cast<size_t>(depth_height_);
      if (id == kDepthPartId) {
        std::vector<float>& depth = *depth_buffer_;
        // The smaller of buffer and image limits the read; for example, 640 × 480 depth pixels
        // give 307200 floats, or 1228800 bytes.
        r = FetchPart(id, depth.data(), std::min(depth.size(), pixels) * sizeof(float));
        fetched = depth.data();
        // Records whether this trigger's depth fetch succeeded.
        depth_arrived_ = r == QZ_SUCCESS;
      } else {
        std::vector<uint8_t>& amp = *amp_buffer_;
        r = FetchPart(id, amp.data(), std::min(amp.size(), pixels * static_cast<size_t>(std::max<int64_t>(amp_channels_, 0))));
        fetched = amp.data();
      }
      break;
    }
    case kAlgoPartId:
      r = FetchAlgorithmImage(&fetched);
      if (r == QZ_SUCCESS && fetched == nullptr) return QZ_SUCCESS;  // already fetched for this trigger
      break;
    case kRawPartId: {
      std::vector<uint8_t>& raw = *raw_buffer_;
      r = FetchPart(id, raw.data(), raw.size());
      fetched = raw.data();
      break;
    }
    case 6107:
    case 6108:
    case 6109:
      // All three info ids share image_info_, so each fetch overwrites the block of the one
      // before.
      r = FetchPart(id, image_info_.data(), kImageInfoBytes);
      fetched = image_info_.data();
      break;
    case k2dIntrinsicsId:
    case k3dIntrinsicsId:
    case kExtrinsicsId: {
      // Nine (or twelve) little-endian doubles, kept as floats in the device record.
      const size_t count = id == kExtrinsicsId ? 12 : 9;
      // Sized for the twelve extrinsic values and zeroed, so the unread entries of a nine-value
      // read stay 0.
      double read[12] = {0};
      r = DirectRead(id, read, static_cast<long>(count * sizeof(double)));
      if (r != QZ_SUCCESS) return r;
      float* into = id == k2dIntrinsicsId   ? device_info_.rgb_intr
                    : id == k3dIntrinsicsId ? device_info_.tof_intr
                                            : device_info_.tof_rgb_extr;
      for (size_t i = 0; i < count; ++i) into[i] = VarrikNarrow(read[i]);
      out = into;
      return QZ_SUCCESS;
    }
    default:
      QZLOG(WARNING) << channel_.log_prefix << FeatureText(id);
      return QZ_E_NOT_SUPPORT;
  }
  // On failure, out stays null and no rate is counted.
  if (r != QZ_SUCCESS) return r;
  out = fetched;
  // Only depth and amplitude are counted here; the other ids only start the shared rate window.
  CountPartRate(id);
  QZLOG(WARNING) << channel_.log_prefix << "Get " << FeatureText(id) << " "
                 << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
                 << "ms";
  return QZ_SUCCESS;
}

}  // namespace SQAPI
