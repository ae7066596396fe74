// Id 6020 of the GigE interface: the points of the depth frame with their intensity, scan ring and
// time offset, by the scan pattern of the device type.
#include <algorithm>
#include <cmath>

#include "frames/frame_cache.h"
#include "interface_gige.h"
#include "qz_camera_features.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

// Column blocks, row blocks, step rule and odd-frame mark of a device type's scan.
struct ScanPattern {
  int column_blocks = 1;
  int row_blocks = 1;
  // The time between successive rings, derived from the frame period. Ring k is offset by k *
  // step.
  int64_t step = 0;
  // When set, a pixel whose amplitude has its low bit set gets one whole period added to its time
  // offset.
  bool odd_frame_mark = false;
};

// Example at 10 fps, where period is 100000. Type 2108 gives twelve column rings 8333 apart. Types
// 2109 and 2110 give the same step but mark odd frames. Type 2201 gives twenty-four row rings 4166
// apart. Any other type is one block with step 0, so every point has ring 0.
ScanPattern PatternOf(int device_type, int64_t period) {
  switch (device_type) {
    case 2108:
      return {12, 1, period / 12, false};
    case 2109:
    case 2110:
      return {12, 1, (2 * period) / 24, true};
    case 2201:
      return {1, 24, period / 24, false};
    default:
      return {};
  }
}

}  // namespace

QZ_STATE InterfaceGige::XyzirtPoints(DeviceGige& device, void** value) {
  const unsigned fps = CachedValue(device, QZ_INT_3D_FPS);
  // Without a frame rate there is no period to spread the points over.
  if (fps == 0) {
    QZLOG(ERROR) << device_name_ << " get QZ_PTR_XYZIRT_DATA failed, QZ_INT_3D_FPS is 0";
    return QZ_ERROR;
  }
  const int64_t period = 1000000 / static_cast<int64_t>(fps);
  const ScanPattern scan = PatternOf(device_type_, period);
  const bool depth_on = CachedValue(device, QZ_BOOL_ENABLE_3D_DEPTH_STREAM) != 0;
  const bool amp_on = CachedValue(device, QZ_BOOL_ENABLE_3D_AMP_STREAM) != 0;
  const int coordinate = IntRecordValue(QZ_INT_XYZ_COORDINATE);
  const float scale = IntRecordValue(QZ_INT_XYZ_UNIT) != 0 ? 0.001f : 1.0f;

  // The frame record's lock comes before the image locks (as for 6009), so it is not taken below.
  uint64_t sensor_time = 0;
  {
    // The sensor time is read under api_mutex_, and that lock is released before image_3d_lock_ is
    // taken.
    std::lock_guard<std::recursive_mutex> lock(api_mutex_);
    sensor_time = frame_info_.depth_data.sensor_timestamp;
  }
  std::lock_guard<std::mutex> image_lock(frames_.image_3d_lock_);
  const int w = frames_.depth_out_width_;
  const int h = frames_.depth_out_height_;
  const uint16_t* depth = static_cast<const uint16_t*>(frames_.depth_out_);
  const uint16_t* amp = amp_on ? static_cast<const uint16_t*>(frames_.amp_out_) : nullptr;
  // A depth stream that is switched off, or a frame narrower or shorter than its block count,
  // returns an error.
  if (!depth_on || depth == nullptr || w / scan.column_blocks <= 0 || h / scan.row_blocks <= 0) return QZ_ERROR;
  const size_t pixels = static_cast<size_t>(w) * h;
  // base is the sensor time moved back by the spread of the later rings. For example, 12 rings
  // with a step of 8333 put it 91663 earlier.
  const int64_t base =
      static_cast<int64_t>(sensor_time) - (scan.column_blocks * scan.row_blocks - 1) * scan.step;
  // The array only grows, so the pointer handed out keeps its storage until a larger frame resizes
  // it. count can end below pixels because pixels without depth are skipped.
  if (xyz_.xyzirt_points_.size() < pixels) xyz_.xyzirt_points_.resize(pixels);
  XyzirtPoint* points = xyz_.xyzirt_points_.data();
  int32_t count = 0;
  const int block_w = w / scan.column_blocks;
  const int block_h = h / scan.row_blocks;
  for (int c = 0; c < scan.column_blocks; ++c) {
    const int x0 = c * block_w;
    // The last block also takes the leftover columns. For example, width 100 in 12 blocks gives
    // blocks of 8 and a last block of 12.
    const int x1 = c == scan.column_blocks - 1 ? w : x0 + block_w;
    for (int r = 0; r < scan.row_blocks; ++r) {
      const int y0 = r * block_h;
      const int y1 = r == scan.row_blocks - 1 ? h : y0 + block_h;
      // Rings are numbered column block first. With one row block, the ring is simply the column
      // block.
      const int ring = c * scan.row_blocks + r;
      std::lock_guard<std::mutex> lock(geometry_.xyz_lock());
      const float* rays = geometry_.ray_table_.get();
      // The ray table is fetched and checked again for each block under xyz_lock_, because that
      // lock is released between blocks.
      if (rays == nullptr || geometry_.ray_table_capacity_ < 3 * pixels) return QZ_ERROR;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const size_t i = static_cast<size_t>(y) * w + x;
          const float t = static_cast<float>(depth[i]) * scale;
          // Pixels with no depth, or with a non-finite value, add no point.
          if (!(t > 1e-6f) || !std::isfinite(t)) continue;
          const float rx = rays[3 * i];
          const float ry = rays[3 * i + 1];
          XyzirtPoint& p = points[count++];
          if (coordinate == 0) {
            p.x = t * rx;
            p.y = t * ry;
            p.z = t;
          } else {
            p.x = t;
            p.y = -t * rx;
            p.z = -t * ry;
          }
          p.intensity = amp ? amp[i] : 0;
          int64_t offset = ring * scan.step;
          if (scan.odd_frame_mark && amp && (amp[i] & 1) != 0) offset += period;
          p.time_offset = static_cast<uint32_t>(offset);
          p.ring = static_cast<uint8_t>(ring);
          p.row = static_cast<uint16_t>(y);
          p.col = static_cast<uint16_t>(x);
          p.flag = 0;
        }
      }
    }
  }
  // The frame timestamp is placed one full period before base.
  xyz_.xyzirt_.timestamp = base - period;
  xyz_.xyzirt_.count = count;
  xyz_.xyzirt_.points = points;
  *value = &xyz_.xyzirt_;
  return QZ_SUCCESS;
}

}  // namespace SQAPI
