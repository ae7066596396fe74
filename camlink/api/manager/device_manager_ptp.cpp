// The registry's PTP table: one master per local address with an open device.
#include "device_manager.h"

namespace SQAPI {

void DeviceManager::StopPtpOf(const std::string& local_ip) {
  auto guard = MakeWriteGuard(ptp_counter_);
  auto it = ptp_table_.find(local_ip);
  if (it == ptp_table_.end()) return;
  ptp_table_.erase(it);
}

}  // namespace SQAPI
