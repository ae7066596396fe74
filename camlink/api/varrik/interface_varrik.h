// Device interface of the second camera family (type 5001): TCP command channel on port 8088.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "interface_base.h"

namespace SQAPI {

class InterfaceVarrik : public InterfaceBase {
 public:
  static constexpr int kControlPort = 8088;
  static constexpr int kSetIpWaitMs = 2000;

  InterfaceVarrik();
  ~InterfaceVarrik() override;

  // The command channel of this family is not built yet: the open fails with a last-error text that
  // says so, never with the no-error text.
  QZ_STATE OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip, bool flag,
                      int privilege) override;

  // The last-error text, or "Success, No Error Information" while there is none.
  std::string GetLastError() override;

  // The search record's identity, handed over after the first successful open.
  void SetDiscoveryInfo(const std::string& cameraid, const std::string& mac, const uint64_t* handle);

  // Changes the camera's address with the "VRSET" broadcast; netmask, gateway, mac and serial are not used.
  QZ_STATE SetCameraInfo(std::string ip, std::string netmask, std::string gateway, std::string mac,
                         std::string serial_number, std::string cameraid);

 protected:
  // Keeps text as the last error and logs it after the device name, followed by detail.
  void Fail(const std::string& text, const std::string& detail = "");

  // Serialises the interface's calls; guards every field below (written and read by API threads only).
  std::recursive_mutex call_mutex_;
  bool opened_ = false;
  std::string ip_;           // address the interface holds
  std::string local_ip_;     // local address the camera is reached through
  std::string cameraid_;     // identifier used by "VRSET"
  std::string mac_;
  uint64_t handle_ = 0;
  const std::string no_error_text_ = "Success, No Error Information";
};

}  // namespace SQAPI
