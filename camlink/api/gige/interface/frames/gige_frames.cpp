/*
 * Holds the buffers the frame split fills and the views handed out from them. The split writes
 * buffers and split sizes under image_3d_lock_ or image_2d_lock_; the Publish calls then point the
 * out pointers at the buffers and copy the split sizes, and the Clear calls withdraw them.
 * RenewDepthBuffers resizes both 3-D buffers and voids the split size. Algorithm results are
 * shared pointers under result_lock_, so a getter's caller keeps its block after a newer one
 * replaces it.
 */
#include "gige_frames.h"

namespace SQAPI {

void GigeFrames::Reset() {
  {
    // The 3-D lock is taken before the 2-D lock. Code that takes both should take them in this
    // order.
    std::lock_guard<std::mutex> lock3d(image_3d_lock_);
    std::lock_guard<std::mutex> lock2d(image_2d_lock_);
    element_size_2d_ = 0;
    depth_channels_ = 1;
    rgb_channels_ = 1;
    data_type_2d_ = 0;
    depth_buffer_.reset();
    amp_buffer_.reset();
    depth_buffer_pixels_ = 0;
    amp_buffer_pixels_ = 0;
    rgb_buffer_.reset();
    decode_buffer_.reset();
    depth_split_width_ = depth_split_height_ = 0;
    rgb_split_width_ = rgb_split_height_ = 0;
    rgb_buffer_bytes_ = 0;
    depth_out_ = amp_out_ = rgb_out_ = nullptr;
    depth_out_width_ = depth_out_height_ = rgb_out_width_ = rgb_out_height_ = 0;
  }
  {
    std::lock_guard<std::mutex> lock(result_lock_);
    raw_block_.reset();
    generic_block_.reset();
    avoid_block_.reset();
  }
  // These three are reset outside every lock.
  frame_fetched_ = false;
  m_algor_mode = 0;
  avoid_io_result_ = 1000;
}

bool GigeFrames::RenewDepthBuffers(size_t pixels, size_t limit) {
  std::lock_guard<std::mutex> lock(image_3d_lock_);
  // Nothing is renewed when both buffers exist and hold pixels within limit. A pixels value above
  // limit renews them even if they are already large enough. True tells the caller the buffers
  // were replaced.
  if (depth_buffer_ && amp_buffer_ && pixels <= limit && pixels <= depth_buffer_pixels_ && pixels <= amp_buffer_pixels_) {
    return false;
  }
  depth_buffer_.reset(new uint16_t[pixels]());
  amp_buffer_.reset(new uint16_t[pixels]());
  depth_buffer_pixels_ = amp_buffer_pixels_ = pixels;
  // The images handed out pointed into the old buffers, and the split size no longer holds.
  depth_out_ = amp_out_ = nullptr;
  depth_split_width_ = depth_split_height_ = 0;
  return true;
}

void GigeFrames::PublishDepthAmp(bool depth_ok, bool amp_ok) {
  std::lock_guard<std::mutex> lock(image_3d_lock_);
  // A split width of 0, left by Reset or RenewDepthBuffers, withholds both images even when their
  // split succeeded.
  depth_out_ = depth_ok && depth_split_width_ > 0 ? depth_buffer_.get() : nullptr;
  amp_out_ = amp_ok && depth_split_width_ > 0 ? amp_buffer_.get() : nullptr;
  depth_out_width_ = depth_split_width_;
  depth_out_height_ = depth_split_height_;
}

void GigeFrames::PublishRgb(bool rgb_ok) {
  std::lock_guard<std::mutex> lock(image_2d_lock_);
  rgb_out_ = rgb_ok && rgb_split_width_ > 0 ? rgb_buffer_.get() : nullptr;
  rgb_out_width_ = rgb_split_width_;
  rgb_out_height_ = rgb_split_height_;
}

void GigeFrames::ClearDepthAmp() {
  std::lock_guard<std::mutex> lock(image_3d_lock_);
  depth_out_ = amp_out_ = nullptr;
}

void GigeFrames::ClearRgb() {
  std::lock_guard<std::mutex> lock(image_2d_lock_);
  rgb_out_ = nullptr;
}

std::shared_ptr<RawResultBlock> GigeFrames::raw_result() {
  std::lock_guard<std::mutex> lock(result_lock_);
  return raw_block_;
}

std::shared_ptr<GenericData> GigeFrames::generic_result() {
  std::lock_guard<std::mutex> lock(result_lock_);
  return generic_block_;
}

std::shared_ptr<AvoidanceBlock> GigeFrames::avoid_result() {
  std::lock_guard<std::mutex> lock(result_lock_);
  return avoid_block_;
}

}  // namespace SQAPI
