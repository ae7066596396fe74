// The XYZ output of the GigE interface: the point buffer and its value count. Each point is a ray of
// the geometry part's table times a depth, so the buffer is filled under that part's xyz_lock_.
#pragma once

#include <cstdint>
#include <memory>

namespace SQAPI {

class GigeXyz {
 public:
  // The per-open reset: no buffer. Called under the geometry part's xyz_lock_.
  void Reset() {
    xyz_buffer_.reset();
    xyz_count_ = 0;
  }

 private:
  std::shared_ptr<float[]> xyz_buffer_;
  int32_t xyz_count_ = 0;
};

}  // namespace SQAPI
