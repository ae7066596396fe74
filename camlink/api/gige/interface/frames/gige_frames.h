// The frame side of the GigE interface: the split buffers, the images handed out, the algorithm
// result blocks and the state of the last fetch. The frame fetch and split fill it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "algor_blocks.h"

namespace SQAPI {

class GigeFrames {
 public:
  // The per-open reset: no fetched frame, no images, algorithm mode 0, obstacle IO result 1000.
  void Reset();

  int algor_mode() const { return m_algor_mode; }
  void set_algor_mode(int mode) { m_algor_mode = mode; }
  uint32_t avoid_io_result() const { return avoid_io_result_; }
  void set_avoid_io_result(uint32_t value) { avoid_io_result_ = value; }
  int output_2d_format() const { return output_2d_format_; }
  void set_output_2d_format(int format) { output_2d_format_ = format; }
  bool frame_fetched() const { return frame_fetched_; }
  void set_frame_fetched(bool fetched) { frame_fetched_ = fetched; }
  // The geometry refresh: under image_3d_lock_, new zeroed depth and amplitude buffers of pixels
  // entries when either is missing, pixels exceeds limit or the buffers are shorter. True when
  // renewed.
  bool RenewDepthBuffers(size_t pixels, size_t limit);
  size_t depth_buffer_pixels() {
    std::lock_guard<std::mutex> lock(image_3d_lock_);
    return depth_buffer_pixels_;
  }
  // The algorithm result blocks of the last split (empty until one came), copies under result_lock_.
  // What the frame record and id 6008 hand out: the raw block's bytes.data(), the avoidance block's
  // &record, the generic block's data (size bytes after the first int).
  std::shared_ptr<RawResultBlock> raw_result();
  std::shared_ptr<GenericData> generic_result();
  std::shared_ptr<AvoidanceBlock> avoid_result();

  // Publication of the split images, unprocessed: under image_3d_lock_ depth_out_ and amp_out_ point
  // at the depth and amplitude split buffers (null for a stream that is not ok); under
  // image_2d_lock_ rgb_out_ at the 2-D split buffer. Clear* empties one side.
  void PublishDepthAmp(bool depth_ok, bool amp_ok);
  void PublishRgb(bool rgb_ok);
  void ClearDepthAmp();
  void ClearRgb();

 private:
  // The frame fetch, the split (gige_frame_split.cpp), the pointer ids and the processing chains
  // (processing/gige_process_chain.cpp) of the interface work on the fields below under the locks
  // named there.
  friend class InterfaceGige;
  friend class InterfaceGigeTestAccess;
  friend class FrameSplitTestAccess;

  // Guard the exchange of the image pointers (not the pixels); the 3-D lock first when both are held,
  // and the interface's api_mutex_ (the frame record) before either when it is held too.
  std::mutex image_3d_lock_;
  std::mutex image_2d_lock_;
  int32_t element_size_2d_ = 0;
  int32_t depth_channels_ = 1;
  int32_t rgb_channels_ = 1;
  int32_t data_type_2d_ = 0;
  std::atomic<bool> frame_fetched_{false};
  std::atomic<int32_t> m_algor_mode{0};
  std::atomic<uint32_t> avoid_io_result_{1000};
  // 8 RGB; 4 hands the encoded 2-D frame over.
  std::atomic<int32_t> output_2d_format_{8};
  // Split buffers of depth, amplitude and 2-D, and the 2-D decode buffer.
  std::shared_ptr<uint16_t[]> depth_buffer_;
  std::shared_ptr<uint16_t[]> amp_buffer_;
  size_t depth_buffer_pixels_ = 0;  // entries of the depth buffer
  size_t amp_buffer_pixels_ = 0;    // entries of the amplitude buffer
  std::shared_ptr<uint8_t[]> rgb_buffer_;
  std::shared_ptr<uint8_t[]> decode_buffer_;
  // Size of the split depth and amplitude images (under image_3d_lock_) and of the 2-D image with
  // its byte count (under image_2d_lock_), as the last split found them.
  int32_t depth_split_width_ = 0;
  int32_t depth_split_height_ = 0;
  int32_t rgb_split_width_ = 0;
  int32_t rgb_split_height_ = 0;
  size_t rgb_buffer_bytes_ = 0;  // bytes of the 2-D buffer and of the decode buffer
  // Size of the images handed out: depth and amplitude under image_3d_lock_, 2-D under image_2d_lock_.
  int32_t depth_out_width_ = 0;
  int32_t depth_out_height_ = 0;
  int32_t rgb_out_width_ = 0;
  int32_t rgb_out_height_ = 0;
  // The images handed out, under the image locks.
  void* depth_out_ = nullptr;
  void* amp_out_ = nullptr;
  void* rgb_out_ = nullptr;
  // Algorithm result blocks, replaced by the split; result_lock_ guards the three pointers.
  std::mutex result_lock_;
  std::shared_ptr<RawResultBlock> raw_block_;
  std::shared_ptr<GenericData> generic_block_;
  std::shared_ptr<AvoidanceBlock> avoid_block_;
};

}  // namespace SQAPI
