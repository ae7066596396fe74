// Reaches into SQAPI::DeviceGige for the white-box tests and the register test program: connects the
// control channel and sets the state that an open and the firmware check would set.
#pragma once

#include <string>

#include "device_gige.h"

namespace SQAPI {

class DeviceGigeTestAccess {
 public:
  // Aims the control channel at ip:port, as an open does before taking control.
  static bool Connect(DeviceGige& device, const std::string& ip, int port) {
    device.device_info_.remoteip = ip;
    device.device_info_.port = port;
    return device.udp_util_gvcp_.ConnectByIp(ip, port);
  }
  static void SetResend(DeviceGige& device, bool on) { device.version_flags_.resend_req_enable = on; }
  static void SetAvoidIoResult(DeviceGige& device, bool on) { device.version_flags_.avoid_io_result_enable = on; }
  static void SetReconnecting(DeviceGige& device, bool on) { device.is_reconnecting_ = on; }
  static bool NeedClean(const DeviceGige& device) { return device.gvcp_need_clean_; }
  static int LastErrorCode(const DeviceGige& device) { return device.last_error_code_; }
  static const unsigned char* UserDataBuffer(const DeviceGige& device) { return device.user_data_buf_.get(); }
  static const unsigned char* SdkDataBuffer(const DeviceGige& device) { return device.sdk_data_buf_.get(); }
};

}  // namespace SQAPI
