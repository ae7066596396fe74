// SQAPI::DeviceGige: the host-side object of one main-family camera. This header is the whole class;
// its operations live in several sources by concern (control channel, memory, register names, ...).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "device_info.h"
#include "qz_camera_api.h"
#include "socket_udp.h"
#include "tool_gige.h"

namespace SQAPI {

// Firmware capabilities, set by the firmware-version check of an open.
struct DeviceVersionFlags {
  bool resend_req_enable = false;  // register and memory requests take the retrying path
  bool tcpfile_transmission_enable = false;
  bool avoid_io_result_enable = false;  // the obstacle-result registers exist
  bool support_algor = false;
  bool support_preget_imagesize = false;
  bool dev_ver_lower = false;
};

class DeviceGige {
 public:
  DeviceGige(int device_type, int privilege);
  ~DeviceGige();
  DeviceGige(const DeviceGige&) = delete;
  DeviceGige& operator=(const DeviceGige&) = delete;

  // One 32-bit register over GVCP READREG / WRITEREG. get_reg is instantiated for unsigned int and
  // float, set_reg for unsigned short, int, unsigned int and float. False: logged, value unchanged.
  template <typename T>
  bool get_reg(unsigned int address, T& value, int timeout_ms);
  template <typename T>
  bool set_reg(unsigned int address, T value, int timeout_ms);

  // One exchange of the retrying path (caller holds control_mutex_): 0 accepted, -1 nothing (or fewer
  // than 8 bytes) in time, -4 other acknowledge code, -2 other id, -3 status error. The read waits
  // 300 ms with the given receive size, the write the given time-out with 1472 bytes.
  int send_get_req_once(std::string& request, unsigned short& req_id, tagGVCP_CMD expected_ack, std::string& reply,
                        int& length, int& status, unsigned int receive_size);
  int send_set_req_once(std::string& request, unsigned short& req_id, tagGVCP_CMD expected_ack, std::string& reply,
                        int& status, int timeout_ms);

  // " NAME(0x........) " for a named register; else a WARNING line and the address in decimal
  // (valid until the next unnamed address on the calling thread).
  static const char* get_regname(unsigned int& address);

  // Device memory over READMEM / WRITEMEM: reads at most count bytes (exact_size: receive count + 12
  // bytes instead of 1472, forced for the large text blocks); writes 1 to 3072 bytes.
  bool get_mem(unsigned int address, unsigned short count, void* out, unsigned short& received, bool exact_size);
  bool set_mem(unsigned int address, void* data, unsigned short length);
  // Up to 67 registers in one WRITEREG request, in ascending address order.
  bool set_reg_list(std::map<unsigned int, unsigned int> registers);
  // One register for the device interface: 0, -5 reconnecting, -7 register unknown to the firmware,
  // -3 network error.
  QZ_STATE operate_register(const unsigned int& address, unsigned int& value, bool read);
  // A register of image sensor sensor_type (0..3) through the sensor window; write_or_read 0 read, 1 write.
  bool oper_custom_reg(int sensor_type, int write_or_read, unsigned int& address, unsigned int& value);
  // size bytes at start_addr of the user-data area (user_area) or the SDK-data area, both 0x20000
  // bytes, in 1472-byte pieces. A read points *data at a buffer of this object that stays valid until
  // the next read of the same area.
  bool oper_custom_mem(int write_or_read, unsigned int start_addr, unsigned char** data, unsigned int& size,
                       bool user_area);

 private:
  friend class DeviceGigeTestAccess;

  // One exchange of the single path: drains the socket first while gvcp_need_clean_ is set, and sets
  // it afterwards; the caller clears it when the acknowledge passed every check.
  std::string single_exchange(const std::string& request, unsigned timeout_ms, unsigned receive_size);
  // The retrying path: one drain, then up to tries exchanges under control_mutex_, stopping at 0 or -3.
  int retry_exchange(int tries, const std::function<int()>& once);
  // Registers that device type 4002 reports in signed 1/128 units.
  bool is_fixed_point_register(unsigned int address) const;

  SocketUdp udp_util_gvcp_;  // control channel to the camera's GVCP port
  DeviceInfo device_info_;
  DeviceVersionFlags version_flags_;
  std::mutex control_mutex_;  // serialises whole exchanges on udp_util_gvcp_
  std::atomic<bool> is_reconnecting_{false};
  std::atomic<bool> gvcp_need_clean_{false};
  int privilege_mode_ = 0;
  std::atomic<int> last_error_code_{0};  // status of the last retrying-path memory exchange
  std::shared_ptr<unsigned char[]> sdk_data_buf_;
  std::shared_ptr<unsigned char[]> user_data_buf_;
};

}  // namespace SQAPI
