// Host processing of the GigE interface through the outside processing library: whether the library
// is there, its version, the processing set-up of an open, the host-processing mask and the
// processing handle of device type 4002. The only part that calls the library.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "qz_camera_types.h"
#include "qz_mat.h"

namespace SQAPI {

class GigeProcessing {
 public:
  // The library was loaded with Camlink.
  static bool LibraryLoaded();
  // Its version text; empty when the library or the entry point is missing.
  static std::string LibraryVersion();
  // The frame split's calls (gige_frame_decode.cpp): one JPEG into out (0 or -1), and the library's
  // in-place rotation of a decoded 2-D image (false when the library lacks it; its answer is not used).
  static int DecodeJpeg(unsigned char* jpeg, int size, QzMat* out);
  static bool RotateImage(QzMat* image, bool clockwise);

  // The processing set-up that ends a device-information refresh: 25 when the library is missing,
  // else 0. The set-up of the library itself comes with the processing chain.
  QZ_STATE SetUp();
  GigeProcessing() = default;
  GigeProcessing(const GigeProcessing&) = delete;
  GigeProcessing& operator=(const GigeProcessing&) = delete;
  // Releases the processing handle.
  ~GigeProcessing();
  // The per-open reset: no mask, and the handle of the previous open released.
  void Reset();

  // The host-processing mask: the steps the camera leaves to the host (bits of 1070). Written by the
  // mask rules (processing/gige_processing_mask.cpp) on the thread of an open, a reconnection or a
  // write of 1070; read by the frame thread.
  int host_mask() const { return process_move_up; }
  void set_host_mask(int mask) { process_move_up = mask; }
  // The device's processing handle, under the processing mutex. It is made by the library's first
  // Init call; the reset and the destructor release it.
  void* handle();
  void set_handle(void* handle);

  // The point cloud of a type-4002 depth image through the library's W5GetPointCloud, looked up for
  // this call. bound: the entry point exists; without it nothing is called. called: a depth image
  // was given and the entry point ran, answering code; on 0, points holds 3 floats per pixel in
  // memory of the library.
  struct W5Cloud {
    bool bound = false;
    bool called = false;
    int code = 0;
    const float* points = nullptr;
  };
  W5Cloud W5GetPointCloud(bool have_depth, void* depth, int rows, int cols, int distance_to_z, int attribute);

 private:
  std::atomic<int32_t> process_move_up{0};
  std::mutex processing_mutex_;  // guards the records below
  void* handle_4002_ = nullptr;
};

}  // namespace SQAPI
