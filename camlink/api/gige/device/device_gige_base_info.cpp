// Base information of an opened camera (bootstrap values, MAC, identity and version texts, device
// type) and the firmware-version check with the host-time write.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "device_gige.h"
#include "firmware_version.h"
#include "gige_registers.h"
#include "gvcp_channel.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

constexpr uint32_t kImuTypeRegister = 0x40002508;
constexpr size_t kVersionTextBytes = 32;
constexpr size_t kSerialBytes = 16;
// The largest of the three text sizes; read_text's buffer is sized from it plus one, so the other
// two blocks also fit and keep a terminating zero.
constexpr size_t kCameraIdBytes = 48;

// Camera-type register value -> device type; values not listed are the device type themselves.
struct ModelCode {
  uint32_t code;
  int device_type;
};
// Checked in order by DeviceTypeOfModel. For example, a camera-type value of 21 becomes device
// type 2002, while a value of 7, which is not listed, stays 7.
constexpr ModelCode kModelCodes[] = {
    {4, 1005}, {5, 1003}, {6, 1004}, {20, 2001}, {21, 2002}, {22, 2003}, {23, 2004}, {30, 4002}, {40, 6001},
};

// Linear search. The first entry whose code matches wins, and any other code is returned unchanged
// as the device type.
int DeviceTypeOfModel(uint32_t code) {
  for (const ModelCode& m : kModelCodes) {
    if (m.code == code) return m.device_type;
  }
  return static_cast<int>(code);
}

std::string UpperCase(std::string text) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 0x7F; those bytes pass
  // through unchanged in the default locale.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

const char* Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

// With force false, the first failed read returns false. With force true, the text and model reads
// go on past failures, but the result is still false. The bootstrap and MAC reads always stop at a
// failure, and they do so before any field of device_info_ changes.
bool DeviceGige::get_device_base_info(bool force) {
  const std::string& remote = device_info_.remoteip;
  const struct {
    uint32_t address;
    uint32_t* value;
  } bootstrap[] = {
      {reg::GVCP_CAPABILITY_ADDR, &gvcp_capability_},
      {reg::PRI_APP_PORT, &pri_app_port_},
      {reg::NUM_OF_STREAM_CHANNELS, &num_stream_channels_},
      {reg::STREAM_CHANN_CAPABILITY, &stream_chann_capability_},
      {reg::MESS_CHANNEL_CAPABILITY, &mess_channel_capability_},
  };
  // These five values go straight into members, not into the copied record. A failure part-way
  // leaves the earlier ones already updated.
  for (const auto& b : bootstrap) {
    if (!get_reg<unsigned int>(b.address, *b.value, gvcp_timing::kRegisterMs)) {
      QZLOG(ERROR) << remote << " get_device_base_info failed";
      return false;
    }
  }
  unsigned int high = 0;
  unsigned int low = 0;
  // Each half is one register. Both must be read before the record is touched.
  if (!get_reg<unsigned int>(reg::HIGH_MAC_REG, high, gvcp_timing::kRegisterMs) ||
      !get_reg<unsigned int>(reg::LOW_MAC_REG, low, gvcp_timing::kRegisterMs)) {
    QZLOG(ERROR) << remote << " get mac failed when get_device_base_info";
    return false;
  }
  // Read into a copy whose fields are stored under device_info_mutex_ however the reading ends: the
  // reconnection runs this while API threads copy the record.
  DeviceInfo fresh;
  {
    std::lock_guard<std::mutex> lock(device_info_mutex_);
    fresh = device_info_;
  }
  // The destructor copies the nine fields back under the lock on every return after this point,
  // including the early ones. Fields not yet read keep the values copied above. commit is declared
  // after fresh, so it is destroyed first, while its reference is still valid.
  struct Commit {
    DeviceGige& device;
    const DeviceInfo& read;
    ~Commit() {
      std::lock_guard<std::mutex> lock(device.device_info_mutex_);
      DeviceInfo& to = device.device_info_;
      to.mac_high = read.mac_high;
      to.mac_low = read.mac_low;
      to.mac = read.mac;
      to.handle = read.handle;
      to.firmware_ver = read.firmware_ver;
      to.algor_version = read.algor_version;
      to.serial_number = read.serial_number;
      to.cameraid = read.cameraid;
      to.device_type = read.device_type;
    }
  } commit{*this, fresh};
  // Only the low 16 bits of the high register belong to the MAC. For example, high 0x00001A2B and
  // low 0x3C4D5E6F give mac 0x1A2B3C4D5E6F, which is formatted as "1a:2b:3c:4d:5e:6f".
  fresh.mac_high = static_cast<uint16_t>(high & 0xFFFF);
  fresh.mac_low = low;
  const uint64_t mac = (static_cast<uint64_t>(fresh.mac_high) << 32) | low;
  // Six two-digit groups and five colons make 17 characters, plus the terminating zero.
  char mac_text[18];
  std::snprintf(mac_text, sizeof mac_text, "%02x:%02x:%02x:%02x:%02x:%02x", static_cast<unsigned>(mac >> 40) & 0xFF,
                static_cast<unsigned>(mac >> 32) & 0xFF, static_cast<unsigned>(mac >> 24) & 0xFF,
                static_cast<unsigned>(mac >> 16) & 0xFF, static_cast<unsigned>(mac >> 8) & 0xFF,
                static_cast<unsigned>(mac) & 0xFF);
  fresh.mac = mac_text;
  // A zero MAC keeps the previous handle unless force is set.
  if (force || mac != 0) fresh.handle = mac;

  bool result = true;
  // A text block up to its first zero byte; false when it was not read.
  const auto read_text = [&](uint32_t address, size_t bytes, std::string& text) {
    char buffer[kCameraIdBytes + 1] = {0};
    unsigned short received = 0;
    if (!get_mem(address, static_cast<unsigned short>(bytes), buffer, received, false)) return false;
    text = buffer;
    return true;
  };
  // Records each failure in result. It returns true, meaning go on, when the step succeeded or
  // force is set.
  const auto step = [&](bool ok) {
    result = result && ok;
    return ok || force;
  };

  // Reads run in this order: firmware version, algorithm version, serial, camera id, then model.
  // Without force, a failure leaves the later fields at their previous values.
  if (!step(read_text(reg::FIREWARE_VER_REQ, kVersionTextBytes, fresh.firmware_ver))) return false;
  const bool algor_read = read_text(reg::ALGO_VER_REG, kVersionTextBytes, fresh.algor_version);
  if (algor_read) QZLOG(INFO) << "device algor_version:" << fresh.algor_version;
  if (!step(algor_read)) return false;
  const bool serial_read = read_text(reg::SN_REG, kSerialBytes, fresh.serial_number);
  // Upper-cased only after a successful read, so a failed read keeps the old text as copied.
  if (serial_read) fresh.serial_number = UpperCase(fresh.serial_number);
  if (!step(serial_read)) return false;
  const bool id_read = read_text(reg::MANUFACTURER_INFO_REG, kCameraIdBytes, fresh.cameraid);
  if (id_read) fresh.cameraid = UpperCase(fresh.cameraid);
  if (!step(id_read)) return false;

  unsigned int model = 0;
  const bool model_read = get_reg<unsigned int>(reg::CAMERA_TYPE_REG, model, gvcp_timing::kRegisterMs);
  if (model_read) {
    fresh.device_type = DeviceTypeOfModel(model);
    // Only these two device types raise the retry and no-data limits. Other types leave both
    // members at whatever they held before.
    if (fresh.device_type == 2002 || fresh.device_type == 4002) {
      retry_count_ = 100;
      no_data_limit_ = 50;
    }
  }
  if (!step(model_read)) return false;

  unsigned int imu_type = 0;
  // The IMU type is optional: a failure is only logged and does not change the result.
  if (get_reg<unsigned int>(kImuTypeRegister, imu_type, gvcp_timing::kRegisterMs)) {
    imu_coefficient.imu_type = static_cast<int32_t>(imu_type);
    QZLOG(WARNING) << "imu_coefficient.imu_type " << imu_coefficient.imu_type;
  } else {
    QZLOG(WARNING) << "imu_coefficient.imu_type get failed";
  }
  return result;
}

// The verdict and flags come from the firmware text and device type read by get_device_base_info,
// so that method must run first. Only kMajorHigher returns an error. Every other verdict,
// including the malformed ones, goes on to the host-time write and returns QZ_SUCCESS.
QZ_STATE DeviceGige::check_device_version() {
  const std::string& version = device_info_.firmware_ver;
  const int type = device_info_.device_type;
  const FirmwareCheck check = CheckFirmwareVersion(version, type);
  // Stored before any return. From here on, get_reg and set_reg choose between the retrying and
  // the single-exchange path by resend_req_enable.
  version_flags_ = check.flags;
  const std::string name = device_info_.GetDeviceName(false);

  switch (check.verdict) {
    case FirmwareVerdict::kNoUnderscore:
      QZLOG(ERROR) << name << " device firmware version is error, not find '_', device version:" << version;
      break;
    case FirmwareVerdict::kFourPartLower:
      QZLOG(ERROR) << name
                   << " device firmware version is lower, please upgrade the dev firmware to after 230307 version,"
                      " device version:"
                   << version;
      break;
    case FirmwareVerdict::kFourPartOk:
      QZLOG(INFO) << name
                  << (check.flags.support_algor ? " device firmware version support algor, device version:"
                                                : " device firmware version not support algor, device version:")
                  << version;
      QZLOG(INFO) << name
                  << (check.flags.support_preget_imagesize
                          ? " device firmware version support preget width, device version:"
                          : " device firmware version not support preget width, device version:")
                  << version;
      break;
    case FirmwareVerdict::kNoDot:
      QZLOG(ERROR) << name << " device firmware version is error,  not find '.', device version:" << version;
      break;
    // A major version of 1 needs no message; the shared steps below still run.
    case FirmwareVerdict::kMajorV1:
      break;
    case FirmwareVerdict::kMajorHigher:
      QZLOG(ERROR) << name
                   << " device firmware version is high, please upgrade the sdk version, device version:" << version;
      // Returns before the host-time write and the flag summary.
      return QZ_E_API_NEED_UPDATE;
    case FirmwareVerdict::kMajorLower:
      QZLOG(ERROR) << name
                   << " device firmware version is lower, please upgrade the dev firmware to after V1.0 version,"
                      " device version:"
                   << version;
      break;
  }

  // Whether the time is written depends only on FirmwareTakesHostTime. localtime_r is the
  // reentrant POSIX form, so concurrent opens do not share a static tm.
  if (FirmwareTakesHostTime(check, type)) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The 19 characters only, without a terminating zero.
    if (!set_mem(reg::SET_TIME_ADDR, text, static_cast<unsigned short>(std::strlen(text)))) {
      // A failed time write is logged at INFO only; the version check still succeeds.
      QZLOG(INFO) << device_info_.remoteip << " set time to dev failed, time_now:" << text;
    }
  }

  // Logs the flags as stored above, including those left by a malformed version.
  const DeviceVersionFlags& f = version_flags_;
  QZLOG(INFO) << name << " resend req enable:" << Flag(f.resend_req_enable)
              << " tcpfile transmission enable:" << Flag(f.tcpfile_transmission_enable)
              << " avoid io result enable:" << Flag(f.avoid_io_result_enable)
              << " support_algor enable:" << Flag(f.support_algor)
              << " support_preget imagesize :" << Flag(f.support_preget_imagesize)
              << " dev_ver_lower :" << Flag(f.dev_ver_lower) << " num of stream channels:" << num_stream_channels_;
  return QZ_SUCCESS;
}

}  // namespace SQAPI
