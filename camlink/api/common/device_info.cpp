/*
 * Builds a camera's display name and copies the internal DeviceInfo into the public QzDeviceInfo
 * record, whose text members are fixed-width fields. CopyTextField fills those fields and
 * TextField reads such fields back within their width. GetDeviceName and ToQzDeviceInfo both build
 * device_name from remoteip, port and device_type only while it is empty, so the first call fixes
 * the name.
 */
#include "device_info.h"

#include <cstring>

namespace SQAPI {

void CopyTextField(char* field, size_t width, const std::string& text) {
  // Zeroing first pads short text; text of width bytes or more fills the field with no terminator.
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

std::string TextField(const uint8_t* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void DeviceInfo::BuildDeviceName(const std::string& address, const int& port, int device_type, std::string& out) {
  out = "camera_" + ModelText(device_type) + "_" + address + "_" + std::to_string(port);
}

std::string DeviceInfo::GetDeviceName(bool with_ids) {
  if (device_name.empty()) BuildDeviceName(remoteip, port, device_type, device_name);
  if (!with_ids) return device_name;
  return device_name + "_" + std::to_string(handle) + "_" + cameraid;
}

void DeviceInfo::ToQzDeviceInfo(QzDeviceInfo* out) {
  if (out == nullptr) return;
  // Clearing the whole record means any field skipped below, such as an unfit cameraid, reads as
  // empty.
  std::memset(out, 0, sizeof *out);
  out->handle = handle;
  out->device_type = device_type;
  CopyTextField(out->ip, sizeof out->ip, remoteip + ":" + std::to_string(port));

  // Main family: characters 0-7 and 12-15 of a 16-character identifier; second family: whole if it fits.
  if (device_type == 5001) {
    // The identifier is copied only when shorter than the field, so it always keeps a terminator;
    // a longer one leaves the field empty.
    if (cameraid.size() < sizeof out->cameraid) CopyTextField(out->cameraid, sizeof out->cameraid, cameraid);
  } else if (cameraid.size() == 16) {
    // "0123456789abcdef" becomes "01234567cdef"; an identifier of any other length leaves the
    // field empty.
    CopyTextField(out->cameraid, sizeof out->cameraid, cameraid.substr(0, 8) + cameraid.substr(12, 4));
  }

  CopyTextField(out->firmware_ver, sizeof out->firmware_ver, firmware_ver);
  CopyTextField(out->serial_number, sizeof out->serial_number, serial_number);
  CopyTextField(out->mac, sizeof out->mac, mac);
  CopyTextField(out->algor_version, sizeof out->algor_version, algor_version);
  if (device_name.empty()) BuildDeviceName(remoteip, port, device_type, device_name);
  CopyTextField(out->device_name, sizeof out->device_name, device_name);
  CopyTextField(out->netmask, sizeof out->netmask, netmask);
  CopyTextField(out->gateway, sizeof out->gateway, gateway);
  out->alt_ccp = alt_ccp;
}

}  // namespace SQAPI
