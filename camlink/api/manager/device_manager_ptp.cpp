// The registry's PTP table: one master per local address with an open device.
#include "device_manager.h"
#include "ptp.h"
#include "qz_log.h"

namespace SQAPI {
namespace {
constexpr char kPtpInterval = 5;
}  // namespace

void DeviceManager::StartPtpFor(const std::string& local_ip, const std::string& device_ip) {
  if (local_ip.find("127.0.0.1") != std::string::npos || device_ip.find("127.0.0.1") != std::string::npos) return;
  std::shared_ptr<Ptp> created;
  {
    auto guard = MakeWriteGuard(ptp_counter_);
    ++ptp_users_[local_ip];
    auto& entry = ptp_table_[local_ip];
    if (!entry) {
      entry = std::make_shared<Ptp>(local_ip, kPtpInterval);
      created = entry;
    }
    if (created && ptp_enabled_ && !created->start()) QZLOG(ERROR) << " start ptp server failed";
  }
}

std::shared_ptr<Ptp> DeviceManager::PtpOf(const std::string& local_ip) {
  auto guard = MakeReadGuard(ptp_counter_);
  auto it = ptp_table_.find(local_ip);
  return it == ptp_table_.end() ? nullptr : it->second;
}

void DeviceManager::StopPtpOf(const std::string& local_ip) {
  auto guard = MakeWriteGuard(ptp_counter_);
  auto users = ptp_users_.find(local_ip);
  if (users != ptp_users_.end() && --users->second > 0) return;  // other devices still use the master
  if (users != ptp_users_.end()) ptp_users_.erase(users);
  auto it = ptp_table_.find(local_ip);
  if (it == ptp_table_.end()) return;
  if (it->second) it->second->stop();
  ptp_table_.erase(it);
}

}  // namespace SQAPI
