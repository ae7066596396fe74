// Pointer ids of the GigE interface (6000-6999): images, intrinsics and extrinsics records, the
// algorithm results, the frame record of 6009 with the frame callback, and the typed image getters.
#include <atomic>
#include <cstring>
#include <string>

#include "feature_names.h"
#include "frames/frame_cache.h"
#include "interface_gige.h"
#include "qz_camera_features.h"
#include "qz_log.h"
#include "state_texts.h"

namespace SQAPI {

namespace {

// With this 2-D output format the frame holds encoded bytes, not pixels. QZ_PTR_2D_IMAGE_DATA
// refuses it, and the frame record hands out the encoded bytes instead.
constexpr int kOutputFormatJpeg = 4;

// Kind of the algorithm record by algorithm mode (1 to 4).
int AlgorithmKind(int mode) { return 15 + mode; }

QZ_STATE PointerResult(void** value, void* pointer) {
  *value = pointer;
  return pointer != nullptr ? QZ_SUCCESS : QZ_ERROR;
}

}  // namespace

QZ_STATE InterfaceGige::GetPtrValue(int id, void** value) {
  // Clearing the out-parameter first means every refusal below leaves it null.
  if (value == nullptr) return QZ_E_INPUT_ILLEGAL;
  *value = nullptr;
  static GuardFlags flags;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = GuardRemembering("GetPtrValue", flags, kCheckPresent | kCheckOpen | kCheckConnected, device);
  if (checked != QZ_SUCCESS) return checked;

  static RepeatLogSite fetched_site;
  // All ids share one log site for the "fetch a frame first" refusal. The message is handed over
  // as a lambda rather than as a built string.
  const auto fetched = [&](const std::string& refusal) {
    return RepeatLogCheck(QZ_LOG_PLACE, fetched_site, frames_.frame_fetched(),
                          [&] { return device_name_ + refusal; });
  };
  const auto fetched_id = [&] { return fetched(std::string(" call QZ_CMD_GET_NEW_FRAME before get ") + FeatureText(id)); };

  switch (id) {
    case QZ_PTR_2D_IMAGE_DATA: {
      static RepeatLogSite jpeg_site;
      if (!RepeatLogCheck(QZ_LOG_PLACE, jpeg_site, frames_.output_2d_format() != kOutputFormatJpeg,
                          [] { return std::string("not support jpeg, use QZ_PTR_FRAME_DATA instead"); })) {
        return QZ_E_INPUT_ILLEGAL;
      }
      if (!fetched_id()) return QZ_E_INPUT_ILLEGAL;
      // GetImgData reads the 2-D output buffer without locking, so the 2-D lock is taken here.
      std::lock_guard<std::mutex> lock(frames_.image_2d_lock_);
      uint8_t* data = nullptr;
      int w = 0, h = 0;
      if (!GetImgData(&data, w, h, IMAGE_TYPE_RGB)) return QZ_ERROR;
      return PointerResult(value, data);
    }
    case QZ_PTR_3D_AMP_DATA:
    case QZ_PTR_3D_DEPTH_DATA: {
      if (!fetched_id()) return QZ_E_INPUT_ILLEGAL;
      // The same holds for depth and amplitude, which GetImgShortData reads under the 3-D lock
      // taken by its caller.
      std::lock_guard<std::mutex> lock(frames_.image_3d_lock_);
      uint16_t* data = nullptr;
      int w = 0, h = 0;
      if (!GetImgShortData(&data, w, h, id == QZ_PTR_3D_DEPTH_DATA ? IMAGE_TYPE_DEPTH : IMAGE_TYPE_AMP)) return QZ_ERROR;
      return PointerResult(value, data);
    }
    // The XYZ pointer is handed out without the frame-fetched check that the image ids make.
    case QZ_PTR_XYZ_DATA: {
      float* xyz = nullptr;
      int w = 0, h = 0, count = 0;
      if (!GetXYZ(&xyz, w, h, count, 0)) return QZ_ERROR;
      return PointerResult(value, xyz);
    }
    case QZ_PTR_2D_INTRIC_PARAM:
    case QZ_PTR_3D_INTRIC_PARAM: {
      const bool three_d = id == QZ_PTR_3D_INTRIC_PARAM;
      std::lock_guard<std::mutex> lock(geometry_.xyz_lock());
      const QzIntrinsicParameters& p = three_d ? geometry_.tof_parameters_ : geometry_.rgb_parameters_;
      // Only distortion model 5 is served by these records. Other models are pointed to the newer
      // parameter ids.
      if (p.distortion_model != 5) {
        QZLOG(ERROR) << device_name_
                     << (three_d ? " not support new distort model, use QZ_PTR_3D_INTRINSIC_PARAMETERS"
                                 : " not support new distort model, use QZ_PTR_2D_INTRINSIC_PARAMETERS");
        return QZ_E_NOT_SUPPORT;
      }
      return PointerResult(value, three_d ? &geometry_.tof_intr_ : &geometry_.rgb_intr_);
    }
    case QZ_PTR_3D_EXTRIC_PARAM:
      return PointerResult(value, geometry_.tof_extr_);
    case QZ_PTR_ALGORITHM_OUTPUT: {
      if (!fetched_id()) return QZ_E_INPUT_ILLEGAL;
      const int mode = frames_.algor_mode();
      // The frame record's shared pointer keeps the block alive. The returned address lasts as
      // long as the frame record keeps that block.
      if (mode == 1) return QZ_ERROR;  // the mode-1 block is never filled
      if (mode == 4) {
        const std::shared_ptr<AvoidanceBlock> block = frames_.avoid_result();
        return PointerResult(value, block ? &block->record : nullptr);
      }
      // The generic payload's first int is its byte count, followed by the bytes.
      if (mode == 5) {
        const std::shared_ptr<GenericData> block = frames_.generic_result();
        return PointerResult(value, block ? block->data : nullptr);
      }
      // Every mode other than 1, 4 and 5 is served from the raw block.
      const std::shared_ptr<RawResultBlock> block = frames_.raw_result();
      return PointerResult(value, block ? block->bytes.data() : nullptr);
    }
    case QZ_PTR_FRAME_DATA: {
      if (!fetched_id()) return QZ_E_INPUT_ILLEGAL;
      FillFrameInfo(*device);
      *value = &frame_info_;
      // On the calling thread, with no lock held; the pair is taken as one.
      CallFrameCallback(&frame_info_);
      return QZ_SUCCESS;
    }
    case QZ_PTR_2D_NEW_INTRIC_PARAM:
    case QZ_PTR_3D_NEW_INTRIC_PARAM:
      // For models 5 and 14, DerivedIntrinsics returns the stored record. For other models it
      // returns a record scaled for binning and shifted by the 3-D offsets.
      return PointerResult(value, DerivedIntrinsics(*device, id == QZ_PTR_3D_NEW_INTRIC_PARAM));
    case 6012:
      return PointerResult(value, &geometry_.raw_tof_intr_);
    case QZ_PTR_2D_INTRINSIC_PARAMETERS:
      return PointerResult(value, &geometry_.rgb_parameters_);
    case QZ_PTR_3D_INTRINSIC_PARAMETERS:
      return PointerResult(value, &geometry_.tof_parameters_);
    case QZ_PTR_IMU_EXTRIC_PARAM:
      return PointerResult(value, geometry_.imu_extr_);
    case QZ_PTR_XYZIRT_DATA:
      return XyzirtPoints(*device, value);
    case QZ_PTR_RAW_DATA: {
      if (!fetched_id()) return QZ_E_INPUT_ILLEGAL;
      static RepeatLogSite raw_site;
      // The raw image is refused unless gray data is enabled in the device's value cache.
      if (!RepeatLogCheck(QZ_LOG_PLACE, raw_site, CachedValue(*device, QZ_BOOL_ENABLE_GRAY_DATA) != 0,
                          [&] { return device_name_ + " current not enable raw image"; })) {
        return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
      }
      uint8_t* data = nullptr;
      int w = 0, h = 0;
      if (!GetImgData(&data, w, h, IMAGE_TYPE_RAW)) return QZ_ERROR;
      return PointerResult(value, data);
    }
    case QZ_PTR_DTOF_DATA: {
      if (!fetched_id()) return QZ_E_INPUT_ILLEGAL;
      if (CachedValue(*device, QZ_BOOL_ENABLE_DTOF_STREAM) == 0) {
        static std::atomic<int> refusals{0};
        const int n = ++refusals;
        // The refusal is logged on the first two calls and then on every 300th call: 1, 2, 300,
        // 600, and so on. The counter is process-wide and is never reset.
        if (n <= 2) QZLOG(ERROR) << device_name_ << " current not enable dtof image";
        if (n % 300 == 0) QZLOG(ERROR) << "[300] current not enable dtof image";
        return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
      }
      uint8_t* data = nullptr;
      int w = 0, h = 0;
      if (!GetImgData(&data, w, h, IMAGE_TYPE_DTOF)) return QZ_ERROR;
      return PointerResult(value, data);
    }
    case 6110:
      // This id shares the frame-fetched log site with every other id and returns the same generic
      // block as mode 5.
      if (!fetched(" call QZ_PTR_DTOF_POINT_DATA\xEF\xBC\x9A before get QZ_PTR_ALGORITHM_OUTPUT")) return QZ_E_INPUT_ILLEGAL;
      {
        const std::shared_ptr<GenericData> block = frames_.generic_result();
        return PointerResult(value, block ? block->data : nullptr);
      }
    default: {
      // The name first: an unnamed id writes a line of its own.
      const std::string feature = FeatureText(id);
      QZLOG(WARNING) << device_name_ << "{" << StateText(QZ_W_NOT_SUPPORT) << "} not support " << feature;
      return QZ_W_NOT_SUPPORT;
    }
  }
}

void InterfaceGige::FillFrameInfo(DeviceGige& device) {
  // The device information is copied before api_mutex_ is taken, and api_mutex_ is then held for
  // the whole fill.
  const DeviceInfo info = device.device_info();
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  FrameInfo& f = frame_info_;
  f.handle = info.handle;
  // The optional pointers are cleared first, so any branch that finds nothing leaves them null.
  f.rgb_data.data = nullptr;
  f.app_data.data = nullptr;
  f.ext_info = nullptr;
  {
    std::lock_guard<std::mutex> image_lock(frames_.image_3d_lock_);
    const GigeFrames& g = frames_;
    // Depth and amplitude share one output size and channel count. Both use data type 2.
    f.depth_data.data_type = 2;
    f.depth_data.width = g.depth_out_width_;
    f.depth_data.height = g.depth_out_height_;
    f.depth_data.channels = g.depth_channels_;
    f.depth_data.data = g.depth_out_;
    f.amp_data.data_type = 2;
    f.amp_data.width = g.depth_out_width_;
    f.amp_data.height = g.depth_out_height_;
    f.amp_data.channels = g.depth_channels_;
    f.amp_data.data = g.amp_out_;
  }
  if (frames_.output_2d_format() == kOutputFormatJpeg) {
    // The encoded frame as it came: its bytes, by pointer.
    H264Data* frame = nullptr;
    if (device.get_rgb_data(&frame, false) && frame != nullptr && frame->data) {
      // For encoded frames, width holds the byte length and height and channels are 1. A missing
      // frame marks the 2-D stream with QZ_E_FRAME_LOSS and leaves the RGB data null.
      f.rgb_data.data_type = 0;
      f.rgb_data.width = static_cast<int32_t>(frame->data_len);
      f.rgb_data.height = 1;
      f.rgb_data.channels = 1;
      f.rgb_data.data = frame->data.get();
    } else {
      streaming_.set_stream_process_error(IMAGE_TYPE_RGB, QZ_E_FRAME_LOSS);
    }
  } else {
    std::lock_guard<std::mutex> image_lock(frames_.image_2d_lock_);
    const GigeFrames& g = frames_;
    f.rgb_data.data_type = g.data_type_2d_;
    f.rgb_data.width = g.rgb_out_width_;
    f.rgb_data.height = g.rgb_out_height_;
    f.rgb_data.channels = g.rgb_channels_;
    f.rgb_data.data = g.rgb_out_;
  }
  const int mode = frames_.algor_mode();
  switch (mode) {
    // Mode 1 sets only the kind, with no data.
    case 1:
      f.app_data.data_type = AlgorithmKind(mode);
      break;
    case 2:
    case 3:
      f.app_data.data_type = AlgorithmKind(mode);
      if (const std::shared_ptr<RawResultBlock> block = frames_.raw_result()) f.app_data.data = block->bytes.data();
      break;
    case 4:
      f.app_data.data_type = AlgorithmKind(mode);
      if (const std::shared_ptr<AvoidanceBlock> block = frames_.avoid_result()) f.app_data.data = &block->record;
      break;
    // Mode 5 and any unlisted mode use the generic block with kind 100, width set to its byte
    // count and height 1. If no block is present, the app fields are left alone apart from the
    // cleared pointer.
    default:
      if (const std::shared_ptr<GenericData> generic = frames_.generic_result()) {
        f.app_data.data_type = 100;
        f.app_data.data = generic->data;
        f.app_data.width = generic->size;
        f.app_data.height = 1;
      }
      break;
  }
  f.ext_info = &frame_info_ext_;
  // The timestamps are not set here and are logged as the record holds them.
  QZLOG(DEBUG) << device_name_ << " depth sensor_timestamp:" << f.depth_data.sensor_timestamp
               << " amp sensor_timestamp:" << f.amp_data.sensor_timestamp
               << " rgb sensor_timestamp:" << f.rgb_data.sensor_timestamp;
}

IntrinsicsArray* InterfaceGige::DerivedIntrinsics(DeviceGige& device, bool three_d) {
  const unsigned binning = CachedValue(device, three_d ? QZ_INT_3D_BINNING_MODE : QZ_INT_2D_BINNING_MODE);
  const unsigned offset_x = three_d ? CachedValue(device, QZ_INT_3D_IMAGE_OFFSET_X) : 0;
  const unsigned offset_y = three_d ? CachedValue(device, QZ_INT_3D_IMAGE_OFFSET_Y) : 0;
  // Binning 2 scales by 0.25 and binning 1 by 0.5. Any other value keeps full scale.
  const float s = binning == 2 ? 0.25f : (binning == 1 ? 0.5f : 1.0f);
  {
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock());
    GigeGeometry& g = geometry_;
    const int model = (three_d ? g.tof_parameters_ : g.rgb_parameters_).distortion_model;
    // Models 5 and 14 return the stored record as it is, without the warning.
    if (model == 5 || model == 14) return three_d ? &g.tof_intr_ : &g.rgb_intr_;
    const IntrinsicsArray& source = three_d ? g.raw_tof_intr_ : g.raw_rgb_intr_;
    IntrinsicsArray& out = three_d ? g.new_tof_intr_ : g.new_rgb_intr_;
    // Copying the whole source keeps the fields that are not scaled. For example, fx 1000 and cx
    // 640 with binning 1 and offset_x 20 give fx 500 and cx 300.
    out = source;
    out.fx = s * source.fx;
    out.fy = s * source.fy;
    out.cx = s * source.cx - static_cast<float>(offset_x);
    out.cy = s * source.cy - static_cast<float>(offset_y);
  }
  QZLOG(WARNING) << device_name_
                 << (three_d ? " use QZ_PTR_3D_INTRINSIC_PARAMETERS instead" : " use QZ_PTR_2D_INTRINSIC_PARAMETERS instead");
  return three_d ? &geometry_.new_tof_intr_ : &geometry_.new_rgb_intr_;
}

bool InterfaceGige::GetImgData(uint8_t** data, int& width, int& height, _ImageType type) {
  const std::shared_ptr<DeviceGige> device = Device();
  if (!device) {
    QZLOG(ERROR) << device_name_ << " device is NULL";
    return false;
  }
  // Raw and dtof frames come from the device's extended read and are checked against the sizes the
  // geometry reports.
  if (type == IMAGE_TYPE_RAW || type == IMAGE_TYPE_DTOF) {
    const bool raw = type == IMAGE_TYPE_RAW;
    Data d;
    if (!device->get_img_data_ex(type, d)) {
      QZLOG(ERROR) << device_name_ << (raw ? "get raw image failed" : " get dtof image failed");
      return false;
    }
    width = static_cast<int>(d.width);
    height = static_cast<int>(d.height);
    *data = d.buffer.get();
    const ImageSizeRecord sizes = geometry_.image_size();
    const int ew = raw ? sizes.raw_width : sizes.dtof_width;
    const int eh = raw ? sizes.raw_height : sizes.dtof_height;
    // Only pixel counts are compared, so 640x480 against an expected 480x640 passes.
    if (width * height != ew * eh) {
      if (raw) {
        QZLOG(ERROR) << device_name_ << " raw image size error" << " raw size:[" << ew << "," << eh
                     << "], real size:[" << width << ", " << height << "]";
      } else {
        QZLOG(ERROR) << device_name_ << " dtof image error, " << " raw size:[" << ew << "," << eh << " real width:["
                     << width << "," << height << "]";
      }
      return false;
    }
    return true;
  }
  if (type == IMAGE_TYPE_RGB) {
    // The caller holds image_2d_lock_.
    width = frames_.rgb_out_width_;
    height = frames_.rgb_out_height_;
    *data = static_cast<uint8_t*>(frames_.rgb_out_);
    return true;
  }
  // Depth, amplitude and other types go through the 16-bit reader, with the pointer reinterpreted
  // as bytes.
  uint16_t* shorts = nullptr;
  const bool ok = GetImgShortData(&shorts, width, height, type);
  *data = reinterpret_cast<uint8_t*>(shorts);
  return ok;
}

bool InterfaceGige::GetImgShortData(uint16_t** data, int& width, int& height, _ImageType type) {
  const std::shared_ptr<DeviceGige> device = Device();
  if (!device) {
    QZLOG(ERROR) << device_name_ << " device is NULL";
    return false;
  }
  // Types outside the range from depth to RGB are rejected before the switch.
  if (type < IMAGE_TYPE_DEPTH || type > IMAGE_TYPE_RGB) {
    QZLOG(ERROR) << device_name_ << " not support this imgtype:" << type;
    return false;
  }
  // Depth, amplitude and 2-D: the caller holds the image lock of that side.
  switch (type) {
    case IMAGE_TYPE_DEPTH:
    case IMAGE_TYPE_AMP:
      width = frames_.depth_out_width_;
      height = frames_.depth_out_height_;
      *data = static_cast<uint16_t*>(type == IMAGE_TYPE_DEPTH ? frames_.depth_out_ : frames_.amp_out_);
      return true;
    case IMAGE_TYPE_RGB:
      width = frames_.rgb_out_width_;
      height = frames_.rgb_out_height_;
      *data = static_cast<uint16_t*>(frames_.rgb_out_);
      return true;
    // Any in-range type other than depth, amplitude and RGB is read as the device's raw image. Its
    // pixel count is then compared with the raw size.
    default: {
      uint8_t* raw = nullptr;
      uint32_t pixel_format = 0;
      uint16_t payload_type = 0;
      if (!device->get_img_data(&raw, width, height, IMAGE_TYPE_RAW, pixel_format, payload_type)) {
        QZLOG(ERROR) << device_name_ << " get_img_data failed, imgtype:" << type;
        return false;
      }
      *data = reinterpret_cast<uint16_t*>(raw);
      const ImageSizeRecord sizes = geometry_.image_size();
      if (width * height != sizes.raw_width * sizes.raw_height) {
        QZLOG(ERROR) << device_name_ << " raw size:[" << sizes.raw_width << "," << sizes.raw_height << " real width:["
                     << width << "," << height << "]";
        return false;
      }
      return true;
    }
  }
}

}  // namespace SQAPI
