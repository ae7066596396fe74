// The camera's persistent network settings and identity texts, and file uploads.
#include <string>
#include <vector>

#include "interface_gige.h"

namespace SQAPI {

QZ_STATE InterfaceGige::SetCameraInfo(std::string ip, std::string netmask, std::string gateway, std::string mac,
                                      std::string serial_number, std::string cameraid) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = Guard(QZ_LOG_PLACE, sites, "SetCameraInfo", kCheckPresent | kCheckOpen, device);
  if (checked != QZ_SUCCESS) return checked;
  bool ok = true;
  if (!ip.empty() && !netmask.empty() && !gateway.empty()) ok = device->set_camera_ipv4(ip, netmask, gateway);
  // The identity texts are written also when the address change failed.
  if (!cameraid.empty() || !mac.empty() || !serial_number.empty()) {
    ok = device->set_camera_info(mac, serial_number, cameraid) && ok;
  }
  return ok ? QZ_SUCCESS : QZ_ERROR;
}

QZ_STATE InterfaceGige::UpLoadFiles(const std::vector<std::string>& files, QZ_UPLOAD_FILE_TYPE type) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = Guard(QZ_LOG_PLACE, sites, "UpLoadFiles", kCheckPresent, device);
  if (checked != QZ_SUCCESS) return checked;
  return device->upload_files(files, type);
}

}  // namespace SQAPI
