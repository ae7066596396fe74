// Device interface of the main camera family over GVCP/GVSP.
#pragma once

#include <string>

#include "interface_base.h"

namespace SQAPI {

class InterfaceGige : public InterfaceBase {
 public:
  InterfaceGige();
  ~InterfaceGige() override;

  QZ_STATE OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip, bool flag,
                      int privilege) override;

  // Writes the camera's address settings and identity texts (empty texts are left alone).
  QZ_STATE SetCameraInfo(std::string ip, std::string netmask, std::string gateway, std::string mac,
                         std::string serial_number, std::string cameraid);
};

}  // namespace SQAPI
