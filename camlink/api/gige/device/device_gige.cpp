/*
 * Wall-clock timestamps and DeviceGige's construction, destruction, register-tool aiming and PTP
 * binding; the constructor binds the stream receiver, and the destructor closes the device.
 */
#include "device_gige.h"

#include <chrono>

#include "ptp.h"

namespace SQAPI {
namespace {

// Counts 100 ns ticks since the epoch; the two timestamps divide with truncation, e.g. 15000 ticks
// give 1500 us and 1 ms.
int64_t WallClockTicks100ns() {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

int64_t get_timestamp_us() { return WallClockTicks100ns() / 10; }
int64_t get_timestamp_ms() { return WallClockTicks100ns() / 10000; }

DeviceGige::DeviceGige(int device_type, int privilege) : privilege_mode_(privilege), heartbeat_(*this) {
  device_info_.device_type = device_type;
  bind_receiver();
}

DeviceGige::~DeviceGige() { close(); }

bool DeviceGige::aim_control_channel(const std::string& ip, int port, bool retrying) {
  device_info_.remoteip = ip;
  device_info_.port = port;
  version_flags_.resend_req_enable = retrying;
  return udp_util_gvcp_.ConnectByIp(ip, port);
}

void DeviceGige::set_ptp(const std::shared_ptr<Ptp>& ptp) {
  std::lock_guard<std::mutex> lock(ptp_mutex_);
  // Only the first non-null master is kept; later calls and null leave ptp_ unchanged.
  if (!ptp_ && ptp) ptp_ = ptp;
}

}  // namespace SQAPI
