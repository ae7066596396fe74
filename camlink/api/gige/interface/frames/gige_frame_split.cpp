// The frame split of the GigE interface in its plain form: Mono12 and Mono8 depth and amplitude
// into the split buffers, the raw bytes of the 2-D frame, the JPEG frame passed through (handed
// over by the frame record), and the algorithm mode refreshed.
#include <algorithm>
#include <cstring>
#include <string>

#include "frames/frame_cache.h"
#include "interface_gige.h"
#include "qz_camera_features.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono12 = 0x01100005;
constexpr uint32_t kStatusResend = 0x0100;
constexpr int kJpegEncodeType = 4;
constexpr int kOutputFormatJpeg = 4;

// Bytes per pixel of a split depth or amplitude format; 0 for a format the split does not take.
uint32_t BytesPerPixel(uint32_t pixel_format) {
  if (pixel_format == kMono12) return 2;
  if (pixel_format == kMono8) return 1;
  return 0;
}

// Bits per sample of a GigE Vision pixel format.
uint32_t BitsPerSample(uint32_t pixel_format) { return (pixel_format >> 16) & 0xFF; }

}  // namespace

bool InterfaceGige::partitionData() {
  const bool depth = partitionDepth();
  const bool amp = partitionAmp();
  const bool rgb = partitionRgb();
  const bool algor = partitionAlgor();
  return depth || amp || rgb || algor;
}

bool InterfaceGige::partitionDepth() {
  const std::shared_ptr<DeviceGige> device = Device();
  return device && SplitDepthAmp(*device, IMAGE_TYPE_DEPTH);
}

bool InterfaceGige::partitionAmp() {
  const std::shared_ptr<DeviceGige> device = Device();
  return device && SplitDepthAmp(*device, IMAGE_TYPE_AMP);
}

bool InterfaceGige::SplitDepthAmp(DeviceGige& device, _ImageType type) {
  const bool depth = type == IMAGE_TYPE_DEPTH;
  if (CachedValue(device, depth ? QZ_BOOL_ENABLE_3D_DEPTH_STREAM : QZ_BOOL_ENABLE_3D_AMP_STREAM) == 0) return false;
  Data d;
  if (!device.get_img_data_ex(type, d)) {
    streaming_.set_stream_process_error(type, QZ_E_FRAME_LOSS);
    return false;
  }
  const ImageSizeRecord sizes = geometry_.image_size();
  const bool announced = device.get_version_flags()->support_preget_imagesize && sizes.tof_width > 0 &&
                         sizes.tof_height > 0;
  const uint32_t bpp = BytesPerPixel(d.pixel_format);
  const uint64_t pixels = static_cast<uint64_t>(d.width) * d.height;
  const bool size_ok = !announced || (static_cast<int>(d.width) == sizes.tof_width &&
                                      static_cast<int>(d.height) == sizes.tof_height);
  const bool ok = size_ok && bpp != 0 && pixels != 0 && d.buffer && d.buf_size >= pixels * bpp;
  static RepeatLogSite sites[2];
  if (!RepeatLogCheck(QZ_LOG_PLACE, sites[depth ? 0 : 1], ok, [&] {
        return device_name_ + (depth ? " partition depth failed" : " partition amp failed") + ", width:" +
               std::to_string(d.width) + " height:" + std::to_string(d.height) + " pixel_format:" +
               std::to_string(d.pixel_format) + " size:" + std::to_string(d.buf_size);
      })) {
    ++image_error_count_;
    streaming_.set_stream_process_error(type, QZ_E_IMAGE_PARTITION_ERROR);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(frames_.image_3d_lock_);
    GigeFrames& f = frames_;
    if (!f.depth_buffer_ || !f.amp_buffer_ || pixels > f.depth_buffer_pixels_) {
      f.depth_buffer_.reset(new uint16_t[pixels]());
      f.amp_buffer_.reset(new uint16_t[pixels]());
      f.depth_buffer_pixels_ = pixels;
      f.depth_out_ = f.amp_out_ = nullptr;
    }
    uint16_t* out = depth ? f.depth_buffer_.get() : f.amp_buffer_.get();
    if (bpp == 2) {
      std::memcpy(out, d.buffer.get(), pixels * 2);
    } else {
      std::copy(d.buffer.get(), d.buffer.get() + pixels, out);
    }
    f.depth_split_width_ = static_cast<int32_t>(d.width);
    f.depth_split_height_ = static_cast<int32_t>(d.height);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(api_mutex_);
    FrameDataInfo& record = depth ? frame_info_.depth_data : frame_info_.amp_data;
    record.sensor_timestamp = d.sensor_time;
    record.receive_timestamp = d.recv_time;
    if (depth) {
      frame_info_ext_.depth_frame_id = d.frameid;
      frame_info_.frame_state = (d.status != 0 && d.status != kStatusResend) ? -30
                                : d.interference != 0                       ? QZ_E_FRAME_MULTI_MACHINE
                                                                            : QZ_SUCCESS;
    } else {
      frame_info_ext_.amp_frame_id = d.frameid;
    }
  }
  streaming_.set_stream_process_error(type, QZ_SUCCESS);
  return true;
}

bool InterfaceGige::partitionRgb() {
  const std::shared_ptr<DeviceGige> device = Device();
  if (!device || CachedValue(*device, QZ_BOOL_ENABLE_2D_STREAM) == 0) return false;
  const bool jpeg = device->device_info().rgb_enc_type == kJpegEncodeType;
  // The encoded frame is taken by the frame record (id 6009) as it came.
  if (jpeg && frames_.output_2d_format() == kOutputFormatJpeg) return true;
  H264Data* frame = nullptr;
  const bool taken = device->get_rgb_data(&frame, false) && frame != nullptr && frame->data;
  // Decoding a JPEG frame into an image comes with the full split.
  const uint64_t pixels = taken ? static_cast<uint64_t>(std::max(frame->width, 0)) * std::max(frame->height, 0) : 0;
  const bool ok = taken && !jpeg && pixels != 0 && frame->data_len >= pixels;
  static RepeatLogSite site;
  if (!RepeatLogCheck(QZ_LOG_PLACE, site, ok, [&] { return device_name_ + " partition rgb failed"; })) {
    streaming_.set_stream_process_error(IMAGE_TYPE_RGB, QZ_E_IMAGE_PARTITION_ERROR);
    return false;
  }
  const bool wide = BitsPerSample(frame->pixel_format) == 16;
  {
    std::lock_guard<std::mutex> lock(frames_.image_2d_lock_);
    GigeFrames& f = frames_;
    if (!f.rgb_buffer_ || frame->data_len > f.rgb_buffer_bytes_) {
      f.rgb_buffer_.reset(new uint8_t[frame->data_len]());
      f.rgb_buffer_bytes_ = frame->data_len;
      f.rgb_out_ = nullptr;
    }
    std::memcpy(f.rgb_buffer_.get(), frame->data.get(), frame->data_len);
    f.rgb_split_width_ = frame->width;
    f.rgb_split_height_ = frame->height;
    f.data_type_2d_ = wide ? 2 : 0;
    f.rgb_channels_ = std::max<int32_t>(1, static_cast<int32_t>(frame->data_len / (pixels * (wide ? 2 : 1))));
  }
  {
    std::lock_guard<std::recursive_mutex> lock(api_mutex_);
    frame_info_.rgb_data.sensor_timestamp = frame->sensor_time;
    frame_info_.rgb_data.receive_timestamp = frame->recv_time;
    frame_info_ext_.rgb_frame_id = frame->frameid;
  }
  streaming_.set_stream_process_error(IMAGE_TYPE_RGB, QZ_SUCCESS);
  return true;
}

bool InterfaceGige::partitionAlgor() {
  const std::shared_ptr<DeviceGige> device = Device();
  if (!device) return false;
  frames_.set_algor_mode(static_cast<int>(CachedValue(*device, QZ_INT_ALGORITHM_MODE)));
  // The result blocks come with the full split.
  return false;
}

}  // namespace SQAPI
