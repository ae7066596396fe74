// The image sizes of the camera, the image buffers they size and the ray table of the 3-D intrinsics.
#include <algorithm>
#include <cmath>

#include "interface_varrik.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

// The largest image a buffer is made for (8192 x 8192): a camera that reports more gets none.
constexpr int64_t kVarrikMaxPixels = int64_t{1} << 26;

// width x height, or 0 (with an Error line) when the camera's sizes are beyond any buffer.
size_t VarrikPixels(const std::string& prefix, const char* what, int64_t width, int64_t height) {
  const int64_t n = width * height;
  if (n <= kVarrikMaxPixels) return static_cast<size_t>(n);
  QZLOG(ERROR) << prefix << what << " size " << width << "x" << height << " beyond " << kVarrikMaxPixels
               << " pixels, no buffer";
  return 0;
}

}  // namespace

void InterfaceVarrik::StoreSize(int id, int value) {
  auto or_fallback = [value](int64_t fallback) { return value > 0 ? int64_t{value} : fallback; };
  switch (id) {
    case 1017:
      bit_depth_ = value > 0 ? value : 8;
      break;
    case 1021:
      depth_width_ = or_fallback(1280);
      break;
    case 1022:
      depth_height_ = or_fallback(1024);
      break;
    case 1031:
      amp_channels_ = or_fallback(3);
      break;
    case 1041:
      rgb_width_ = or_fallback(1920);
      break;
    case 1042:
      rgb_height_ = or_fallback(1080);
      break;
    case 1046:
      rgb_channels_ = or_fallback(3);
      break;
    case 1069:
      trigger_mode_ = value;
      break;
    case 1512:
      raw_width_ = or_fallback(1280);
      break;
    case 1513:
      raw_height_ = or_fallback(13312);
      break;
    default:
      break;
  }
}

void InterfaceVarrik::update_size() {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QzIntValueInfo number{};
  GetIntValue(1021, &number, false);
  GetIntValue(1022, &number, false);
  const size_t n = VarrikPixels(channel_.log_prefix, "3-D", depth_width_, depth_height_);
  // The amplitude holds as many bytes a pixel as the camera has channels, three at the least.
  amp_buffer_ = std::make_shared<std::vector<uint8_t>>(n * static_cast<size_t>(std::max<int64_t>(3, amp_channels_)));
  depth_buffer_ = std::make_shared<std::vector<float>>(n);
  xyz_buffer_ = std::make_shared<std::vector<float>>(3 * n);
  ray_table_ = std::make_shared<std::vector<float>>(2 * n);
  rays_filled_ = false;
  void* intrinsics = nullptr;
  if (GetPtrValue(6006, &intrinsics) == QZ_SUCCESS && intrinsics != nullptr) {
    FillRayTable(static_cast<const float*>(intrinsics));
  }

  GetIntValue(1041, &number, false);
  GetIntValue(1042, &number, false);
  // The colour image is decoded with three channels whatever the camera reports.
  const size_t rgb = VarrikPixels(channel_.log_prefix, "2-D", rgb_width_, rgb_height_);
  rgb_buffer_ = std::make_shared<std::vector<uint8_t>>(rgb * static_cast<size_t>(std::max<int64_t>(3, rgb_channels_)));
  GetIntValue(1512, &number, false);
  GetIntValue(1513, &number, false);
  raw_buffer_ = std::make_shared<std::vector<uint8_t>>(VarrikPixels(channel_.log_prefix, "raw", raw_width_, raw_height_));
  part_fetched_[kDepthPart] = false;
  depth_arrived_ = false;
  part_fetched_[kAmpPart] = false;
  part_fetched_[kRgbPart] = false;
  QZLOG(WARNING) << channel_.log_prefix << "width:" << depth_width_ << " height:" << depth_height_
                 << " rgb_width:" << rgb_width_ << " rgb_height:" << rgb_height_ << " raw_width:" << raw_width_
                 << " raw_height:" << raw_height_;
}

void InterfaceVarrik::FillRayTable(const float* intrinsics) {
  const float fx = intrinsics[0];
  const float fy = intrinsics[1];
  const float cx = intrinsics[2];
  const float cy = intrinsics[3];
  // Without focal lengths there are no rays: the table stays unfilled and no points are made.
  if (!std::isfinite(fx) || !std::isfinite(fy) || fx == 0.0f || fy == 0.0f) return;
  std::vector<float>& rays = *ray_table_;
  const size_t width = static_cast<size_t>(depth_width_);
  if (width == 0) return;
  const size_t rows = rays.size() / 2 / width;
  for (size_t v = 0; v < rows; ++v) {
    for (size_t u = 0; u < width; ++u) {
      const size_t i = v * width + u;
      rays[2 * i] = (static_cast<float>(u) - cx) / fx;
      rays[2 * i + 1] = (static_cast<float>(v) - cy) / fy;
    }
  }
  rays_filled_ = true;
}

}  // namespace SQAPI
