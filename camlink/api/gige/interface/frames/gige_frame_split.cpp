// The frame split of InterfaceGige: the newest frame of each enabled stream is taken from the device
// object, unpacked into the frames part's buffers, and its time stamps and frame id go to the frame
// record. Runs on whichever thread fetches frames (the sync-frame thread, a frame-fetch call, the
// first frame of Start).
//
// Every size a frame announces is checked against the bytes it carries before anything is read or
// allocated: a short 3-D or 2-D frame, and an algorithm payload whose counts do not fit it, are size
// errors (partition error count + 1). A refused frame leaves buffers, sizes and blocks as they were.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "interface_gige.h"
#include "pixel_unpack.h"
#include "qz_log.h"
#include "repeat_log.h"

namespace SQAPI {
namespace {

// Frame state given to a depth frame that split correctly but whose leader status is neither zero
// nor the resend status. It ranks below a split refusal and above the interference flag.
constexpr int kFrameStateLeaderStatus = -30;  // the camera set a status in the depth frame's leader
constexpr uint32_t kStatusResend = 0x0100;     // a resent packet's status: no fault of the frame
constexpr int kEncodeJpeg = 4;                // 1053, the camera's 2-D encode type
constexpr int kOutputCoded = 4;               // 1048, the 2-D output format that keeps the camera's code
constexpr int kDataType16Bit = 2;

constexpr uint16_t kPayloadRawResultA = 0x8003;
constexpr uint16_t kPayloadRawResultB = 0x8004;
constexpr uint16_t kPayloadNoResult = 0x8002;
constexpr uint16_t kPayloadAvoidance = 0x8005;

// Only these four payload types are decoded in partitionRgb2. Any other payload passes the size
// check there and returns true without touching the buffers or the split size.
bool IsJpegPayload(uint16_t p) { return p == 6 || p == 7 || p == 0x4006 || p == 0x4007; }

// The pieces of a counting-style line: the function's name, a blank, the device id text, the message.
std::string Refusal(const char* function, const std::string& device, const std::string& message) {
  // The message is joined straight onto the device text with no separator. Messages that begin
  // with a blank read apart from the device id, and those that do not run on from it.
  return std::string(function) + " " + device + message;
}

// Process-wide counters of the refusals of this file, one per message and place.
struct SplitSites {
  // Each refusal path hands its own site to RepeatLogCheck, so occurrences of one message are
  // counted apart from every other message's.
  RepeatLogSite depth_size, amp_size, depth_length, amp_length;
  RepeatLogSite rgb_record, rgb_length, jpeg_size, jpeg_decode;
  RepeatLogSite algor_args, algor_length, algor_raw_mode, algor_avoid_mode, algor_avoid_short, algor_app;
  // Atomic because several threads can split frames at once. A log line is written on the second,
  // fourth and later even occurrences.
  std::atomic<int> depth_format{0}, amp_format{0};  // the every-second-occurrence rule
};
// Namespace-scope and shared by every InterfaceGige in the process, so the refusals of several
// devices add to the same counters.
SplitSites g_sites;

}  // namespace

// The result is true when at least one of the four returns true. A disabled stream returns true,
// so with depth and amp disabled a failed 2-D split still yields true. False comes only when every
// call refuses, loses its frame or cannot reach the device.
bool InterfaceGige::partitionData() {
  // All four always run: each one's frame must be taken, whatever the others answer.
  const bool depth = partitionDepth();
  const bool amp = partitionAmp();
  const bool rgb = partitionRgb();
  const bool algor = partitionAlgor();
  return depth || amp || rgb || algor;
}

bool InterfaceGige::partitionDepth() { return PartitionTof(false); }
bool InterfaceGige::partitionAmp() { return PartitionTof(true); }

// Shared by depth and amp. It reads the enable flag, fetches the newest frame, unpacks it, then
// writes time stamps and frame id under api_mutex_ whether or not the unpack succeeded, and
// finally sets the stream error. A missing device or unreadable flag returns false, unlike a
// disabled stream, which returns true.
bool InterfaceGige::PartitionTof(bool amp) {
  const std::shared_ptr<DeviceGige> device = Device();
  unsigned int enabled = 0;
  const int feature = amp ? QZ_BOOL_ENABLE_3D_AMP_STREAM : QZ_BOOL_ENABLE_3D_DEPTH_STREAM;
  if (!device || !device->get_one_param(feature, enabled, true)) return false;
  // A disabled stream is not fetched, and its record and stream error stay as they were.
  if (enabled == 0) return true;
  const int kind = amp ? IMAGE_TYPE_AMP : IMAGE_TYPE_DEPTH;
  Data frame;
  if (!device->get_img_data_ex(kind, frame)) {
    // Only the depth path marks frame_state on a lost frame. A lost amp frame changes the stream
    // error alone, and neither path updates time stamps.
    streaming_.set_stream_process_error(kind, QZ_E_FRAME_LOSS);
    if (!amp) {
      std::lock_guard<std::recursive_mutex> record_lock(api_mutex_);
      frame_info_.frame_state = QZ_E_FRAME_LOSS;
    }
    return false;
  }
  // Sizes above INT_MAX become -1 so that UnpackTof's w <= 0 check refuses them. For example,
  // 0x80000000 would otherwise turn negative in the cast.
  const int width = frame.width > INT_MAX ? -1 : static_cast<int>(frame.width);
  const int height = frame.height > INT_MAX ? -1 : static_cast<int>(frame.height);
  const bool ok = amp ? partitionAmp2(frame.buffer.get(), width, height, frame.pixel_format, frame.payload_type,
                                      frame.buf_size)
                      : partitionDepth2(frame.buffer.get(), width, height, frame.pixel_format, frame.payload_type,
                                        frame.buf_size);
  {
    // Time stamps and id follow the newest fetched frame even when its split was refused.
    std::lock_guard<std::recursive_mutex> record_lock(api_mutex_);
    FrameDataInfo& record = amp ? frame_info_.amp_data : frame_info_.depth_data;
    record.sensor_timestamp = frame.sensor_time;
    record.receive_timestamp = frame.recv_time;
    if (amp) {
      frame_info_ext_.amp_frame_id = frame.frameid;
    } else {
      frame_info_ext_.depth_frame_id = frame.frameid;
      // A depth frame the split refused says so: its image is not handed out.
      const bool leader_status = frame.status != 0 && frame.status != kStatusResend;
      // Precedence runs partition error, then leader status, then interference. For example, ok,
      // status 0x0100 and interference 1 give QZ_E_FRAME_MULTI_MACHINE, because the resend status
      // is not counted as a leader status.
      frame_info_.frame_state = !ok                       ? QZ_E_IMAGE_PARTITION_ERROR
                                : leader_status           ? kFrameStateLeaderStatus
                                : frame.interference != 0 ? QZ_E_FRAME_MULTI_MACHINE
                                                          : QZ_SUCCESS;
    }
  }
  QZLOG(DEBUG) << (amp ? "ampdata.frame_id:" : "depthdata.frame_id:") << frame.frameid << " " << frame.sensor_time
               << " " << frame.recv_time;
  // The stream error mirrors the unpack result, so a refused split shows as
  // QZ_E_IMAGE_PARTITION_ERROR even when the fetch succeeded.
  streaming_.set_stream_process_error(kind, ok ? QZ_SUCCESS : QZ_E_IMAGE_PARTITION_ERROR);
  return ok;
}

bool InterfaceGige::partitionDepth2(unsigned char* data, int width, int height, unsigned int pixel_format,
                                    unsigned short /*payload_type*/, size_t byte_count) {
  return UnpackTof(false, data, width, height, pixel_format, byte_count);
}

bool InterfaceGige::partitionAmp2(unsigned char* data, int width, int height, unsigned int pixel_format,
                                  unsigned short /*payload_type*/, size_t byte_count) {
  return UnpackTof(true, data, width, height, pixel_format, byte_count);
}

// The steps are: check the arguments; hold image_3d_lock_ for the whole unpack; read the expected
// size; refuse a mismatch when the device announces sizes in advance; find the bytes the pixel
// format needs; check the length; size the buffer; unpack. Depth and amp share the one split size
// pair.
bool InterfaceGige::UnpackTof(bool amp, const unsigned char* data, int w, int h, unsigned int pixel_format,
                              size_t byte_count) {
  // Null data, or a size of zero or less (including the -1 from an overflowing width), is refused
  // without counting an image error or logging.
  if (data == nullptr || w <= 0 || h <= 0) return false;
  const char* function = amp ? "partitionAmp2" : "partitionDepth2";
  const std::shared_ptr<DeviceGige> device = Device();
  // Without a device, sizes are taken to be learned from the frames themselves.
  const bool in_advance = device && device->get_version_flags()->support_preget_imagesize;
  // The product is formed in size_t, not int, so large announced sizes do not wrap before the
  // length check.
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);

  // image_3d_lock_ is held while xyz_lock_ is taken briefly. Code that takes both in the other
  // order could deadlock against this path.
  std::lock_guard<std::mutex> lock(frames_.image_3d_lock_);
  int expected_w = 0, expected_h = 0;
  {
    std::lock_guard<std::mutex> sizes(geometry_.xyz_lock_);
    expected_w = geometry_.m_image_size.tof_width;
    expected_h = geometry_.m_image_size.tof_height;
  }
  if (in_advance) {
    const auto message = [&] {
      return Refusal(function, device_name_,
                     std::string(amp ? "[100] real image size [" : " real image size [") + std::to_string(w) + "," +
                         std::to_string(h) + "] not match expected size [" + std::to_string(expected_w) + " ," +
                         std::to_string(expected_h) + "]. drop it...");
    };
    const bool match = w == expected_w && h == expected_h;
    // The error count rises on each mismatch, even when the repeat log writes no line for it.
    if (!match) ++image_error_count_;
    // A false result refuses the frame before its length is looked at. The message lambda only
    // builds text if it is called.
    if (!RepeatLogCheck(QZ_LOG_PLACE, amp ? g_sites.amp_size : g_sites.depth_size, match, message)) return false;
  }

  // A need of 0 is taken to mean a pixel format the unpacker does not handle.
  const size_t need = UnpackedInputBytes(pixel_format, pixels);
  if (need == 0) {
    ++image_error_count_;
    std::atomic<int>& occurrences = amp ? g_sites.amp_format : g_sites.depth_format;
    if (++occurrences % 2 == 0) {
      QZLOG(ERROR) << device_name_ << " not support this pixel_format:" << pixel_format
                   << (amp ? " when partitionAmp" : " when partitionDepth");
    }
    return false;
  }
  const auto short_frame = [&] {
    return Refusal(function, device_name_,
                   " data length not correct " + std::to_string(byte_count) + " need " + std::to_string(need));
  };
  // Trailing bytes beyond need are accepted. Only a shortfall is refused.
  const bool long_enough = byte_count >= need;
  if (!long_enough) ++image_error_count_;
  if (!RepeatLogCheck(QZ_LOG_PLACE, amp ? g_sites.amp_length : g_sites.depth_length, long_enough, short_frame)) {
    return false;
  }

  std::shared_ptr<uint16_t[]>& buffer = amp ? frames_.amp_buffer_ : frames_.depth_buffer_;
  size_t& buffer_pixels = amp ? frames_.amp_buffer_pixels_ : frames_.depth_buffer_pixels_;
  // Without sizes in advance, the frame's own size becomes the geometry on the first frame or on
  // any change. After a depth frame has rewritten the geometry, the next amp frame matches it and
  // takes the second branch, which renews the amp buffer only if it is too small.
  if (!in_advance && (!buffer || w != expected_w || h != expected_h)) {
    QZLOG(WARNING) << device_name_ << (amp ? " init amp, device_tof_width: " : " init device_tof_width: ")
                   << expected_w << " device_tof_height:" << expected_h << " get depthdata width:" << w
                   << " height:" << h;
    {
      std::lock_guard<std::mutex> sizes(geometry_.xyz_lock_);
      geometry_.m_image_size.tof_width = w;
      geometry_.m_image_size.tof_height = h;
      geometry_.depth_width_ = w;
      geometry_.depth_height_ = h;
    }
    // The trailing () zero-fills the new buffer, and the handed-out view is cleared because it
    // pointed into the freed one.
    buffer.reset(new uint16_t[pixels]());
    buffer_pixels = pixels;
    (amp ? frames_.amp_out_ : frames_.depth_out_) = nullptr;  // it pointed into the old buffer
  } else if (!buffer || buffer_pixels < pixels) {
    // Sizes in advance: the geometry refresh sized the buffers; one that is missing or short for the
    // announced image is made to fit rather than overrun.
    buffer.reset(new uint16_t[pixels]());
    buffer_pixels = pixels;
    (amp ? frames_.amp_out_ : frames_.depth_out_) = nullptr;
  }
  // The split size is written only after a successful unpack, so PublishDepthAmp never sees the
  // size of a refused frame.
  if (!UnpackPixels(data, byte_count, pixel_format, buffer.get(), pixels)) return false;
  // Depth and amp both write this one pair, and PublishDepthAmp uses it for both images.
  frames_.depth_split_width_ = w;
  frames_.depth_split_height_ = h;
  return true;
}

// A disabled stream, or JPEG coding with coded output, returns true without fetching. Otherwise a
// JPEG frame goes to partitionRgb2 and an uncompressed one is copied here.
bool InterfaceGige::partitionRgb() {
  const std::shared_ptr<DeviceGige> device = Device();
  unsigned int enabled = 0;
  if (!device || !device->get_one_param(QZ_BOOL_ENABLE_2D_STREAM, enabled, true)) return false;
  if (enabled == 0) return true;
  const bool jpeg = device->device_info().rgb_enc_type == kEncodeJpeg;
  // The coded picture is handed out as it came, by the frame record.
  if (jpeg && frames_.output_2d_format() == kOutputCoded) return true;
  H264Data* rgb = nullptr;
  if (!device->get_rgb_data(&rgb, false)) {
    streaming_.set_stream_process_error(IMAGE_TYPE_RGB, QZ_E_FRAME_LOSS);
    return false;
  }
  // A successful fetch that yields no record is refused without setting a stream error or counting
  // an image error.
  if (!RepeatLogCheck(QZ_LOG_PLACE, g_sites.rgb_record, rgb != nullptr,
                      [&] { return Refusal("partitionRgb", device_name_, "partion rgb error"); })) {
    return false;
  }
  QZLOG(DEBUG) << "rgbdata.frame_id:" << rgb->frameid << " " << rgb->sensor_time << " " << rgb->recv_time;
  // Time stamps and id are recorded whatever the decode returns, and the stream error follows the
  // decode result.
  if (jpeg) {
    const bool ok = partitionRgb2(rgb->data.get(), rgb->width, rgb->height, rgb->data_len, rgb->payload_type);
    {
      std::lock_guard<std::recursive_mutex> record_lock(api_mutex_);
      frame_info_.rgb_data.sensor_timestamp = rgb->sensor_time;
      frame_info_.rgb_data.receive_timestamp = rgb->recv_time;
      frame_info_ext_.rgb_frame_id = rgb->frameid;
    }
    streaming_.set_stream_process_error(IMAGE_TYPE_RGB, ok ? QZ_SUCCESS : QZ_E_IMAGE_PARTITION_ERROR);
    return ok;
  }

  // Uncompressed 2-D frame: it must hold the image that is handed on, W2 x H2 x ch elements.
  int width_2d = 0, height_2d = 0;
  {
    std::lock_guard<std::mutex> sizes(geometry_.xyz_lock_);
    width_2d = geometry_.m_image_size.rgb_width;
    height_2d = geometry_.m_image_size.rgb_height;
  }
  std::lock_guard<std::mutex> lock(frames_.image_2d_lock_);
  frames_.data_type_2d_ = rgb->pixel_format == kPixelMono16 ? kDataType16Bit : 0;
  // For example, 1920 x 1080 with 3 channels at 8 bits needs 6220800 bytes. Negative sizes are
  // clamped to 0 and channels to at least 1. With a 0 x 0 geometry, need is 0 and any non-empty
  // frame passes.
  const size_t need = static_cast<size_t>(std::max(width_2d, 0)) * static_cast<size_t>(std::max(height_2d, 0)) *
                      static_cast<size_t>(std::max(frames_.rgb_channels_, 1)) *
                      (frames_.data_type_2d_ == kDataType16Bit ? 2 : 1);
  // Missing data counts as zero bytes, which the count > 0 rule refuses.
  const size_t count = rgb->data ? rgb->data_len : 0;
  const bool long_enough = count >= need && count > 0;
  if (!long_enough) ++image_error_count_;
  if (!RepeatLogCheck(QZ_LOG_PLACE, g_sites.rgb_length, long_enough, [&] {
        return Refusal("partitionRgb", device_name_, " data length not correct " + std::to_string(count));
      })) {
    return false;
  }
  // The buffer is renewed only when the byte count changes. It holds exactly the frame's bytes,
  // including any beyond need, and the memcpy fills it fully even though it is not zeroed.
  if (frames_.rgb_buffer_bytes_ != count || !frames_.rgb_buffer_) {
    frames_.rgb_buffer_bytes_ = count;
    frames_.rgb_buffer_.reset(new uint8_t[count]);
  }
  std::memcpy(frames_.rgb_buffer_.get(), rgb->data.get(), count);
  // With no geometry known, the frame's own width and height become the split size.
  const bool sized = width_2d > 0 && height_2d > 0;
  frames_.rgb_split_width_ = sized ? width_2d : rgb->width;
  frames_.rgb_split_height_ = sized ? height_2d : rgb->height;
  streaming_.set_stream_process_error(IMAGE_TYPE_RGB, QZ_SUCCESS);
  return true;
}

// Sizes the buffers for the decoded image, refuses a coded frame that is not smaller than that
// image, decodes into decode_buffer_, turns it for rotations 1 and 3, and copies the result into
// rgb_buffer_. xyz_lock_ is released before image_2d_lock_ is taken.
bool InterfaceGige::partitionRgb2(unsigned char* data, int width, int height, unsigned int byte_count,
                                  unsigned short payload_type) {
  if (data == nullptr || width <= 0 || height <= 0 || byte_count == 0) return false;
  const std::shared_ptr<DeviceGige> device = Device();
  const int rotation = device ? device->device_info().rgb_rotation : 0;
  int width_2d = 0, height_2d = 0;
  bool size_changed = false;
  {
    std::lock_guard<std::mutex> sizes(geometry_.xyz_lock_);
    width_2d = std::max(geometry_.m_image_size.rgb_width, 0);
    height_2d = std::max(geometry_.m_image_size.rgb_height, 0);
    size_changed = geometry_.size_changed_;
  }
  std::lock_guard<std::mutex> lock(frames_.image_2d_lock_);
  const int channels = std::max(frames_.rgb_channels_, 1);
  // This is an element count. For example, 1280 x 720 x 3 gives 2764800, and a 16-bit type doubles
  // the byte length below.
  const size_t decoded = static_cast<size_t>(width_2d) * static_cast<size_t>(height_2d) * static_cast<size_t>(channels);
  // While the geometry refresh's flag is set the buffers are renewed for every frame; they are also
  // renewed when they cannot hold the image the decoder writes.
  if (size_changed || frames_.rgb_buffer_bytes_ < decoded || !frames_.decode_buffer_ || !frames_.rgb_buffer_) {
    const size_t length = decoded * (frames_.data_type_2d_ == kDataType16Bit ? 2 : 1);
    frames_.rgb_buffer_bytes_ = length;
    // The size of at least 1 keeps the allocation non-empty for a 0 x 0 geometry. With length 0,
    // the size check that follows refuses every frame.
    frames_.decode_buffer_.reset(new uint8_t[std::max<size_t>(length, 1)]);
    frames_.rgb_buffer_.reset(new uint8_t[std::max<size_t>(length, 1)]);
  }
  const size_t length = frames_.rgb_buffer_bytes_;
  // A JPEG must be strictly smaller than the image it decodes to.
  if (byte_count > length) ++image_error_count_;
  // A refused frame leaves both buffers and the split size as they were.
  if (!RepeatLogCheck(QZ_LOG_PLACE, g_sites.jpeg_size, byte_count < length, [&] {
        return Refusal("partitionRgb2", device_name_, " rgb size abnormal, rgbsize:" + std::to_string(byte_count));
      })) {
    return false;
  }
  if (!IsJpegPayload(payload_type)) return true;

  // For rotations 1 and 3 the decode target takes the geometry's two dimensions swapped, and the
  // split size is read back from the target after turning.
  const bool turned = rotation == 1 || rotation == 3;
  QzMat target{turned ? width_2d : height_2d, turned ? height_2d : width_2d, 0, channels,
               frames_.decode_buffer_.get(), 0};
  const bool decoded_ok = GigeProcessing::DecodeJpeg(data, static_cast<int>(byte_count), &target) == 0;
  if (!decoded_ok) ++image_error_count_;
  if (!RepeatLogCheck(QZ_LOG_PLACE, g_sites.jpeg_decode, decoded_ok,
                      [&] { return Refusal("partitionRgb2", device_name_, " JpegToRgb error"); })) {
    return false;
  }
  if (turned) GigeProcessing::RotateImage(&target, rotation == 1);
  // The whole buffer length is copied, whatever part of it the decoder wrote.
  std::memcpy(frames_.rgb_buffer_.get(), frames_.decode_buffer_.get(), length);
  frames_.rgb_split_width_ = target.cols;
  frames_.rgb_split_height_ = target.rows;
  return true;
}

// The mode is stored before the zero check, so frames_.algor_mode() follows the device even when
// no result is fetched. A failed fetch returns false with no stream error and no log.
bool InterfaceGige::partitionAlgor() {
  const std::shared_ptr<DeviceGige> device = Device();
  unsigned int mode = 0;
  if (!device || !device->get_one_param(QZ_INT_ALGORITHM_MODE, mode, true)) return false;
  frames_.set_algor_mode(static_cast<int>(mode));
  if (mode == 0) return true;
  Data frame;
  if (!device->get_img_data_ex(IMAGE_TYPE_ALGOR, frame)) return false;
  // Algorithm payloads come with the byte count as width and 1 as height.
  const int width = frame.width > INT_MAX ? -1 : static_cast<int>(frame.width);
  const int height = frame.height > INT_MAX ? -1 : static_cast<int>(frame.height);
  const bool ok = partitionAlgor2(frame.buffer.get(), width, height, frame.pixel_format, frame.payload_type,
                                  frame.buf_size);
  {
    std::lock_guard<std::recursive_mutex> record_lock(api_mutex_);
    frame_info_.app_data.sensor_timestamp = frame.sensor_time;
    frame_info_.app_data.receive_timestamp = frame.recv_time;
    frame_info_ext_.app_frame_id = frame.frameid;
  }
  // A refused payload is reported twice: once at its own site in partitionAlgor2, and once here at
  // algor_app.
  return RepeatLogCheck(QZ_LOG_PLACE, g_sites.algor_app, ok,
                        [&] { return Refusal("partitionAlgor", device_name_, " partion app error"); });
}

// Validates the arguments and length, then dispatches on payload type. Raw results need mode 2 or
// 3, avoidance needs mode 4, the no-result type is refused, and any other type is stored as a
// generic block.
bool InterfaceGige::partitionAlgor2(unsigned char* data, int width, int height, unsigned int /*pixel_format*/,
                                    unsigned short payload_type, size_t byte_count) {
  if (!RepeatLogCheck(QZ_LOG_PLACE, g_sites.algor_args, data != nullptr && width > 0 && height > 0, [&] {
        return Refusal("partitionAlgor2", device_name_, "algordata == nullptr || width <= 0 || height <= 0");
      })) {
    return false;
  }
  // For example, width 1200 and height 1 give len 1200, and a buf_size of 1100 is refused.
  const uint64_t len = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // The INT_MAX bound keeps len storable in the generic block's int size and first element.
  const bool fits = len <= byte_count && len <= static_cast<uint64_t>(INT_MAX);
  if (!fits) ++image_error_count_;
  if (!RepeatLogCheck(QZ_LOG_PLACE, g_sites.algor_length, fits, [&] {
        return Refusal("partitionAlgor2", device_name_,
                       " data length not correct " + std::to_string(byte_count) + " need " + std::to_string(len));
      })) {
    return false;
  }
  const int mode = frames_.algor_mode();
  const auto wrong_mode = [&] {
    return Refusal("partitionAlgor2", device_name_,
                   " partitionAlgor2 error, m_algor_mode:" + std::to_string(mode) +
                       " payload:" + std::to_string(payload_type));
  };

  if (payload_type == kPayloadRawResultA || payload_type == kPayloadRawResultB) {
    const bool fits_mode = mode == 2 || mode == 3;
    if (!fits_mode) ++image_error_count_;
    if (!RepeatLogCheck(QZ_LOG_PLACE, g_sites.algor_raw_mode, fits_mode, wrong_mode)) return false;
    // The block's readers take a fixed size per mode: a shorter payload is zero-filled up to it.
    auto block = std::make_shared<RawResultBlock>();
    block->length = static_cast<size_t>(len);
    // Where the mode's fixed size exceeds len, the bytes past len stay zero. length keeps the real
    // payload count.
    block->bytes.assign(std::max<size_t>(block->length, mode == 2 ? kPalletResultBytes : kLocationResultBytes), 0);
    std::memcpy(block->bytes.data(), data, block->length);
    std::lock_guard<std::mutex> lock(frames_.result_lock_);
    // The block is swapped under result_lock_. A reader holding the old pointer from raw_result()
    // keeps it alive.
    frames_.raw_block_ = std::move(block);
    return true;
  }
  // This type is refused without counting an error or logging here. partitionAlgor reports it at
  // algor_app.
  if (payload_type == kPayloadNoResult) return false;
  if (payload_type == kPayloadAvoidance) {
    const bool fits_mode = mode == 4;
    if (!fits_mode) ++image_error_count_;
    if (!RepeatLogCheck(QZ_LOG_PLACE, g_sites.algor_avoid_mode, fits_mode, wrong_mode)) return false;
    return StoreAvoidance(data, static_cast<size_t>(len));
  }

  auto block = std::make_shared<GenericData>();
  // Element 0 holds the length and the payload starts at element 1, rounded up to whole ints. For
  // example, len 10 with 4-byte int gives 1 + 3 = 4 ints, and the last 2 bytes stay zero.
  block->data = new int[1 + (len + sizeof(int) - 1) / sizeof(int)]();
  block->data[0] = static_cast<int>(len);
  block->size = static_cast<int>(len);
  std::memcpy(block->data + 1, data, static_cast<size_t>(len));
  std::lock_guard<std::mutex> lock(frames_.result_lock_);
  frames_.generic_block_ = std::move(block);
  return true;
}

// Only kTooShort is refused. Any other parse result that is not kComplete stores a block with just
// the state set. The previous block is replaced only at the end, so a failed allocation or copy
// leaves it in place.
bool InterfaceGige::StoreAvoidance(const unsigned char* data, size_t len) {
  // The counts come from the camera: checked against the payload before they size anything.
  AvoidanceLayout layout;
  const AvoidanceParse parse = ParseAvoidanceLayout(data, len, layout);
  const bool fits = parse != AvoidanceParse::kTooShort;
  if (!fits) ++image_error_count_;
  if (!RepeatLogCheck(QZ_LOG_PLACE, g_sites.algor_avoid_short, fits, [&] {
        return Refusal("partitionAlgor2", device_name_,
                       " avoidance payload too short, len:" + std::to_string(len) + " number_3d:" +
                           std::to_string(layout.number_3d) + " number_box:" + std::to_string(layout.number_box));
      })) {
    return false;
  }
  std::shared_ptr<AvoidanceBlock> block;
  // Allocation failure is caught here because std::bad_alloc derives from std::exception.
  try {
    block = std::make_shared<AvoidanceBlock>();
  } catch (const std::exception& e) {
    QZLOG(ERROR) << device_name_ << "Exception caught::" << e.what();
    return false;
  }
  QzAvoidanceOutputN& out = block->record;
  out.state = layout.first_word;
  // One of the two arrays: count entries of entry_bytes from offset at; false when it cannot be had.
  const auto copy_array = [&](uint32_t count, size_t entry_bytes, size_t at, const char* count_name,
                              const char* array_name, std::unique_ptr<uint8_t[]>& array, void*& pointer) {
    // A count of 0 copies nothing and leaves the pointer as the new block had it.
    if (count == 0) return true;
    const size_t bytes = static_cast<size_t>(count) * entry_bytes;
    try {
      array.reset(new uint8_t[bytes]());
    } catch (const std::exception& e) {
      QZLOG(ERROR) << device_name_ << "m_avoidout2->" << count_name << ":" << count << " " << array_name
                   << " allocation failed: " << e.what();
      return false;
    }
    // There is no bounds check of its own here. It relies on ParseAvoidanceLayout returning
    // kComplete only when the counted array lies inside len.
    std::memcpy(array.get(), data + at, bytes);
    // The record's pointer points into an array owned by the same block, so it lives exactly as
    // long as the block.
    pointer = array.get();
    return true;
  };
  if (parse == AvoidanceParse::kComplete) {
    // The header is read from byte 4, past the first word already stored as the state.
    std::memcpy(out.header, data + 4, kAvoidHeaderBytes);
    out.number_3d = layout.number_3d;
    if (!copy_array(layout.number_3d, kAvoidPointBytes, layout.points_at, "number_3d", "cloud_output", block->points,
                    out.cloud_output)) {
      return false;
    }
    out.number_box = layout.number_box;
    if (!copy_array(layout.number_box, kAvoidBoxBytes, layout.boxes_at, "number_box", "obstacleBoxs", block->boxes,
                    out.obstacleBoxs)) {
      return false;
    }
    std::memcpy(out.tail, data + layout.tail_at, kAvoidTailBytes);
  }
  std::lock_guard<std::mutex> lock(frames_.result_lock_);
  frames_.avoid_block_ = std::move(block);
  return true;
}

}  // namespace SQAPI
