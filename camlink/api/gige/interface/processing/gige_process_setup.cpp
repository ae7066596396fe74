// InterfaceGige::update_image_process_info: sets the processing library up for the host's steps
// (W5 calibration, intrinsics, ROI and binning) and reads back the processed sizes, intrinsics and
// extrinsics.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capability/map_lock.h"
#include "datafuse_api.h"
#include "gige_registers.h"
#include "interface_gige.h"
#include "qz_log.h"
#include "repeat_log.h"
#include "state_texts.h"

namespace SQAPI {
namespace {

constexpr const char* kOperation = "update_image_process_info";

// Ids of the features read here, from the device object's cache.
constexpr int kRoiBottomRightX = 100;  // TOF_Roi_brx
constexpr int kRoiBottomRightY = 101;  // TOF_Roi_bry

// The rate-limited report of one set-up step: true when ok.
bool Report(const LogPlace& place, RepeatLogSite& site, bool ok, const std::string& message) {
  return RepeatLogCheck(place, site, ok, [&] { return message; });
}

float BinningFactor(unsigned int mode) { return mode == 1 ? 0.5f : mode == 2 ? 0.25f : 1.0f; }

QzMat FloatMat(int rows, int cols, float* data) { return QzMat{rows, cols, 5, 1, data, 0}; }
QzMat DoubleMat(int rows, int cols, double* data) { return QzMat{rows, cols, 6, 1, data, 0}; }

}  // namespace

QZ_STATE InterfaceGige::update_image_process_info(bool full, int force) {
  // One rate-limit site per set-up step, static and so shared by every call and every
  // InterfaceGige object; repeated failures of the same step are reported together rather than per
  // call.
  static RepeatLogSite w5_site, entry_points_site, tof_matrix_site, rgb_matrix_site, roi_3d_site, roi_2d_site,
      generic_3d_missing_site, generic_3d_site, generic_2d_missing_site, generic_2d_site, extrinsics_site;
  const std::shared_ptr<DeviceGige> device = Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;
  // Reads a feature through the device object's cache (third argument true); the lambda passes
  // back get_one_param's answer, which later lines use as the read's success.
  const auto cached = [&device](int id, unsigned int& value) { return device->get_one_param(id, value, true); };
  const ImageSizeRecord sizes = geometry_.image_size();
  // Entries of the raw size record: here 0 and 1 serve as the raw 3-D width and height, 11 and 12
  // as the raw 2-D width and height, 13–21 and 43–51 as the raw 2-D intrinsic values, and 22–30
  // and 31–33 as rotation and translation.
  const auto raw = [&sizes](int entry) { return GigeGeometry::RawInfo(sizes, entry); };
  const auto raw_int = [&raw](int entry) { return static_cast<int>(raw(entry)); };
  const std::string step = std::string(kOperation) + " ";
  void* handle = processing_.handle();
  // The library makes the handle at the first Init call that gets its address.
  struct HandleKeeper {
    GigeProcessing& processing;
    void*& handle;
    // Runs on every return from here on, early ones included, so a handle that any Init call wrote
    // through &handle is stored back into processing_.
    ~HandleKeeper() { processing.set_handle(handle); }
  } keeper{processing_, handle};

  // W5 calibration.
  if (full && device_type_ == 4002 && datafuse::InitW5Params_JsonString) {
    const DeviceInfo info = device->device_info();
    QZLOG(INFO) << "device_info.tof2_calib_string.c_str()" << info.tof2_calib_string;
    QZLOG(INFO) << "device_info.tof1_calib_string.c_str()" << info.tof1_calib_string;
    // The height is halved through an unsigned shift: a tof_height of 480 is passed as 240.
    const INIT_W5ALGO_PARAMS params{sizes.tof_width, static_cast<int>(static_cast<unsigned int>(sizes.tof_height) >> 1)};
    const int rc = datafuse::InitW5Params_JsonString(&handle, info.tof2_calib_string.c_str(),
                                                     info.tof1_calib_string.c_str(), params);
    if (!Report(QZ_LOG_PLACE, w5_site, rc == 0, step + "InitW5Params_JsonString")) return QZ_E_PROCESS_IMAGE_FAILED;
  }

  unsigned int depth_calibration = 0;
  cached(QZ_BOOL_ENABLE_TOF_DEPTH_CALIBE, depth_calibration);
  // With depth calibration on, or with no host steps in the mask, nothing past the W5 step runs
  // and the call still succeeds.
  if (depth_calibration) return QZ_SUCCESS;
  const int mask = processing_.host_mask();
  if (mask == 0) return QZ_SUCCESS;

  // A value whose read fails stays 0 and so counts as off below; a failed read is only logged.
  unsigned int u3 = 0, r = 0, z = 0, b3 = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, u2 = 0, b2 = 0;
  const bool read_u3 = cached(QZ_BOOL_ENABLE_3D_UNDISTORT, u3);
  const bool read_r = cached(QZ_INT_RGBD_ALIGN_MODE, r);
  const bool read_z = cached(QZ_BOOL_ENABLE_TOF_DISTANCETOZ, z);
  cached(QZ_INT_3D_BINNING_MODE, b3);
  cached(QZ_INT_3D_IMAGE_OFFSET_X, x0);
  cached(QZ_INT_3D_IMAGE_OFFSET_Y, y0);
  cached(kRoiBottomRightX, x1);
  cached(kRoiBottomRightY, y1);
  const bool read_u2 = cached(QZ_BOOL_ENABLE_2D_UNDISTORT, u2);
  const bool read_b2 = cached(QZ_INT_2D_BINNING_MODE, b2);
  if (!(read_u3 && read_r && read_z && read_u2 && read_b2)) {
    QZLOG(ERROR) << device_name_ << " get internal undistort or rgbd failed before get new image size";
  }
  // Align modes 1 and 2 force 2-D undistortion on, both for need_2d and for the 2-D flags.
  if (r == 1 || r == 2) u2 = 1;

  int max_width = 0, max_height = 0;
  FullDepthSize(max_width, max_height);
  // Compared with the unbinned full size: offsets 0,0 with corner 640,480 on a 640×480 sensor
  // gives false; any other corner gives true.
  const bool roi_changed = x0 != 0 || y0 != 0 || static_cast<int>(x1) != max_width ||
                           static_cast<int>(y1) != max_height;
  const bool registered_3d = r == 1 || r == 3;
  // Mask bit 0x100 alone is enough: with mask 0x100 the 3-D path runs whatever the modes are.
  const bool need_3d = ((mask & 0x0F) && (z || registered_3d || u3 || b3 || roi_changed)) || (mask & 0x100);
  const bool need_2d = (mask & 0xF0) && (b2 || u2 || r == 2);
  // A nonzero force makes the set-up run even when neither image needs host processing.
  if (!need_3d && !need_2d && force == 0) return QZ_SUCCESS;

  if (!GigeProcessing::LibraryLoaded()) return QZ_E_LOAD_DATAFUSELIB_ERROR;
  // The WithdistortModel entry points are not part of this check; when one is missing its call is
  // skipped, its code stays -1, and the step then fails.
  const bool bound = datafuse::GetImageSize && datafuse::GetIntrinsic && datafuse::GetExtrinsicParameters &&
                     datafuse::InitRoiAndBinning && datafuse::InitTofIntriMat && datafuse::InitRgbIntriMat &&
                     datafuse::InitIntriFromJsonString;
  if (!Report(QZ_LOG_PLACE, entry_points_site, bound,
              step + device_name_ + "{" + StateText(QZ_W_LOAD_DATAFUSELIB_ERROR) +
                  "} load function from DataFuse failed")) {
    return QZ_E_LOAD_DATAFUSELIB_ERROR;
  }

  // Intrinsics: from the camera's calibration text, else from the matrices.
  if (full) {
    std::string calibration;
    // An empty calibration text leaves rc at -1, so the matrix path below is used.
    device->operate_file_from_devmem(reg::CAMERA_CALIB_ORI_PARAM_REG, calibration, true);
    int rc = -1;
    if (!calibration.empty()) {
      QZLOG(INFO) << device_name_ << " calib_json: " << calibration;
      rc = datafuse::InitIntriFromJsonString(&handle, calibration.c_str(), raw_int(0), raw_int(1), raw_int(11),
                                             raw_int(12));
      // The lock covers only the raw records; ApplyCalibrationText failing is logged but does not
      // stop set-up, since rc alone picks the path.
      std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
      if (!ApplyCalibrationText(calibration, geometry_.raw_tof_intr_, geometry_.raw_rgb_intr_, geometry_.imu_extr_)) {
        QZLOG(ERROR) << device_name_ << " calib_json is illegal, raw intrinsics unchanged";
      }
    }
    // Taken when the camera had no calibration text or the library refused it.
    if (rc != 0) {
      QzIntrinsicParameters p;
      IntrinsicsArray tof_record, rgb_record;
      // Declared outside the branch because the FloatMat built in the else branch takes these
      // arrays' addresses and is read by the RGB Init call after the branch ends.
      float rotation_f[9], translation_f[3];
      {
        std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
        // With raw sizes present the raw ToF intrinsics are used at raw size; otherwise tof_intr_,
        // which an earlier run may have overwritten with the library's processed intrinsics, is
        // used at the current size.
        const bool raw_3d = raw(0) != 0 && raw(1) != 0;
        tof_record = raw_3d ? geometry_.raw_tof_intr_ : geometry_.tof_intr_;
        p.width = raw_3d ? raw_int(0) : sizes.tof_width;
        p.height = raw_3d ? raw_int(1) : sizes.tof_height;
      }
      IntrinsicToParameters(tof_record, p);
      int tof_rc = -1;
      if (datafuse::InitTofIntriMatWithdistortModel) {
        tof_rc = datafuse::InitTofIntriMatWithdistortModel(&handle, FloatMat(3, 3, p.K),
                                                           FloatMat(p.coefficient_count, 1, p.coefficients), p.width,
                                                           p.height, p.distortion_model);
      }
      if (!Report(QZ_LOG_PLACE, tof_matrix_site, tof_rc == 0, step + "InitTofIntriMat")) {
        return QZ_E_PROCESS_IMAGE_FAILED;
      }

      double rotation_d[9], translation_d[3];
      QzMat rotation, translation;
      QzIntrinsicParameters q;
      // Raw path: the two nine-value groups are packed in order into 18 floats, copied byte for
      // byte into rgb_record, and the extrinsics are passed as double matrices.
      if (raw(11) != 0 && raw(12) != 0) {
        float record[18];
        for (int i = 0; i < 9; ++i) record[i] = static_cast<float>(raw(13 + i));
        for (int i = 0; i < 9; ++i) record[9 + i] = static_cast<float>(raw(43 + i));
        std::memcpy(&rgb_record, record, sizeof record);
        q.width = raw_int(11);
        q.height = raw_int(12);
        for (int i = 0; i < 9; ++i) rotation_d[i] = raw(22 + i);
        for (int i = 0; i < 3; ++i) translation_d[i] = raw(31 + i);
        rotation = DoubleMat(3, 3, rotation_d);
        translation = DoubleMat(3, 1, translation_d);
      } else {
        {
          std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
          rgb_record = geometry_.rgb_intr_;
        }
        q.width = sizes.rgb_width;
        q.height = sizes.rgb_height;
        const DeviceInfo info = device->device_info();
        // Fallback path: the first nine values of tof_rgb_extr become the rotation and the next
        // three the translation, in float.
        std::copy(info.tof_rgb_extr, info.tof_rgb_extr + 9, rotation_f);
        std::copy(info.tof_rgb_extr + 9, info.tof_rgb_extr + 12, translation_f);
        rotation = FloatMat(3, 3, rotation_f);
        translation = FloatMat(3, 1, translation_f);
      }
      IntrinsicToParameters(rgb_record, q);
      int rgb_rc = -1;
      if (datafuse::InitRgbIntriMatWithdistortModel) {
        rgb_rc = datafuse::InitRgbIntriMatWithdistortModel(&handle, FloatMat(3, 3, q.K),
                                                           FloatMat(q.coefficient_count, 1, q.coefficients),
                                                           rotation, translation, q.width, q.height,
                                                           q.distortion_model);
      }
      if (!Report(QZ_LOG_PLACE, rgb_matrix_site, rgb_rc == 0, step + "InitRgbIntriMat")) {
        return QZ_E_PROCESS_IMAGE_FAILED;
      }
    }
  }

  // ROI and binning.
  unsigned int scale_3d = 0;
  // The scale is a percentage: 80 is passed as 0.8; a failed read passes 0.
  cached(QZ_INT_3D_UNDISTORT_SCALE, scale_3d);
  // 3-D ROI uses the offsets and bottom-right corner read earlier.
  int rc = datafuse::InitRoiAndBinning(&handle, IMAGE_SELECT_3D, static_cast<float>(scale_3d) / 100,
                                       BinningFactor(b3), static_cast<int>(x0), static_cast<int>(y0),
                                       static_cast<int>(x1), static_cast<int>(y1));
  if (!Report(QZ_LOG_PLACE, roi_3d_site, rc == 0, step + "InitRoiAndBinning")) return QZ_E_PROCESS_IMAGE_FAILED;
  // b2 is read again just before the 2-D call; the 2-D ROI is passed as all zeros.
  cached(QZ_INT_2D_BINNING_MODE, b2);
  unsigned int scale_2d = 0;
  if (!cached(QZ_INT_2D_UNDISTORT_SCALE, scale_2d)) {
    QZLOG(ERROR) << device_name_ << " get rgb undistort scale failed";
  }
  rc = datafuse::InitRoiAndBinning(&handle, IMAGE_SELECT_2D, static_cast<float>(scale_2d) / 100, BinningFactor(b2),
                                   0, 0, 0, 0);
  if (!Report(QZ_LOG_PLACE, roi_2d_site, rc == 0, step + "InitRoiAndBinning")) return QZ_E_PROCESS_IMAGE_FAILED;

  const std::string generic_missing = step + device_name_ + "{" + StateText(QZ_W_LOAD_DATAFUSELIB_ERROR) +
                                      "} load function GetIntrinsicGeneric from DataFuse failed";
  // Processed sizes and intrinsics of one image; 0 or the answer of the operation.
  const auto processed = [&](IMAGE_SELECT select, int flags, const char* kind, RepeatLogSite& missing_site,
                             RepeatLogSite& generic_site) -> QZ_STATE {
    // Seeded with the current size, because the library writes into these through pointers. The
    // lock is held across GetImageSize, so readers never see a half-updated width and height pair.
    int width = 0, height = 0;
    {
      std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
      width = select == IMAGE_SELECT_3D ? geometry_.depth_width_ : geometry_.rgb_width_;
      height = select == IMAGE_SELECT_3D ? geometry_.depth_height_ : geometry_.rgb_height_;
      const int got = datafuse::GetImageSize(handle, select, &width, &height, flags);
      if (got != 0) {
        // Code -3 becomes QZ_E_IMAGE_SIZE_ERROR; any other nonzero code is returned as a QZ_STATE
        // unchanged.
        const QZ_STATE answer = got == -3 ? QZ_E_IMAGE_SIZE_ERROR : static_cast<QZ_STATE>(got);
        QZLOG(ERROR) << device_name_ << "{" << StateText(answer) << "} GetImageSize of " << kind << " failed";
        return answer;
      }
      // For output format 5 the 2-D height is scaled by 1.5: 720 becomes 1080.
      if (select == IMAGE_SELECT_2D && frames_.output_2d_format() == 5) height = static_cast<int>(height * 1.5);
      (select == IMAGE_SELECT_3D ? geometry_.depth_width_ : geometry_.rgb_width_) = width;
      (select == IMAGE_SELECT_3D ? geometry_.depth_height_ : geometry_.rgb_height_) = height;
    }
    QZLOG(WARNING) << device_name_ << " update " << kind << " image size from DataFuse[" << width << "," << height
                   << "]";
    // Without GetIntrinsicGeneric the sizes just stored stay, and a warning state is returned.
    if (!Report(QZ_LOG_PLACE, missing_site, static_cast<bool>(datafuse::GetIntrinsicGeneric), generic_missing)) {
      return QZ_W_LOAD_DATAFUSELIB_ERROR;
    }
    QzMat k{}, d{};
    int model = 0;
    const int got = datafuse::GetIntrinsicGeneric(handle, select, &k, &d, &model, flags);
    if (!Report(QZ_LOG_PLACE, generic_site, got == 0, step + "GetIntrinsicGeneric")) {
      return QZ_E_PROCESS_IMAGE_FAILED;
    }
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
    // The processed intrinsics replace tof_intr_ or rgb_intr_.
    IntrinsicFromMats(k, d, select == IMAGE_SELECT_3D ? geometry_.tof_intr_ : geometry_.rgb_intr_);
    return QZ_SUCCESS;
  };

  // A failing image returns at once, so the extrinsics are then not read.
  if (device->is_opened() && IsStreamKindActive(0) && need_3d) {
    // For example, mask 0x0E with u3 set and r equal to 1 gives 1|2|4 = 7; mask 0x02 alone gives
    // 1.
    const int flags = ((mask & 0x2) ? 1 : 0) | ((mask & 0x4) && u3 ? 2 : 0) | ((mask & 0x8) && registered_3d ? 4 : 0);
    const QZ_STATE answer = processed(IMAGE_SELECT_3D, flags, "tof", generic_3d_missing_site, generic_3d_site);
    if (answer != QZ_SUCCESS) return answer;
  }
  if (IsStreamKindActive(1) && need_2d) {
    // For example, mask 0x70 with u2 set and r equal to 2 gives 1|2|8 = 11.
    const int flags = ((mask & 0x10) ? 1 : 0) | ((mask & 0x20) && u2 ? 2 : 0) | ((mask & 0x40) && r == 2 ? 8 : 0);
    const QZ_STATE answer = processed(IMAGE_SELECT_2D, flags, "rgb", generic_2d_missing_site, generic_2d_site);
    if (answer != QZ_SUCCESS) return answer;
  }

  // Align modes 1 and 3 give 4 and mode 2 gives 8, matching the bits used in the image flags
  // above; any other mode gives 0.
  const int extrinsic_flags = registered_3d ? 4 : r == 2 ? 8 : 0;
  double rotation[9] = {0}, translation[3] = {0};
  rc = datafuse::GetExtrinsicParameters(handle, rotation, translation, extrinsic_flags);
  if (!Report(QZ_LOG_PLACE, extrinsics_site, rc == 0, step + "GetExtrinsicParameters")) {
    return QZ_E_PROCESS_IMAGE_FAILED;
  }

  // The lock is held to the end, covering the extrinsics, RebuildParameters and the copies.
  std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
  GigeGeometry& g = geometry_;
  for (int i = 0; i < 9; ++i) g.tof_extr_[i] = static_cast<float>(rotation[i]);
  for (int i = 0; i < 3; ++i) g.tof_extr_[9 + i] = static_cast<float>(translation[i]);
  g.RebuildParameters();
  // Only fx, fy, cx and cy are copied into the new_ records; their other fields are not touched
  // here.
  g.new_tof_intr_.fx = g.tof_intr_.fx;
  g.new_tof_intr_.fy = g.tof_intr_.fy;
  g.new_tof_intr_.cx = g.tof_intr_.cx;
  g.new_tof_intr_.cy = g.tof_intr_.cy;
  g.new_rgb_intr_.fx = g.rgb_intr_.fx;
  g.new_rgb_intr_.fy = g.rgb_intr_.fy;
  g.new_rgb_intr_.cx = g.rgb_intr_.cx;
  g.new_rgb_intr_.cy = g.rgb_intr_.cy;
  return QZ_SUCCESS;
}

}  // namespace SQAPI
