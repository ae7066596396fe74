// Camlink's internal record of one camera, and its public 496-byte form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qz_camera_types.h"

namespace SQAPI {

struct DeviceInfo {
  int device_type = 0;
  int port = 3956;
  uint64_t handle = 0;
  int recv_stream_port[5] = {0};
  float tof_intr[18] = {0};
  float rgb_intr[18] = {0};
  float tof_rgb_extr[12] = {0};
  float tof_intr2[18] = {0};
  float rgb_intr2[18] = {0};
  float tof_rgb_extr2[12] = {0};
  float virtual_tof_extr[12] = {0};
  float virtual_tof_extr2[12] = {0};
  float dist_coeffs[19] = {0};
  float dist_coeffs2[19] = {0};
  uint16_t mac_high = 0;
  uint32_t mac_low = 0;
  int rgb_enc_type = 0;
  int rgb_rotation = 0;
  int alt_ccp = 0;
  int forceip_req_id = 0;
  int forceip_acked = 0;
  uint8_t ext_tail[24] = {0};
  int system_status[32] = {0};
  std::string mac;
  std::string remoteip;
  std::string localip;
  std::string cameraid;
  std::string serial_number;
  std::string firmware_ver;
  std::string legacy_code;
  std::string algor_version;
  std::string tof1_calib_string;
  std::string tof2_calib_string;
  std::string device_name;
  std::string netmask;
  std::string gateway;
  std::vector<int16_t> ext_values;
  std::vector<int32_t> image_values;
  std::vector<uint8_t> ext_bytes;

  // "camera_" + model text of the type + "_" + address + "_" + port.
  static void BuildDeviceName(const std::string& address, const int& port, int device_type, std::string& out);

  // Builds device_name on first use; with_ids appends "_" + handle + "_" + cameraid.
  std::string GetDeviceName(bool with_ids = false);

  // Fills all 496 bytes of the public record.
  void ToQzDeviceInfo(QzDeviceInfo* out);

  // Fills out from a register-image reply (the datagram from offset 8, len bytes). The 16-bit halves
  // of the first 64 words come exchanged on the wire and are restored in image itself.
  static void FromRegisterImage(DeviceInfo& out, uint8_t* image, size_t len);
};

// Model text of a device type ("Q5", "VR", ...); the type in decimal when it has none.
std::string ModelText(int device_type);

// Copies text into a fixed field of width bytes: at most width bytes, rest zero, no terminator when full.
void CopyTextField(char* field, size_t width, const std::string& text);

// Text of a fixed field of width bytes up to its first zero byte, never past the field.
std::string TextField(const uint8_t* field, size_t width);

}  // namespace SQAPI
