// Reaches into SQAPI::InterfaceGige for the white-box tests of the image geometry: sets the
// host-processing mask and reads the geometry part's records and tables; and for the streaming tests,
// puts a scripted fetch behind the sync-frame thread and sets the frame-available flag.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "interface_gige.h"

namespace SQAPI {

class InterfaceGigeTestAccess {
 public:
  struct Geometry {
    int depth_width, depth_height, rgb_width, rgb_rows;
    IntrinsicsArray tof_intr, rgb_intr, raw_tof_intr, new_tof_intr;
    float tof_extr[12], imu_extr[12];
    QzIntrinsicParameters tof_parameters;
    std::vector<float> ray_table, raw_ray_table;
    int ray_table_length;
    size_t xyz_capacity;
    bool size_changed;
    ImageSizeRecord sizes;
  };

  static void SetMask(InterfaceGige& iface, int mask) { iface.processing_.set_host_mask(mask); }
  static void SetSizeChanged(InterfaceGige& iface, bool on) {
    std::lock_guard<std::mutex> lock(iface.geometry_.xyz_lock_);
    iface.geometry_.size_changed_ = on;
  }
  static size_t DepthBufferPixels(InterfaceGige& iface) { return iface.frames_.depth_buffer_pixels(); }
  // The sync-frame thread's fetch of one frame in place of GetNewFrame; set before the open.
  static void SetFetch(InterfaceGige& iface, std::function<QZ_STATE(int)> fetch) {
    iface.streaming_.fetch_ = std::move(fetch);
  }
  static void SetFrameFetched(InterfaceGige& iface, bool fetched) { iface.frames_.set_frame_fetched(fetched); }
  static bool FrameFetched(InterfaceGige& iface) { return iface.frames_.frame_fetched(); }
  static void SetImuEnabled(InterfaceGige& iface, bool on) { iface.streaming_.set_imu_enabled(on); }
  static int StreamError(InterfaceGige& iface, int image_type) {
    return iface.streaming_.stream_process_error(image_type);
  }
  // The frame side: the 2-D output format, a ray table of the test's own and an XYZ buffer for it,
  // the processing handle.
  static void SetOutput2dFormat(InterfaceGige& iface, int format) { iface.frames_.set_output_2d_format(format); }
  static void SetRays(InterfaceGige& iface, const std::vector<float>& rays) {
    GigeGeometry& g = iface.geometry_;
    std::lock_guard<std::mutex> lock(g.xyz_lock_);
    g.ray_table_.reset(new float[rays.size()]);
    std::copy(rays.begin(), rays.end(), g.ray_table_.get());
    g.ray_table_capacity_ = rays.size();
    g.ray_table_length_ = static_cast<int>(rays.size());
    iface.xyz_.Renew(rays.size());
  }
  static void SetProcessingHandle(InterfaceGige& iface, void* handle) { iface.processing_.set_handle(handle); }
  static void* ProcessingHandle(InterfaceGige& iface) { return iface.processing_.handle(); }
  // The 3-D intrinsics: the record in use, the record as read from the camera and the model.
  static void SetTofIntrinsics(InterfaceGige& iface, const IntrinsicsArray& in_use, const IntrinsicsArray& raw,
                               int model) {
    GigeGeometry& g = iface.geometry_;
    std::lock_guard<std::mutex> lock(g.xyz_lock_);
    g.tof_intr_ = in_use;
    g.raw_tof_intr_ = raw;
    g.tof_parameters_.distortion_model = model;
  }

  // A copy; the tables as long as they were allocated.
  static Geometry Read(InterfaceGige& iface) {
    GigeGeometry& g = iface.geometry_;
    std::lock_guard<std::mutex> lock(g.xyz_lock_);
    Geometry out{g.depth_width_, g.depth_height_, g.rgb_width_, g.rgb_height_, g.tof_intr_, g.rgb_intr_,
                 g.raw_tof_intr_, g.new_tof_intr_, {}, {}, g.tof_parameters_, {}, {}, g.ray_table_length_,
                 iface.xyz_.capacity(), g.size_changed_, g.m_image_size};
    std::copy(g.tof_extr_, g.tof_extr_ + 12, out.tof_extr);
    std::copy(g.imu_extr_, g.imu_extr_ + 12, out.imu_extr);
    if (g.ray_table_) out.ray_table.assign(g.ray_table_.get(), g.ray_table_.get() + g.ray_table_capacity_);
    if (g.raw_ray_table_) {
      out.raw_ray_table.assign(g.raw_ray_table_.get(), g.raw_ray_table_.get() + g.raw_ray_table_capacity_);
    }
    out.tof_parameters.coefficients = nullptr;  // pointed into the part
    return out;
  }
};

}  // namespace SQAPI
