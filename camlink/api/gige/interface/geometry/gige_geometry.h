// Image geometry of the GigE interface: the image sizes the camera reports, the processed sizes, the
// calibration records and the ray tables. The geometry refresh fills it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device_gige.h"
#include "intrinsics.h"

namespace SQAPI {

// The camera-reported image sizes followed by the raw image information (52 doubles), as the device
// object reads them.
using ImageSizeRecord = ImageSizeInfo;

class GigeGeometry {
 public:
  // The per-open reset: sizes, intrinsics records and ray tables emptied; the size-change flag clear.
  void Reset();
  // The ray tables of a closed camera go; the next open's refresh makes them anew. Under xyz_lock_.
  void ReleaseTables();

  // Copies under xyz_lock_.
  ImageSizeRecord image_size();
  // The 3-D origin width and height the processing set-up records (0.0 until recorded).
  double origin_width();
  double origin_height();

  // The ray-table lock; the XYZ part fills its buffer under it.
  std::mutex& xyz_lock() { return xyz_lock_; }

  // Entry `entry` (0 to 51) of the raw image information, a little-endian double.
  static double RawInfo(const ImageSizeRecord& sizes, int entry);

 private:
  // The geometry refresh (UpdateParams, update_image_process_info) works on the fields below under
  // xyz_lock_.
  friend class InterfaceGige;
  friend class InterfaceGigeTestAccess;
  friend class FrameSplitTestAccess;
  // The 3-D and 2-D QzIntrinsicParameters from the processed sizes and the intrinsics records.
  void RebuildParameters();

  std::mutex xyz_lock_;  // guards every field below
  ImageSizeRecord m_image_size;
  double origin_width_ = 0.0;
  double origin_height_ = 0.0;
  // Processed sizes: the answers of 1021/1022 and 1041/1042.
  int32_t depth_width_ = 0;
  int32_t depth_height_ = 0;
  int32_t rgb_width_ = 0;
  int32_t rgb_height_ = 0;
  // 3-D, 2-D, raw 3-D, raw 2-D, new 3-D and new 2-D intrinsics; 3-D and IMU extrinsics.
  IntrinsicsArray tof_intr_, rgb_intr_, raw_tof_intr_, raw_rgb_intr_, new_tof_intr_, new_rgb_intr_;
  float tof_extr_[12] = {0};
  float imu_extr_[12] = {0};
  QzIntrinsicParameters tof_parameters_;
  QzIntrinsicParameters rgb_parameters_;
  std::shared_ptr<float[]> ray_table_;
  std::shared_ptr<float[]> raw_ray_table_;
  int32_t ray_table_length_ = 0;
  size_t ray_table_capacity_ = 0;  // floats of ray_table_
  size_t raw_ray_table_capacity_ = 0;  // floats of raw_ray_table_
  std::atomic<bool> size_changed_{true};  // set by the geometry refresh, cleared by the reset
};

}  // namespace SQAPI
