#include "interface_gige.h"

#include "qz_log.h"

namespace SQAPI {

InterfaceGige::InterfaceGige() = default;
InterfaceGige::~InterfaceGige() = default;

// The device object of the main family is not part of this build yet: an open is refused.
QZ_STATE InterfaceGige::OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& /*type*/, std::string& /*local_ip*/,
                                   bool /*flag*/, int /*privilege*/) {
  last_error_ = "OpenDevice " + ip + ":" + std::to_string(port) + " device is NULL";
  QZLOG(ERROR) << last_error_;
  return QZ_E_DEVICE_INIT_FAILED;
}

QZ_STATE InterfaceGige::SetCameraInfo(std::string, std::string, std::string, std::string, std::string,
                                      std::string) {
  QZLOG(ERROR) << device_name_ << " device is NULL";
  return QZ_E_INPUT_ILLEGAL;
}

}  // namespace SQAPI
