// Reaches into SQAPI::InterfaceGige for the white-box tests of the frame split: the split buffers,
// the frame record, the stream error states and the sizes the split reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "interface_gige.h"

namespace SQAPI {

// Lets the frame-split tests read, and in a few cases set, private state of an InterfaceGige: the
// depth, amplitude and RGB split buffers, the split and camera-reported sizes, the frame records
// and stream error states. Each accessor that touches a guarded field takes the lock the interface
// uses for it: image_3d_lock_ for 3-D buffers and sizes, image_2d_lock_ for the 2-D ones, and
// geometry_.xyz_lock_ for the sizes. Values come back as copies, so a test can inspect them after
// the lock is released while the interface keeps running.
class FrameSplitTestAccess {
 public:
  static std::vector<uint16_t> Depth(InterfaceGige& i, bool amp = false) {
    GigeFrames& f = i.frames_;
    std::lock_guard<std::mutex> lock(f.image_3d_lock_);
    const auto& buffer = amp ? f.amp_buffer_ : f.depth_buffer_;
    const size_t n = amp ? f.amp_buffer_pixels_ : f.depth_buffer_pixels_;
    // Copies n 16-bit pixels from the buffer's start; with no buffer allocated the result is an
    // empty vector rather than a read through null.
    return buffer ? std::vector<uint16_t>(buffer.get(), buffer.get() + n) : std::vector<uint16_t>();
  }
  static std::vector<uint8_t> Rgb(InterfaceGige& i) {
    GigeFrames& f = i.frames_;
    std::lock_guard<std::mutex> lock(f.image_2d_lock_);
    return f.rgb_buffer_ ? std::vector<uint8_t>(f.rgb_buffer_.get(), f.rgb_buffer_.get() + f.rgb_buffer_bytes_)
                         : std::vector<uint8_t>();
  }
  // The sizes of the split images: 3-D (three_d) or 2-D.
  static std::pair<int, int> Split(InterfaceGige& i, bool three_d) {
    GigeFrames& f = i.frames_;
    // Takes only the lock of the side being read, so a 2-D query does not wait on 3-D work.
    std::lock_guard<std::mutex> lock(three_d ? f.image_3d_lock_ : f.image_2d_lock_);
    return three_d ? std::make_pair(f.depth_split_width_, f.depth_split_height_)
                   : std::make_pair(f.rgb_split_width_, f.rgb_split_height_);
  }
  static int DataType2d(InterfaceGige& i) {
    std::lock_guard<std::mutex> lock(i.frames_.image_2d_lock_);
    return i.frames_.data_type_2d_;
  }
  static int ErrorCount(InterfaceGige& i) { return i.image_error_count_; }
  static FrameInfo Frame(InterfaceGige& i) { return i.frame_info_; }
  static FrameInfoExt Ids(InterfaceGige& i) { return i.frame_info_ext_; }
  static int StreamError(InterfaceGige& i, int kind) { return i.streaming_.stream_process_error(kind); }
  // Hands out the live frame state by reference, so the caller must take image_3d_lock_ or
  // image_2d_lock_ itself for guarded fields.
  static GigeFrames& Frames(InterfaceGige& i) { return i.frames_; }
  static std::shared_ptr<DeviceGige> Device(InterfaceGige& i) { return i.Device(); }

  // The camera-reported 3-D and 2-D sizes, and the processed 3-D size.
  static void SetSizes(InterfaceGige& i, int w3, int h3, int w2, int h2) {
    // All four sizes change under one hold of xyz_lock_, so a reader under that lock never sees
    // 3-D and 2-D sizes from different calls.
    std::lock_guard<std::mutex> lock(i.geometry_.xyz_lock_);
    i.geometry_.m_image_size.tof_width = w3;
    i.geometry_.m_image_size.tof_height = h3;
    i.geometry_.m_image_size.rgb_width = w2;
    i.geometry_.m_image_size.rgb_height = h2;
  }
  static std::pair<int, int> Tof(InterfaceGige& i) {
    std::lock_guard<std::mutex> lock(i.geometry_.xyz_lock_);
    return {i.geometry_.m_image_size.tof_width, i.geometry_.m_image_size.tof_height};
  }
  static std::pair<int, int> Processed(InterfaceGige& i) {
    std::lock_guard<std::mutex> lock(i.geometry_.xyz_lock_);
    return {i.geometry_.depth_width_, i.geometry_.depth_height_};
  }
  // Sets the flag under the same lock that guards the sizes.
  static void SetSizeChanged(InterfaceGige& i, bool on) {
    std::lock_guard<std::mutex> lock(i.geometry_.xyz_lock_);
    i.geometry_.size_changed_ = on;
  }
  static void SetChannels2d(InterfaceGige& i, int channels) {
    std::lock_guard<std::mutex> lock(i.frames_.image_2d_lock_);
    i.frames_.rgb_channels_ = channels;
  }
  static void SetOutput2dFormat(InterfaceGige& i, int format) { i.frames_.output_2d_format_ = format; }
};

}  // namespace SQAPI
