// Extended device information: calibration, hardware status, quality record, the refresh of the
// feature cache, 2-D encode type and rotation; image sizes; identity, address and ROI writes.
#include <cstring>
#include <sstream>
#include <string>

#include "calibration_data.h"
#include "common.h"
#include "device_gige.h"
#include "filter_json.h"
#include "gige_registers.h"
#include "gvcp_channel.h"
#include "qz_camera_features.h"
#include "qz_log.h"
#include "repeat_log.h"

namespace SQAPI {
namespace {

// Device type 4002 carries its calibration as text for two cameras instead of binary parameter
// blocks.
constexpr int kTwoTofModel = 4002;
constexpr uint32_t kRgbRotationRegister = 0x10000120;
constexpr unsigned short kRawSizeInfoBytes = sizeof(ImageSizeInfo::raw_size_info);
constexpr unsigned short kCustomIdBytes = 128;
constexpr unsigned short kIntrinsicsBytes = kIntrinsicsCount * 8;
// Each calibration value is sent as an 8-byte double.
constexpr unsigned short kExtrinsicsBytes = kExtrinsicsCount * 8;

// Ids that the cache refresh leaves out: commands and the firmware name.
constexpr int kNotRefreshed[] = {QZ_STRING_FIRMWARE_NAME, QZ_CMD_RESTART_DEVICE, QZ_CMD_RESET_PARAM,
                                 QZ_CMD_SOFTWARE_TRIGGER, QZ_CMD_SAVE_PARAM,     QZ_CMD_SAVE_DEFAULT_PARARM};

// Hardware status bit k -> its label; it is stored at position 31 - k of the status array.
constexpr const char* kStatusLabels[] = {"tofsensor_status",   "rgbsensor_status",  "ldLeftTemp_status",
                                         "ldRightTemp_status", "sensorTemp_status", "rtc_status",
                                         "imu_status",         "extend_status"};
// Status bit k is stored at position 31 - k. For example, bit 0 (tofsensor) goes to position 31,
// and bit 7 (extend) goes to position 24.
constexpr int kStatusPositions = 32;

// Linear scan of kNotRefreshed: any listed id returns false, and every other id returns true.
bool Refreshed(int id) {
  for (int skipped : kNotRefreshed) {
    if (skipped == id) return false;
  }
  return true;
}

const char* QualityText(unsigned char result) {
  // Any value other than 1 or 0 prints NG.
  if (result == 1) return " OK ";
  if (result == 0) return " NO CHECK ";
  return " NG ";
}

// One WARNING line: the device name, the label (with its camera mark) and every value followed by a blank.
void LogArray(const std::string& name, const char* label, const char* mark, const float* values, int count) {
  std::ostringstream line;
  // Each value is followed by one blank, so the line ends with a blank.
  for (int i = 0; i < count; ++i) line << values[i] << " ";
  QZLOG(WARNING) << name << label << mark << line.str();
}

// The register of a feature id of the map (0 when it has none; never for the ids used here).
uint32_t RegisterOf(int feature_id) {
  // The result of the lookup is ignored: an unmapped id gives address 0.
  uint32_t address = 0;
  FindFeatureRegister(feature_id, address);
  return address;
}

// A dotted IPv4 text as the 32-bit number of the address registers.
bool AddressValue(const std::string& text, uint32_t& value) { return !text.empty() && ResolveIpv4(text, value); }

}  // namespace

// count is limited to 0 to kIntrinsicsCount because block is sized for intrinsics. A reply longer
// than the request fails. out is left untouched on any failure before the conversion, and the
// conversion's result becomes the return value.
bool DeviceGige::read_calibration_block(unsigned int address, float* out, int count) {
  // Bytes the camera did not send read as zero.
  unsigned char block[kIntrinsicsBytes] = {0};
  if (count < 0 || count > kIntrinsicsCount) return false;
  const unsigned short bytes = static_cast<unsigned short>(count * 8);
  unsigned short received = 0;
  if (!get_mem(address, bytes, block, received, false) || received > bytes) return false;
  return DoublesToFloats(wire::Bytes(block, bytes), out, static_cast<size_t>(count));
}

// Camera 0 uses the tof1 text and the first arrays, and camera 1 uses the tof2 text and the second
// arrays (marked "2"). The arrays are logged only after operate_camera_intr returns QZ_SUCCESS.
void DeviceGige::read_calibration_text(int camera_index) {
  DeviceInfo& info = device_info_;
  const bool first = camera_index == 0;
  std::string& text = first ? info.tof1_calib_string : info.tof2_calib_string;
  if (operate_camera_intr(text, camera_index, true) != QZ_SUCCESS) return;
  const std::string name = info.GetDeviceName(false);
  const char* mark = first ? " " : "2 ";
  LogArray(name, " TOF_Intr", mark, first ? info.tof_intr : info.tof_intr2, kIntrinsicsCount);
  LogArray(name, " RGB_Intr", mark, first ? info.rgb_intr : info.rgb_intr2, kIntrinsicsCount);
  LogArray(name, " RD_TD_RGB_Extr", mark, first ? info.tof_rgb_extr : info.tof_rgb_extr2, kExtrinsicsCount);
  LogArray(name, " RD_TD_VirtualTOF_Extr", mark, first ? info.virtual_tof_extr : info.virtual_tof_extr2,
           kExtrinsicsCount);
  LogArray(name, " TOF_RGB_DistCoeffs", mark, first ? info.dist_coeffs : info.dist_coeffs2, kDistCoeffsCount);
  bool unified = false;
  // The unified_depth flag is optional; when the key is missing, nothing is logged.
  if (findJsonValueByKey<bool>(text, "unified_depth", &unified, false)) {
    QZLOG(WARNING) << name << (first ? " tof1 unified_depth:" : " tof2 unified_depth:") << unified;
  }
}

// Runs its stages in order: calibration, hardware status, quality, feature cache, encode type,
// rotation. Without force, the first failing stage returns false. With force, every stage runs and
// the result reports whether all of them succeeded. A failed calibration read on the binary path
// returns false even when force is set.
bool DeviceGige::get_device_info_extend(bool force) {
  const std::string name = device_info_.GetDeviceName(false);
  DeviceInfo& info = device_info_;
  if (info.device_type != kTwoTofModel) {
    // All three blocks are read before any array changes.
    unsigned char tof[kIntrinsicsBytes] = {0};
    unsigned char rgb[kIntrinsicsBytes] = {0};
    unsigned char extr[kExtrinsicsBytes] = {0};
    // received is shared by the three reads; each check uses the value from its own read.
    unsigned short received = 0;
    const auto read = [&](uint32_t address, unsigned char* block, unsigned short bytes) {
      return get_mem(address, bytes, block, received, false) && received <= bytes;
    };
    if (!read(reg::TOF_INTR_PARAM_REG, tof, kIntrinsicsBytes) ||
        !read(reg::RGB_INTR_PARAM_REG, rgb, kIntrinsicsBytes) || !read(reg::TOF_EXTR_REG, extr, kExtrinsicsBytes)) {
      QZLOG(ERROR) << name << " get tof or rgb intr failed when get_device_hardware_info";
      return false;
    }
    // The arrays change only after all three blocks were read. The conversion results are not
    // checked here.
    DoublesToFloats(tof, info.tof_intr, kIntrinsicsCount);
    DoublesToFloats(rgb, info.rgb_intr, kIntrinsicsCount);
    DoublesToFloats(extr, info.tof_rgb_extr, kExtrinsicsCount);
    LogArray(name, " TOF_Intr", " ", info.tof_intr, kIntrinsicsCount);
    LogArray(name, " RGB_Intr", " ", info.rgb_intr, kIntrinsicsCount);
    LogArray(name, " RD_TD_RGB_Extr", " ", info.tof_rgb_extr, kExtrinsicsCount);
  } else {
    // An unreadable text is logged by operate_camera_intr; the open goes on without it.
    read_calibration_text(0);
    read_calibration_text(1);
  }

  // log_all true lists every status label, not only the set ones.
  bool ok = get_system_status(true);
  if (!force && !ok) return false;

  unsigned char* quality = nullptr;
  unsigned int quality_size = 2;
  // Two bytes: the quality test result and the APD check result.
  const bool quality_read = oper_custom_mem(0, 0, &quality, quality_size, false);
  ok = ok && quality_read;
  // The results are printed only when the hardware status was also read, so with force and a
  // failed status read, nothing is logged here.
  if (ok) {
    QZLOG(INFO) << name << " quality test " << QualityText(quality[0]) << " apd check result "
                << QualityText(quality[1]);
  }
  if (!force && !ok) {
    QZLOG(ERROR) << name << " get device quality and apd result failed";
    return false;
  }

  // The refresh is called before ok is tested, so with force it runs even after earlier failures.
  ok = refresh_feature_cache(force) && ok;
  if (!force && !ok) return false;

  unsigned int enc_type = 0;
  // The encode type comes from the cache filled just above. Both copies are updated under the
  // lock; without a cached value, both keep their old values.
  if (cached_param(QZ_INT_2D_ENCODE_TYPE, enc_type)) {
    std::lock_guard<std::mutex> lock(device_info_mutex_);
    info.rgb_enc_type = static_cast<int>(enc_type);
    rgb_enc_type_ = info.rgb_enc_type;
  }
  unsigned int rotation = 0;
  const bool rotation_read = get_reg<unsigned int>(kRgbRotationRegister, rotation, gvcp_timing::kRegisterMs);
  if (rotation_read) info.rgb_rotation = static_cast<int>(rotation);
  unsigned int sync = 0;
  // The sync-frame flag is false when the id is not cached or its value is 0.
  is_enable_sync_frame = cached_param(QZ_BOOL_ENABLE_SYNC_FRAME, sync) && sync != 0;
  QZLOG(INFO) << name << " rgb encode type:" << info.rgb_enc_type;
  return ok && rotation_read;
}

// Every mapped register once. force false stops at the first unreadable one; force true reads an
// unreadable register a second time and goes on, and the result is false when any stayed unreadable.
bool DeviceGige::refresh_feature_cache(bool force) {
  // Ids in kNotRefreshed are skipped. Each value that is read replaces its cache entry through
  // store_param.
  bool all_read = true;
  for (const auto& entry : feature_register_map) {
    if (!Refreshed(entry.first)) continue;
    unsigned int address = entry.second;
    unsigned int value = 0;
    bool read = get_reg<unsigned int>(address, value, gvcp_timing::kRegisterMs);
    if (!read && !force) {
      QZLOG(ERROR) << device_info_.GetDeviceName(false)
                   << " get device extend info failed, reg_addr:" << get_regname(address);
      return false;
    }
    if (!read) read = get_reg<unsigned int>(address, value, gvcp_timing::kRegisterMs);
    if (read) {
      store_param(entry.first, value);
    } else {
      all_read = false;
    }
  }
  return all_read;
}

bool DeviceGige::get_system_status(bool log_all) {
  unsigned int status = 0;
  // The failure warning is printed at most once in 100 calls.
  if (!get_reg<unsigned int>(reg::HARDWARE_STATUS_REG, status, gvcp_timing::kRegisterMs)) {
    QZLOG_EVERY_N(100, WARNING) << "get_reg(hardware_status_reg, hard_status) failed";
    return false;
  }
  std::string text;
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(device_info_mutex_);
    // Only the low 8 bits are used; array positions below 24 are not written here. For example,
    // status 0x05 with log_all false sets positions 31 and 29 and gives the text "
    // tofsensor_status:1 ldLeftTemp_status:1".
    for (int k = 0; k < 8; ++k) {
      const int bit = static_cast<int>((status >> k) & 1u);
      device_info_.system_status[kStatusPositions - 1 - k] = bit;
      if (bit != 0 || log_all) text += std::string(" ") + kStatusLabels[k] + ":" + std::to_string(bit);
    }
    // Scans the whole array, so nonzero values at positions not written above also trigger the
    // warning.
    for (int position : device_info_.system_status) any = any || position != 0;
  }
  if (any) QZLOG_EVERY_N(100, WARNING) << device_info_.GetDeviceName(false) << " hardware_status " << text;
  return true;
}

bool DeviceGige::get_image_size(ImageSizeInfo& sizes, bool with_raw_info) {
  struct SizePair {
    int width_id;
    int height_id;
    int32_t* width;
    int32_t* height;
  };
  const SizePair pairs[] = {
      {QZ_INT_3D_IMAGE_WIDTH, QZ_INT_3D_IMAGE_HEIGHT, &sizes.tof_width, &sizes.tof_height},
      {QZ_INT_2D_IMAGE_WIDTH, QZ_INT_2D_IMAGE_HEIGHT, &sizes.rgb_width, &sizes.rgb_height},
      {QZ_INT_RAW_WIDTH, QZ_INT_RAW_HEIGHT, &sizes.raw_width, &sizes.raw_height},
      {QZ_INT_DTOF_IMAGE_WIDTH, QZ_INT_DTOF_IMAGE_HEIGHT, &sizes.dtof_width, &sizes.dtof_height},
  };
  // A width or height that was read is written to sizes even when its partner failed. Only pairs
  // with both values read reach the cache.
  bool all_read = true;
  bool pair_read[4] = {false, false, false, false};
  for (int i = 0; i < 4; ++i) {
    const SizePair& p = pairs[i];
    unsigned int width = 0;
    unsigned int height = 0;
    const bool w = get_reg<unsigned int>(RegisterOf(p.width_id), width, gvcp_timing::kRegisterMs);
    if (w) *p.width = static_cast<int32_t>(width);
    const bool h = get_reg<unsigned int>(RegisterOf(p.height_id), height, gvcp_timing::kRegisterMs);
    if (h) *p.height = static_cast<int32_t>(height);
    pair_read[i] = w && h;
    all_read = all_read && pair_read[i];
  }
  {
    // The cache is updated under the write guard in one pass, after all registers were read.
    auto hold = MakeWriteGuard(params_guard_);
    for (int i = 0; i < 4; ++i) {
      if (!pair_read[i]) continue;
      params_[pairs[i].width_id] = static_cast<unsigned int>(*pairs[i].width);
      params_[pairs[i].height_id] = static_cast<unsigned int>(*pairs[i].height);
    }
  }
  if (with_raw_info) {
    unsigned short received = 0;
    // A failed raw-info read returns false even when all sizes were read.
    if (!get_mem(reg::raw_size_info_addr, kRawSizeInfoBytes, sizes.raw_size_info, received, false) ||
        received > kRawSizeInfoBytes) {
      return false;
    }
  }
  return all_read;
}

bool DeviceGige::get_custom_id(std::string& id) {
  // One extra zero byte keeps a full 128-byte id terminated. On failure, the id is cleared.
  char buffer[kCustomIdBytes + 1] = {0};
  unsigned short received = 0;
  const bool result =
      get_mem(reg::QZ_STRING_CUSTOM_ID, kCustomIdBytes, buffer, received, false) && received <= kCustomIdBytes;
  id = result ? std::string(buffer) : std::string();
  QZLOG(WARNING) << device_info_.GetDeviceName(false) << " get_custom_id, ret:" << result;
  return result;
}

bool DeviceGige::set_custom_id(const std::string& id) {
  // The whole block is written, so that a shorter id leaves nothing of a longer one behind.
  if (id.size() > kCustomIdBytes) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " set_custom_id failed, custom id longer than "
                 << kCustomIdBytes << " bytes, len:" << id.size();
    return false;
  }
  // An id of exactly 128 bytes is written with no terminating zero; shorter ids are zero-padded.
  char block[kCustomIdBytes] = {0};
  std::memcpy(block, id.data(), id.size());
  const bool result = set_mem(reg::QZ_STRING_CUSTOM_ID, block, kCustomIdBytes);
  QZLOG(WARNING) << device_info_.GetDeviceName(false) << " set_custom_id, ret:" << result;
  return result;
}

bool DeviceGige::set_camera_info(std::string mac, std::string sn, std::string camera_id) {
  const struct {
    uint32_t address;
    std::string* text;
    const char* label;
  } fields[] = {
      {reg::MODIFY_MAC_ADDR, &mac, " mac:"},
      {reg::MODIFY_SN_ADDR, &sn, " sn:"},
      {reg::MODIFY_VENID_ADDR, &camera_id, " cameraid:"},
  };
  bool result = true;
  for (const auto& f : fields) {
    // Empty fields are skipped and not written. The others are sent at their exact length, without
    // a terminating zero.
    if (f.text->empty()) continue;
    const bool written = set_mem(f.address, &(*f.text)[0], static_cast<unsigned short>(f.text->size()));
    result = result && written;
    // The result is accumulated, so after the first failed write every later line shows 0.
    QZLOG(WARNING) << device_info_.GetDeviceName(false) << " set_camera_info, ret:" << result << f.label << *f.text;
  }
  return result;
}

bool DeviceGige::set_camera_ipv4(std::string ip, std::string mask, std::string gateway) {
  static RepeatLogSite open_site;
  static RepeatLogSite ip_site;
  static RepeatLogSite mask_site;
  static RepeatLogSite gateway_site;
  const std::string name = device_info_.GetDeviceName(false);
  const auto message = [&](const char* text) { return [&name, text] { return "set_camera_ipv4 " + name + text; }; };
  // Checks run in order: opened, ip, mask, gateway, then the clash with the local address. Each
  // check has its own repeat-log site, and any failure returns before any write.
  if (!RepeatLogCheck(QZ_LOG_PLACE, open_site, is_opened_, message("not open"))) return false;
  uint32_t ip_value = 0;
  uint32_t mask_value = 0;
  uint32_t gateway_value = 0;
  if (!RepeatLogCheck(QZ_LOG_PLACE, ip_site, AddressValue(ip, ip_value), message("ip param illegal"))) return false;
  if (!RepeatLogCheck(QZ_LOG_PLACE, mask_site, AddressValue(mask, mask_value), message("mask param illegal")))
    return false;
  if (!RepeatLogCheck(QZ_LOG_PLACE, gateway_site, AddressValue(gateway, gateway_value),
                      message("getway param illegal"))) {
    return false;
  }
  if (ip == device_info_.localip) {
    QZLOG(ERROR) << "modify dst ip:" << ip << " is same as local host ip:" << device_info_.localip
                 << " please ensure dst camera ip different local host ip";
    return false;
  }
  // All three registers are written even when an earlier write fails; the result is true only when
  // all three succeeded.
  const bool ip_written = set_reg<unsigned int>(reg::IP_REG, ip_value, gvcp_timing::kRegisterMs);
  const bool mask_written = set_reg<unsigned int>(reg::IP_MASK_REG, mask_value, gvcp_timing::kRegisterMs);
  const bool gateway_written = set_reg<unsigned int>(reg::IP_GETWAY_REG, gateway_value, gvcp_timing::kRegisterMs);
  const bool result = ip_written && mask_written && gateway_written;
  QZLOG(WARNING) << name << " set_camera_ipv4, ret:" << result << " src_ip:" << device_info_.remoteip
                 << " dst_ip:" << ip << " mask:" << mask << " getway:" << gateway;
  return result;
}

bool DeviceGige::set_roi_offset(int offset_x, int offset_y, int roi_brx, int roi_bry) {
  // ROI changes are refused while the stream is running.
  if (is_started_) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " please stop stream before set_roi_offset";
    return false;
  }
  const struct {
    int id;
    int value;
  } roi[] = {
      {QZ_INT_3D_IMAGE_OFFSET_X, offset_x},
      {QZ_INT_3D_IMAGE_OFFSET_Y, offset_y},
      {TOF_Roi_brx, roi_brx},
      {TOF_Roi_bry, roi_bry},
  };
  std::map<unsigned int, unsigned int> registers;
  // Keyed by register address, so the whole ROI goes in one list write.
  for (const auto& r : roi) registers[RegisterOf(r.id)] = static_cast<unsigned int>(r.value);
  if (!set_reg_list(registers)) return false;
  ImageSizeInfo sizes;
  // Refreshes the cached image sizes, which change with the ROI, before saving.
  if (!get_image_size(sizes, false)) return false;
  const bool saved = set_reg<int>(RegisterOf(QZ_CMD_SAVE_PARAM), 1, gvcp_timing::kRegisterMs);

  unsigned int values[4] = {0, 0, 0, 0};
  bool read_back = true;
  // Stops at the first failed read-back. The cache is updated only when the save and all four
  // read-backs succeeded.
  for (int i = 0; i < 4 && read_back; ++i) {
    read_back = get_reg<unsigned int>(RegisterOf(roi[i].id), values[i], gvcp_timing::kRegisterMs);
  }
  if (saved && read_back) {
    auto hold = MakeWriteGuard(params_guard_);
    for (int i = 0; i < 4; ++i) params_[roi[i].id] = values[i];
  }
  // A failed re-read keeps the previous intrinsics: zeros would reach the depth-to-points tables.
  const bool intrinsics = read_calibration_block(reg::TOF_INTR_PARAM_REG, device_info_.tof_intr, kIntrinsicsCount);
  // The result is false if the save, a read-back or the intrinsics read failed, even though the
  // ROI registers were already written.
  return saved && read_back && intrinsics;
}

}  // namespace SQAPI
