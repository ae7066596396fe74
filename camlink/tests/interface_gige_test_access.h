// Reaches into SQAPI::InterfaceGige for the white-box tests of the image geometry, the streaming and
// the processing chains: sets the host-processing mask, reads the geometry part's records and tables,
// puts a scripted fetch behind the sync-frame thread and sets the frame-available flag, places split
// images and reads the images handed out.
#pragma once

#include <algorithm>
#include <cstdint>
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

  // The processing chains: split images placed as the frame split leaves them, the camera-reported
  // and processed sizes, the raw ray table, the processing handle and the images handed out.
  struct Split {
    int width = 0, height = 0;  // 3-D, camera-reported
    std::vector<uint16_t> depth, amplitude;
    int rgb_width = 0, rgb_height = 0;
    std::vector<uint8_t> rgb;
  };
  struct Outputs {
    void *depth, *amplitude, *rgb;
  };
  static void PlaceSplit(InterfaceGige& iface, const Split& split) {
    {
      std::lock_guard<std::mutex> lock(iface.geometry_.xyz_lock_);
      iface.geometry_.m_image_size.tof_width = split.width;
      iface.geometry_.m_image_size.tof_height = split.height;
      iface.geometry_.m_image_size.rgb_width = split.rgb_width;
      iface.geometry_.m_image_size.rgb_height = split.rgb_height;
    }
    GigeFrames& f = iface.frames_;
    std::lock_guard<std::mutex> lock3d(f.image_3d_lock_);
    f.depth_buffer_.reset(new uint16_t[split.depth.size()]);
    std::copy(split.depth.begin(), split.depth.end(), f.depth_buffer_.get());
    f.amp_buffer_.reset(new uint16_t[split.depth.size()]);
    std::copy(split.amplitude.begin(), split.amplitude.end(), f.amp_buffer_.get());
    f.depth_buffer_pixels_ = split.depth.size();
    std::lock_guard<std::mutex> lock2d(f.image_2d_lock_);
    f.rgb_buffer_.reset(new uint8_t[split.rgb.size() + 1]);
    std::copy(split.rgb.begin(), split.rgb.end(), f.rgb_buffer_.get());
  }
  static void SetProcessedSizes(InterfaceGige& iface, int width, int height, int rgb_width, int rgb_rows) {
    std::lock_guard<std::mutex> lock(iface.geometry_.xyz_lock_);
    iface.geometry_.depth_width_ = width;
    iface.geometry_.depth_height_ = height;
    iface.geometry_.rgb_width_ = rgb_width;
    iface.geometry_.rgb_height_ = rgb_rows;
  }
  static void SetRawRays(InterfaceGige& iface, const std::vector<float>& rays) {
    std::lock_guard<std::mutex> lock(iface.geometry_.xyz_lock_);
    iface.geometry_.raw_ray_table_.reset(new float[rays.size()]);
    std::copy(rays.begin(), rays.end(), iface.geometry_.raw_ray_table_.get());
    iface.geometry_.raw_ray_table_capacity_ = rays.size();
  }
  // The error state of the depth (1), amplitude (2) or 2-D (4) stream, as the frame wait leaves it
  // while the device streams (set directly: the device object of these tests does not stream).
  static void SetStreamError(InterfaceGige& iface, int image_type, int state) {
    GigeStreaming& s = iface.streaming_;
    (image_type == 1 ? s.depth_error_ : image_type == 2 ? s.amp_error_ : s.rgb_error_) = state;
  }
  static Outputs Published(InterfaceGige& iface) {
    std::lock_guard<std::mutex> lock3d(iface.frames_.image_3d_lock_);
    std::lock_guard<std::mutex> lock2d(iface.frames_.image_2d_lock_);
    return {iface.frames_.depth_out_, iface.frames_.amp_out_, iface.frames_.rgb_out_};
  }
  static const uint16_t* DepthBuffer(InterfaceGige& iface) { return iface.frames_.depth_buffer_.get(); }
  static Outputs SplitBuffers(InterfaceGige& iface) {
    return {iface.frames_.depth_buffer_.get(), iface.frames_.amp_buffer_.get(), iface.frames_.rgb_buffer_.get()};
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
