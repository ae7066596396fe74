// The host processing chains of InterfaceGige: the steps the camera leaves to the host, run on the
// split images through the processing library, and the publication of the images handed out.
// ProcessImage (every type but 4002), ProcessImage3D, ProcessImage2D and ProcessW5Image (type 4002).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "datafuse_api.h"
#include "interface_gige.h"
#include "qz_log.h"
#include "repeat_log.h"

namespace SQAPI {
namespace {

// Stream codes passed to streaming_.stream_process_error; an answer of 0 means that stream's last
// frame passed the split.
constexpr int kDepthType = 1;
constexpr int kAmpType = 2;
constexpr int kRgbType = 4;

// OpenCV's conversion codes the chain asks for: UYVY to BGR (2 channels), YV12 to RGB (1 channel).
constexpr int kUyvyToBgr = 108;
constexpr int kYv12ToRgb = 98;

// An image with zero rows and columns, one channel and no data. It stands in for streams a chain
// does not feed, and it never passes Matches because its data is null.
constexpr QzMat kEmptyMat{0, 0, 0, 1, nullptr, 0};

}  // namespace

// Failure counters of one chain's steps and size-report flags of its images, shared by all devices.
struct InterfaceGige::ChainReports {
  // Each step has its own site, so the failures of one step are counted apart from those of the
  // others.
  RepeatLogSite entry_points;
  RepeatLogSite roi_3d, undistort_3d, roi_2d, undistort_2d, convert_uyvy, convert_yv12;
  RepeatLogSite rgbd, rgb_to_d, rgbd_sparse;
  RepeatLogSite set_source, get_destination, w5_depth_to_z;
  // These start true so that the first mismatch is reported. SizeReport clears a flag on a
  // mismatch and sets it again on a match.
  bool depth_size_ok = true;
  bool amp_size_ok = true;
  bool rgb_size_ok = true;
};

namespace {

using ChainReports = InterfaceGige::ChainReports;
// There is one set per chain, so the chains never share counters or size flags. Being
// namespace-scope, a set is common to every InterfaceGige running that chain.
ChainReports full_reports, reports_3d, reports_2d, w5_reports;

// A step of the library: fails (reported) when the entry point is not bound or answers non-zero.
template <typename Function, typename... Args>
bool Step(RepeatLogSite& site, const char* chain, const char* text, const Function& function, Args... args) {
  // An unbound entry point counts as a failure without being called. Any non-zero answer also
  // fails.
  const bool ok = function && function(args...) == 0;
  // The message is built only inside the lambda, and the step's result is what RepeatLogCheck
  // answers for ok.
  return RepeatLogCheck(QZ_LOG_PLACE, site, ok, [&] { return std::string(chain) + " " + text; });
}

// The missing-entry-point report; its counter is never reset.
QZ_STATE EntryPointsMissing(ChainReports& reports, const char* chain, const std::string& device_name) {
  // Callers return right after this, so the chain publishes nothing and the output pointers keep
  // whatever they held before.
  RepeatLogFailed(QZ_LOG_PLACE, reports.entry_points,
                  std::string(chain) + " " + device_name + " get func failed from dll when process image");
  // This is a warning code rather than a failure; reconnect_func accepts this code as a usable
  // refresh.
  return QZ_W_LOAD_DATAFUSELIB_ERROR;
}

// The six entry points of the full and the 3-D chain.
bool ThreeDChainBound() {
  // ApplyRgbD, ApplyRgbtoD, ApplyRgbDSparse and ApplyConvertColor are not required here. Step
  // checks each of them when it is reached, so an unbound one fails only the chain that uses it.
  return datafuse::SetSrcImage && datafuse::GetDstImage && datafuse::ApplyRoiAndBinning && datafuse::ApplyUndistort &&
         datafuse::ApplyDepthToZ && datafuse::ApplyFilter;
}

// The filter text's filters on the depth image; the answer does not count.
void Filter(void* h, std::mutex& filter_lock, const std::string& filter_text) {
  // m_filter_file is replaced under this same lock in init and Refresh. The text is passed by
  // reference, so the lock must be held while the library reads c_str().
  std::lock_guard<std::mutex> lock(filter_lock);
  datafuse::ApplyFilter(h, filter_text.c_str(), false);
}

// ROI and binning (mask bit 1), then undistortion (U3 and bit 2) of the 3-D images; false when a
// step failed.
bool Geometry3d(ChainReports& reports, const char* chain, void* h, int mask, bool u3) {
  // If the ROI step fails, this returns at once and the undistortion is never tried.
  if ((mask & 0x2) &&
      !Step(reports.roi_3d, chain, "ApplyRoiAndBinning", datafuse::ApplyRoiAndBinning, h, IMAGE_SELECT_3D)) {
    return false;
  }
  // This answers true when undistortion is not asked for. For example, mask 0x6 with u3 0 runs
  // only the ROI step and still succeeds.
  return !(u3 && (mask & 0x4)) ||
         Step(reports.undistort_3d, chain, "ApplyUndistort", datafuse::ApplyUndistort, h, IMAGE_SELECT_3D);
}

// Width is compared with cols and height with rows. Null data fails even when both sizes are 0.
bool Matches(const QzMat& m, int width, int height) {
  return m.data != nullptr && m.rows == height && m.cols == width;
}

// The size warning of one published image, written once per run of mismatches.
void SizeReport(bool& flag, bool ok, const char* chain, const char* kind, const QzMat& m, int width, int height,
                const int* channels) {
  // Trace: a mismatch with the flag true writes the warning and clears the flag. Further
  // mismatches stay silent, and the next match sets the flag true again.
  if (!ok && flag) {
    std::ostringstream line;
    line << chain << " " << kind << " image size not match. real size [" << m.cols << " " << m.rows;
    // Channels are printed only when a pointer is given; PublishResults gives one only for the 2-D
    // image.
    if (channels) line << " " << m.channels;
    line << "]!=[" << width << " " << height;
    if (channels) line << " " << *channels;
    line << "]";
    QZLOG(WARNING) << line.str();
  }
  flag = ok;
}

}  // namespace

// Feature values of the chains, from the device object's cache (0 when a read fails).
struct InterfaceGige::ChainSettings {
  // d, a and p come from the depth, amplitude and 2-D stream enables. p is also false when the 2-D
  // output format is 4.
  bool d = false, a = false, p = false;
  unsigned u3 = 0, r = 0, z = 0, u2 = 0, b2 = 0;
  // This covers only the five geometry and alignment reads, not the three stream enables.
  bool geometry_reads_ok = true;
};

// With a null device every value stays 0 and geometry_reads_ok is false.
InterfaceGige::ChainSettings InterfaceGige::ReadChainSettings(const std::shared_ptr<DeviceGige>& device) {
  ChainSettings s;
  // The value is zeroed before the read, and the lambda returns false without reading when the
  // device is null.
  const auto cached = [&device](int id, unsigned& value) {
    value = 0;
    return device && device->get_one_param(id, value, true);
  };
  // v is shared by the three stream reads; each call zeroes it first, so one read's value never
  // leaks into the next.
  unsigned v = 0;
  cached(QZ_BOOL_ENABLE_3D_DEPTH_STREAM, v);
  s.d = v != 0;
  cached(QZ_BOOL_ENABLE_3D_AMP_STREAM, v);
  s.a = v != 0;
  cached(QZ_BOOL_ENABLE_2D_STREAM, v);
  s.p = v != 0 && frames_.output_2d_format() != 4;
  // Every value is read, whether or not an earlier read failed.
  const bool undistort_3d = cached(QZ_BOOL_ENABLE_3D_UNDISTORT, s.u3);
  const bool align_mode = cached(QZ_INT_RGBD_ALIGN_MODE, s.r);
  const bool distance_to_z = cached(QZ_BOOL_ENABLE_TOF_DISTANCETOZ, s.z);
  const bool undistort_2d = cached(QZ_BOOL_ENABLE_2D_UNDISTORT, s.u2);
  const bool binning_2d = cached(QZ_INT_2D_BINNING_MODE, s.b2);
  // Any one failed read is enough to make the flag false; the caller only logs it.
  s.geometry_reads_ok = undistort_3d && align_mode && distance_to_z && undistort_2d && binning_2d;
  return s;
}

// Each image points into the buffer stored beside it in the result, so that buffer must stay valid
// for as long as the library uses the image.
InterfaceGige::ChainImages InterfaceGige::ChainSources(const std::shared_ptr<DeviceGige>& device, bool depth,
                                                       bool amplitude, bool rgb) {
  const ImageSizeRecord sizes = geometry_.image_size();
  const int channels = capabilities_.channels_2d();
  const int encode = device ? device->device_info().rgb_enc_type : 0;
  ChainImages m{kEmptyMat, kEmptyMat, kEmptyMat, nullptr, nullptr, nullptr};
  // Negative sizes count as 0. For example, 640 by 480 needs at least 307200 pixels in the depth
  // buffer.
  const size_t pixels = static_cast<size_t>(std::max(sizes.tof_width, 0)) * std::max(sizes.tof_height, 0);
  {
    std::lock_guard<std::mutex> lock(frames_.image_3d_lock_);
    // A buffer shorter than the camera-reported image is not handed over.
    const bool fits = frames_.depth_buffer_pixels_ >= pixels;
    // fits is measured on the depth buffer's pixel count, and the same flag also gates the
    // amplitude image below.
    if (depth && frames_.depth_buffer_ && fits) {
      m.depth_buffer = frames_.depth_buffer_;
      m.depth = QzMat{sizes.tof_height, sizes.tof_width, 2, 1, m.depth_buffer.get(), 0};
    }
    if (amplitude && frames_.amp_buffer_ && fits) {
      m.amp_buffer = frames_.amp_buffer_;
      m.amplitude = QzMat{sizes.tof_height, sizes.tof_width, 2, 1, m.amp_buffer.get(), 0};
    }
  }
  // The 2-D lock is held until the function returns.
  std::lock_guard<std::mutex> lock(frames_.image_2d_lock_);
  if (rgb && frames_.rgb_buffer_) {
    m.rgb_buffer = frames_.rgb_buffer_;
    // Encoding 6 is described as two channels, which ProcessImage later converts with kUyvyToBgr.
    // Encoding 5 is described as one channel with 1.5 times the rows, converted with kYv12ToRgb;
    // for example, 480 rows become 720. Any other encoding takes the capability's channel count.
    if (encode == 6) {
      m.rgb = QzMat{sizes.rgb_height, sizes.rgb_width, 0, 2, m.rgb_buffer.get(), 0};
    } else if (encode == 5) {
      m.rgb = QzMat{static_cast<int>(sizes.rgb_height * 1.5), sizes.rgb_width, 0, 1, m.rgb_buffer.get(), 0};
    } else {
      m.rgb = QzMat{sizes.rgb_height, sizes.rgb_width, 0, channels, m.rgb_buffer.get(), 0};
    }
  }
  return m;
}

// The split buffers are handed out as they are, with the split sizes. A stream passed as false
// gets a null output pointer.
void InterfaceGige::PublishSplitImages(bool depth, bool amplitude, bool rgb) {
  {
    std::lock_guard<std::mutex> lock(frames_.image_3d_lock_);
    frames_.depth_out_ = depth ? frames_.depth_buffer_.get() : nullptr;
    frames_.amp_out_ = amplitude ? frames_.amp_buffer_.get() : nullptr;
    frames_.depth_out_width_ = frames_.depth_split_width_;
    frames_.depth_out_height_ = frames_.depth_split_height_;
  }
  std::lock_guard<std::mutex> lock(frames_.image_2d_lock_);
  frames_.rgb_out_ = rgb ? frames_.rgb_buffer_.get() : nullptr;
  frames_.rgb_out_width_ = frames_.rgb_split_width_;
  frames_.rgb_out_height_ = frames_.rgb_split_height_;
}

// The library's result images with their size checks: a result of another size than the processed
// one is not handed out. False when one of the published images failed its check.
bool InterfaceGige::PublishResults(const char* chain, ChainReports& reports, const ChainImages& result, bool depth,
                                   bool amplitude, bool rgb, bool touch_rgb) {
  // These are the post-processing sizes, read under the same lock the geometry uses when it writes
  // them.
  int width_3d = 0, height_3d = 0, width_2d = 0, rows_2d = 0;
  {
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
    width_3d = geometry_.depth_width_;
    height_3d = geometry_.depth_height_;
    width_2d = geometry_.rgb_width_;
    rows_2d = geometry_.rgb_height_;
  }
  const int channels = capabilities_.channels_2d();
  bool all_ok = true;
  // The sizes handed out with the images are the processed ones.
  const auto publish = [&](std::mutex& lock, void*& out, bool wanted, const QzMat& m, int width, int height,
                           bool& flag, const char* kind, const int* shown_channels, int32_t& out_width,
                           int32_t& out_height) {
    // The output pointer is cleared and the sizes are written before the wanted check. An unwanted
    // stream therefore goes out null but still carries the processed size.
    std::lock_guard<std::mutex> hold(lock);
    out = nullptr;
    // Depth and amplitude both write the same width and height fields, each with the 3-D size.
    out_width = width;
    out_height = height;
    if (!wanted) return;
    const bool ok = Matches(m, width, height);
    if (ok) out = m.data;
    all_ok = all_ok && ok;
    SizeReport(flag, ok, chain, kind, m, width, height, shown_channels);
  };
  publish(frames_.image_3d_lock_, frames_.depth_out_, depth, result.depth, width_3d, height_3d,
          reports.depth_size_ok, "depth", nullptr, frames_.depth_out_width_, frames_.depth_out_height_);
  publish(frames_.image_3d_lock_, frames_.amp_out_, amplitude, result.amplitude, width_3d, height_3d,
          reports.amp_size_ok, "amp", nullptr, frames_.depth_out_width_, frames_.depth_out_height_);
  // ProcessImage3D passes false here and clears rgb_out_ itself afterwards.
  if (touch_rgb) {
    publish(frames_.image_2d_lock_, frames_.rgb_out_, rgb, result.rgb, width_2d, rows_2d, reports.rgb_size_ok,
            "rgb", &channels, frames_.rgb_out_width_, frames_.rgb_out_height_);
  }
  return all_ok;
}

// Distance to Z in software on the depth buffer, along the raw ray table. Pixels the table does not
// reach become 0; a pixel without a measurement (0) stays 0 rather than taking the offset.
void InterfaceGige::SoftwareDistanceToZ(const std::shared_ptr<DeviceGige>& device) {
  if (!device) return;
  // The locks are taken with the 3-D image lock first and the geometry lock second.
  std::lock_guard<std::mutex> lock3d(frames_.image_3d_lock_);
  unsigned min_depth = 0, max_depth = 0, offset = 0;
  device->get_one_param(QZ_INT_MIN_DEPTH, min_depth, true);
  device->get_one_param(QZ_INT_MAX_DEPTH, max_depth, true);
  device->get_one_param(QZ_INT_TOF_GLOBAL_OFFSET, offset, true);
  QZLOG(DEBUG) << "Apply distance2Z";
  std::lock_guard<std::mutex> lock_rays(geometry_.xyz_lock_);
  uint16_t* depth = frames_.depth_buffer_.get();
  if (!depth) return;
  const ImageSizeRecord& sizes = geometry_.m_image_size;
  // The count is capped by both the reported image size and the allocated buffer, so the loop
  // never runs past the buffer.
  const size_t pixels = std::min(static_cast<size_t>(std::max(sizes.tof_width, 0)) * std::max(sizes.tof_height, 0),
                                 frames_.depth_buffer_pixels_);
  const float* rays = geometry_.raw_ray_table_.get();
  // The table holds three floats per pixel, and only the third is used as the factor.
  const size_t rays_count = rays ? geometry_.raw_ray_table_capacity_ / 3 : 0;
  // The offset register is unsigned but is applied as a signed int, so a negative offset stored in
  // it shifts the depth downwards.
  const float shift = static_cast<float>(static_cast<int>(offset));
  for (size_t i = 0; i < pixels; ++i) {
    if (i >= rays_count || depth[i] == 0) {
      depth[i] = 0;
      continue;
    }
    // Example: depth 1000 with factor 0.95 and offset 10 gives 960. With a minimum of 100 and a
    // maximum of 5000, that value is kept.
    const float v = static_cast<float>(depth[i]) * rays[3 * i + 2] + shift;
    // Values an int cannot hold (or not a number) give no depth.
    const uint16_t z = (v > -2147483648.0f && v < 2147483648.0f) ? static_cast<uint16_t>(static_cast<int>(v)) : 0;
    // The bounds are inclusive, and anything outside them becomes 0.
    depth[i] = (z < min_depth || z > max_depth) ? 0 : z;
  }
}

QZ_STATE InterfaceGige::ProcessImage() {
  constexpr const char* kChain = "ProcessImage";
  ChainReports& reports = full_reports;
  const std::shared_ptr<DeviceGige> device = Device();
  ChainSettings s = ReadChainSettings(device);
  if (!s.geometry_reads_ok) {
    QZLOG(ERROR) << device_name_ << " get internal undistort or rgbd failed before get new image size";
  }
  // Align mode 1 forces 2-D undistortion on, both for the needed test and for the steps below.
  if (s.r == 1) s.u2 = 1;
  const int mask = processing_.host_mask();
  // Mask bits gate the steps as follows: 0x1 depth-to-Z, 0x2 3-D ROI, 0x4 3-D undistort, 0x8 RGB-D
  // alignment, 0x10 2-D ROI, 0x20 2-D undistort, 0x40 RGB-to-D, 0x100 filter. This test runs
  // before the stream errors are applied, so a stream that failed still counts toward needed.
  const bool needed = ((mask & 0x100) && s.d) || ((mask & 0x0F) && (s.d || s.a) && (s.z || s.r || s.u3)) ||
                      ((mask & 0xF0) && s.p && (s.u2 || s.r || s.b2)) || ((mask & 0x1) && s.d);

  // A stream whose frame was lost or refused by the split hands out no image (its buffer still holds
  // an earlier frame).
  s.d = s.d && streaming_.stream_process_error(kDepthType) == 0;
  s.a = s.a && streaming_.stream_process_error(kAmpType) == 0;
  s.p = s.p && streaming_.stream_process_error(kRgbType) == 0;
  // With no host mask or no library, depth-to-Z is done in software. It runs before the !needed
  // exit, so the published split depth already holds Z.
  if (s.d && (s.z || s.r == 1) && (mask == 0 || !GigeProcessing::LibraryLoaded())) SoftwareDistanceToZ(device);
  if (!needed) {
    PublishSplitImages(s.d, s.a, s.p);
    return QZ_SUCCESS;
  }

  // Every stream is off or failed, so all three outputs are cleared and a timeout is returned.
  if (!s.d && !s.a && !s.p) {
    PublishSplitImages(false, false, false);
    return QZ_E_TIME_OUT;
  }
  ChainImages m = ChainSources(device, s.d, s.a, s.p);

  if (!ThreeDChainBound()) {
    return EntryPointsMissing(reports, kChain, device_name_);
  }
  void* h = processing_.handle();
  datafuse::SetSrcImage(h, m.depth, m.amplitude, m.rgb);
  // The library does the depth-to-Z step only under mask bit 0x1; otherwise the software pass
  // above has already run or the step is skipped.
  if ((mask & 0x1) && s.d && (s.z || s.r == 1) && device) {
    unsigned offset = 0, min_depth = 0, max_depth = 0;
    device->get_one_param(QZ_INT_TOF_GLOBAL_OFFSET, offset, true);
    device->get_one_param(QZ_INT_MIN_DEPTH, min_depth, true);
    device->get_one_param(QZ_INT_MAX_DEPTH, max_depth, true);
    datafuse::ApplyDepthToZ(h, static_cast<int>(offset), static_cast<int>(min_depth), static_cast<int>(max_depth));
  }
  if ((mask & 0x100) && s.d) Filter(h, capabilities_.filter_json_lock(), m_filter_file);

  // Stream kind 0 gates the 3-D geometry steps and kind 1 gates the 2-D steps, in addition to the
  // per-stream enables.
  if (IsStreamKindActive(0) && (s.d || s.a) && !Geometry3d(reports, kChain, h, mask, s.u3)) {
    return QZ_E_PROCESS_IMAGE_FAILED;
  }
  if (IsStreamKindActive(1) && s.p) {
    if (s.b2 && (mask & 0x10) &&
        !Step(reports.roi_2d, kChain, "ApplyRoiAndBinning", datafuse::ApplyRoiAndBinning, h, IMAGE_SELECT_2D)) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
    if (s.u2 && (mask & 0x20) &&
        !Step(reports.undistort_2d, kChain, "ApplyUndistort", datafuse::ApplyUndistort, h, IMAGE_SELECT_2D)) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
    // Colour conversion runs only for output format 8. The code is picked by the channel count
    // ChainSources gave the 2-D image.
    if (frames_.output_2d_format() == 8) {
      if (m.rgb.channels == 2 &&
          !Step(reports.convert_uyvy, kChain, "ApplyConvertColor", datafuse::ApplyConvertColor, h, kUyvyToBgr)) {
        return QZ_E_PROCESS_IMAGE_FAILED;
      }
      if (m.rgb.channels == 1 &&
          !Step(reports.convert_yv12, kChain, "ApplyConvertColor", datafuse::ApplyConvertColor, h, kYv12ToRgb)) {
        return QZ_E_PROCESS_IMAGE_FAILED;
      }
    }
  }
  // Align modes: 1 needs only depth under bit 0x8, 2 needs depth and 2-D under bit 0x40, and 3
  // needs both under bit 0x8.
  if (s.r == 1 && s.d && (mask & 0x8) && !Step(reports.rgbd, kChain, "ApplyRgbD", datafuse::ApplyRgbD, h)) {
    return QZ_E_PROCESS_IMAGE_FAILED;
  }
  if (s.r == 2 && s.d && s.p && (mask & 0x40) &&
      !Step(reports.rgb_to_d, kChain, "ApplyRgbToD", datafuse::ApplyRgbtoD, h)) {
    return QZ_E_PROCESS_IMAGE_FAILED;
  }
  if (s.r == 3 && s.d && s.p && (mask & 0x8) &&
      !Step(reports.rgbd_sparse, kChain, "ApplyRgbDApplyRgbDSparse", datafuse::ApplyRgbDSparse, h)) {
    return QZ_E_PROCESS_IMAGE_FAILED;
  }

  // The library's answer becomes the result, unless a size check fails, in which case the size
  // error replaces it.
  auto r = static_cast<QZ_STATE>(datafuse::GetDstImage(h, &m.depth, &m.amplitude, &m.rgb));
  if (!PublishResults(kChain, reports, m, s.d, s.a, s.p, true)) r = QZ_E_IMAGE_SIZE_ERROR;
  return r;
}

// Unlike ProcessImage, there is no software depth-to-Z here, and the 0x1-only case does not make
// processing needed. The chain returns success once its steps pass, whatever GetDstImage or the
// size checks answer.
QZ_STATE InterfaceGige::ProcessImage3D() {
  constexpr const char* kChain = "ProcessImage3D";
  ChainReports& reports = reports_3d;
  QZLOG(DEBUG) << kChain;
  const std::shared_ptr<DeviceGige> device = Device();
  ChainSettings s = ReadChainSettings(device);
  const int mask = processing_.host_mask();
  const bool needed = ((mask & 0x100) && s.d) ||
                      ((mask & 0x0F) && (s.d || s.a) && (s.z || s.r == 1 || s.r == 3 || s.u3));
  s.d = s.d && streaming_.stream_process_error(kDepthType) == 0;
  s.a = s.a && streaming_.stream_process_error(kAmpType) == 0;
  if (!needed) {
    PublishSplitImages(s.d, s.a, false);
    return QZ_SUCCESS;
  }
  if (!ThreeDChainBound()) {
    return EntryPointsMissing(reports, kChain, device_name_);
  }
  // Depth and amplitude are both requested whatever their enables, but only the enabled ones are
  // published afterwards.
  ChainImages m = ChainSources(device, true, true, false);
  void* h = processing_.handle();
  datafuse::SetSrcImage(h, m.depth, m.amplitude, m.rgb);
  if ((mask & 0x100) && s.d) Filter(h, capabilities_.filter_json_lock(), m_filter_file);
  if (IsStreamKindActive(0) && (s.d || s.a)) {
    if (!Geometry3d(reports, kChain, h, mask, s.u3)) return QZ_E_PROCESS_IMAGE_FAILED;
    if ((mask & 0x8) && s.r == 1 && !Step(reports.rgbd, kChain, "ApplyRgbD", datafuse::ApplyRgbD, h)) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
    if ((mask & 0x8) && s.r == 3 &&
        !Step(reports.rgbd_sparse, kChain, "ApplyRgbDApplyRgbDSparse", datafuse::ApplyRgbDSparse, h)) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
  }
  datafuse::GetDstImage(h, &m.depth, &m.amplitude, nullptr);
  PublishResults(kChain, reports, m, s.d, s.a, false, false);
  // PublishResults was told not to touch the 2-D output, so it is cleared here.
  std::lock_guard<std::mutex> lock(frames_.image_2d_lock_);
  frames_.rgb_out_ = nullptr;
  return QZ_SUCCESS;
}

QZ_STATE InterfaceGige::ProcessImage2D() {
  constexpr const char* kChain = "ProcessImage2D";
  ChainReports& reports = reports_2d;
  QZLOG(DEBUG) << kChain;
  const std::shared_ptr<DeviceGige> device = Device();
  ChainSettings s = ReadChainSettings(device);
  // As in ProcessImage, align mode 1 forces 2-D undistortion on.
  if (s.r == 1) s.u2 = 1;
  const int mask = processing_.host_mask();
  const bool needed = (mask & 0xF0) && s.p && (s.u2 || s.r == 1 || s.r == 2 || s.b2);
  s.p = s.p && streaming_.stream_process_error(kRgbType) == 0;
  if (!needed) {
    PublishSplitImages(false, false, s.p);
    return QZ_SUCCESS;
  }
  // Only these four are required. The extra null check on ApplyRgbtoD below makes an unbound entry
  // point skip that step instead of failing the chain.
  if (!(datafuse::SetSrcImage && datafuse::GetDstImage && datafuse::ApplyRoiAndBinning && datafuse::ApplyUndistort)) {
    return EntryPointsMissing(reports, kChain, device_name_);
  }
  ChainImages m = ChainSources(device, false, false, true);
  void* h = processing_.handle();
  datafuse::SetSrcImage(h, m.depth, m.amplitude, m.rgb);
  if (IsStreamKindActive(1) && s.p) {
    if (s.r == 2 && (mask & 0x40) && datafuse::ApplyRgbtoD &&
        !Step(reports.rgb_to_d, kChain, "ApplyRgbToD", datafuse::ApplyRgbtoD, h)) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
    if (s.b2 && (mask & 0x10) &&
        !Step(reports.roi_2d, kChain, "ApplyRoiAndBinning", datafuse::ApplyRoiAndBinning, h, IMAGE_SELECT_2D)) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
    if ((s.u2 || s.r == 1) && (mask & 0x20) &&
        !Step(reports.undistort_2d, kChain, "ApplyUndistort", datafuse::ApplyUndistort, h, IMAGE_SELECT_2D)) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
  }
  datafuse::GetDstImage(h, nullptr, nullptr, &m.rgb);
  PublishResults(kChain, reports, m, false, false, s.p, true);
  return QZ_SUCCESS;
}

// This chain serves device type 4002 and does only filtering and the W5 depth-to-Z step, on the
// depth image alone.
QZ_STATE InterfaceGige::ProcessW5Image() {
  constexpr const char* kChain = "ProcessW5Image";
  ChainReports& reports = w5_reports;
  const std::shared_ptr<DeviceGige> device = Device();
  if (!GigeProcessing::LibraryLoaded()) {
    // Without the library the images go out unprocessed, as for the other device types.
    PublishSplitImages(streaming_.stream_process_error(kDepthType) == 0,
                       streaming_.stream_process_error(kAmpType) == 0,
                       streaming_.stream_process_error(kRgbType) == 0);
    // This is an error code, unlike the warning used for missing entry points, but the split
    // images are still published before it returns.
    return QZ_E_LOAD_DATAFUSELIB_ERROR;
  }
  if (!(datafuse::SetSrcImage && datafuse::GetDstImage && datafuse::ApplyFilter && datafuse::W5DepthtoZ)) {
    return EntryPointsMissing(reports, kChain, device_name_);
  }
  const ChainSettings s = ReadChainSettings(device);
  const ChainImages split = ChainSources(device, true, false, false);
  QzMat source = split.depth;
  void* h = processing_.handle();
  // The filter round trip runs only when the depth stream is on. Otherwise the depth-to-Z step
  // works on the split depth image, which may be the empty image if no buffer was handed over.
  if (s.d) {
    if (!Step(reports.set_source, kChain, "SetSrcImage", datafuse::SetSrcImage, h, source, kEmptyMat, kEmptyMat)) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
    Filter(h, capabilities_.filter_json_lock(), m_filter_file);
    QzMat amplitude = kEmptyMat, rgb = kEmptyMat;
    if (!Step(reports.get_destination, kChain, "GetDstImage", datafuse::GetDstImage, h, &source, &amplitude, &rgb)) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
  }
  int attribute = 1;
  // A failed attribute read falls back to 1.
  if (!GetAttribute(0, &attribute)) attribute = 1;
  const REALTIME_W5ALGO_PARAMS params{static_cast<int>(s.z), attribute};
  // The source image is both the input and the output of this step.
  if (!Step(reports.w5_depth_to_z, kChain, "W5DepthtoZ", datafuse::W5DepthtoZ, h, source, &source, params)) {
    return QZ_E_PROCESS_IMAGE_FAILED;
  }
  // The library's result and its own size are published directly, with no size check.
  std::lock_guard<std::mutex> lock(frames_.image_3d_lock_);
  frames_.depth_out_ = source.data;
  frames_.depth_out_width_ = source.cols;
  frames_.depth_out_height_ = source.rows;
  return QZ_SUCCESS;
}

}  // namespace SQAPI
