// The XYZ output of the GigE interface: the point buffer and its value count. Each point is a ray of
// the geometry part's table times a depth, so the buffer is filled under that part's xyz_lock_.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz_camera_types.h"

namespace SQAPI {

class GigeXyz {
 public:
  // The per-open reset: no buffer. Called under the geometry part's xyz_lock_.
  // Close calls it too: the point buffers of a closed camera go.
  void Reset() {
    xyz_buffer_.reset();
    xyz_count_ = 0;
    xyz_capacity_ = 0;
    xyzirt_ = XyzirtFrame{0, 0, nullptr};
    std::vector<XyzirtPoint>().swap(xyzirt_points_);
  }
  // The geometry refresh, under the geometry part's xyz_lock_: a new buffer of count floats, zeroed.
  void Renew(size_t count) {
    xyz_buffer_.reset(new float[count]());
    xyz_capacity_ = count;
  }
  size_t capacity() const { return xyz_capacity_; }

 private:
  // GetXYZ fills the buffer (under the geometry part's xyz_lock_); id 6020 builds the point record
  // (under the frames part's image_3d_lock_).
  friend class InterfaceGige;
  friend class InterfaceGigeTestAccess;

  std::shared_ptr<float[]> xyz_buffer_;
  int32_t xyz_count_ = 0;
  size_t xyz_capacity_ = 0;  // floats of xyz_buffer_
  // The record of id 6020 and its points: made on first use, the array only grows.
  XyzirtFrame xyzirt_{0, 0, nullptr};
  std::vector<XyzirtPoint> xyzirt_points_;
};

}  // namespace SQAPI
