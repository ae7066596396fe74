// The registry's PTP table: one master per local address with an open device.
#include "device_manager.h"
#include "ptp.h"
#include "qz_log.h"

namespace SQAPI {
namespace {
constexpr char kPtpInterval = 5;
}  // namespace

void DeviceManager::StartPtpFor(uint64_t handle, const std::string& local_ip, const std::string& device_ip) {
  if (local_ip.find("127.0.0.1") != std::string::npos || device_ip.find("127.0.0.1") != std::string::npos) return;
  auto guard = MakeWriteGuard(ptp_counter_);
  auto user = ptp_users_.find(handle);
  // The same handle through the same address is already a user, so nothing changes.
  if (user != ptp_users_.end() && user->second == local_ip) return;
  if (user != ptp_users_.end()) DropPtpUser(handle);  // reopened through another local address
  ptp_users_[handle] = local_ip;
  auto& entry = ptp_table_[local_ip];
  // The first user of an address creates its master; it is started only while PTP is enabled, and
  // a failed start is logged with the master kept in the table.
  if (!entry) {
    entry = std::make_shared<Ptp>(local_ip, kPtpInterval);
    if (ptp_enabled_ && !entry->start()) QZLOG(ERROR) << " start ptp server failed";
  }
}

std::shared_ptr<Ptp> DeviceManager::PtpOf(const std::string& local_ip) {
  auto guard = MakeReadGuard(ptp_counter_);
  auto it = ptp_table_.find(local_ip);
  return it == ptp_table_.end() ? nullptr : it->second;
}

void DeviceManager::StopPtpOf(uint64_t handle) {
  auto guard = MakeWriteGuard(ptp_counter_);
  DropPtpUser(handle);
}

void DeviceManager::DropPtpUser(uint64_t handle) {
  auto user = ptp_users_.find(handle);
  if (user == ptp_users_.end()) return;
  const std::string local_ip = user->second;
  ptp_users_.erase(user);
  // The master stays while any other handle still uses the same local address.
  for (const auto& other : ptp_users_) {
    if (other.second == local_ip) return;  // other devices still use the master
  }
  auto it = ptp_table_.find(local_ip);
  if (it == ptp_table_.end()) return;
  // Stopped, then erased; callers still holding the pointer keep the object alive.
  if (it->second) it->second->stop();
  ptp_table_.erase(it);
}

}  // namespace SQAPI
