// XYZ output of the GigE interface: one point per depth pixel, a ray of the 3-D ray table times the
// depth; for device type 4002 the library's point cloud.
#include <algorithm>
#include <cstring>

#include "capability/map_lock.h"
#include "frames/frame_cache.h"
#include "interface_gige.h"
#include "qz_camera_features.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

constexpr int kW5DeviceType = 4002;
constexpr float kMinDepth = 1e-6f;

}  // namespace

int InterfaceGige::IntRecordValue(int id) {
  MapLock lock(int_capability_mutex_);
  const auto it = int_capability_.find(id);
  return it == int_capability_.end() ? 0 : it->second.cur_value;
}

bool InterfaceGige::GetXYZ(float** xyz, int& width, int& height, int& count, int data_type) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (Guard(QZ_LOG_PLACE, sites, "GetXYZ", kCheckPresent | kCheckOpen, device) != QZ_SUCCESS) return false;
  const int coordinate = IntRecordValue(QZ_INT_XYZ_COORDINATE);
  const float scale = IntRecordValue(QZ_INT_XYZ_UNIT) != 0 ? 0.001f : 1.0f;
  if (data_type != 0 && data_type != 8) {
    QZLOG(ERROR) << device_name_ << " not support this datatype:" << data_type;
    return false;
  }
  // The depth image stays put for the whole call: the 3-D image lock, then the ray-table lock.
  std::lock_guard<std::mutex> image_lock(frames_.image_3d_lock_);
  width = frames_.depth_out_width_;
  height = frames_.depth_out_height_;
  const size_t wanted = 3 * static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  size_t floats = 0;
  {
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock());
    // Never past the buffer the geometry refresh made.
    floats = std::min(wanted, xyz_.capacity());
    if (xyz_.xyz_buffer_) std::fill(xyz_.xyz_buffer_.get(), xyz_.xyz_buffer_.get() + floats, 0.0f);
  }
  count = static_cast<int>(floats);

  if (device_type_ == kW5DeviceType) {
    static RepeatLogSite missing_site;
    static RepeatLogSite failed_site;
    int attribute = 1;
    if (!GetAttribute(0, &attribute)) attribute = 1;
    const int distance_to_z = static_cast<int>(CachedValue(*device, QZ_BOOL_ENABLE_TOF_DISTANCETOZ));
    const ImageSizeRecord sizes = geometry_.image_size();
    const GigeProcessing::W5Cloud cloud =
        processing_.W5GetPointCloud(frames_.depth_split_width_ > 0, frames_.depth_out_, sizes.tof_height,
                                    sizes.tof_width, distance_to_z, attribute);
    if (!RepeatLogCheck(QZ_LOG_PLACE, missing_site, cloud.bound, [&] {
          return device_name_ + "  [20] get func W5GetPointCloud failed from dll when process w5 image";
        })) {
      return false;
    }
    if (!cloud.called) return true;  // no depth frame split yet: no pointer
    if (!RepeatLogCheck(QZ_LOG_PLACE, failed_site, cloud.code == 0 && cloud.points != nullptr, [&] {
          return device_name_ + "  [20] W5 GetPointCloud failed iret:" + std::to_string(cloud.code);
        })) {
      return false;
    }
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock());
    // The library's cloud has 3 floats per pixel of the camera's depth size: no more are read.
    const size_t available = 3 * static_cast<size_t>(std::max(sizes.tof_width, 0)) * std::max(sizes.tof_height, 0);
    const size_t copied = std::min(floats, available);
    if (xyz_.xyz_buffer_ && copied > 0) std::memcpy(xyz_.xyz_buffer_.get(), cloud.points, copied * sizeof(float));
    *xyz = xyz_.xyz_buffer_.get();
    return true;
  }

  const uint16_t* depth = static_cast<const uint16_t*>(frames_.depth_out_);
  if (depth == nullptr) return false;
  std::lock_guard<std::mutex> lock(geometry_.xyz_lock());
  const float* rays = geometry_.ray_table_.get();
  float* out = xyz_.xyz_buffer_.get();
  if (rays == nullptr || out == nullptr) return false;
  const size_t pixels = std::min(floats, geometry_.ray_table_capacity_) / 3;
  for (size_t i = 0; i < pixels; ++i) {
    const float t = static_cast<float>(depth[i]) * scale;
    if (!(t > kMinDepth)) continue;
    float* p = out + 3 * i;
    if (coordinate == 0) {
      p[0] = t * rays[3 * i];
      p[1] = t * rays[3 * i + 1];
      p[2] = t;
    } else {
      p[0] = t;
      p[1] = -t * rays[3 * i];
      p[2] = -t * rays[3 * i + 1];
    }
  }
  *xyz = out;
  return true;
}

}  // namespace SQAPI
