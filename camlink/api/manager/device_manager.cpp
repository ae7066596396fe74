/*
 * Runs the core of the process-wide device registry. A singleton, created on first use, starts a
 * collector thread. Every kSweepIntervalNs the collector drops closed interfaces that have waited
 * longer than kCloseDelaySeconds, and the destructor stops it through stop_mutex_ and stop_cv_.
 * Open interfaces live in open_table_ under open_counter_. CloseDev moves an interface from there
 * to closed_list_ under closed_counter_, stamps it with the replaceable wall clock, and then gives
 * up its PTP master. GetDevlist rewrites one shared fixed-size array from device_list_ under
 * registry_lock_.
 */
#include "device_manager.h"

#include <chrono>
#include <cstring>

#include "common.h"
#include "firewall_helper.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// Whole seconds since 1970 from the system clock; it is both the default wall clock and the
// fallback when SetWallClock gets an empty function.
int64_t SystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

DeviceManager& GetDeviceManager() {
  // A function-local static is built on the first call with thread-safe initialization and
  // destroyed at exit, which stops and joins the collector.
  static DeviceManager manager;
  return manager;
}

DeviceManager::DeviceManager() : wall_clock_(SystemSeconds) {
  // Sockets need no library start-up on this platform.
  RegisterHostWithFirewall();
  device_array_ = std::shared_ptr<QzDeviceInfo[]>(new QzDeviceInfo[kMaxDevices]);
  forceip_running_ = false;
  // Started in the constructor body, so every member the collector uses is already constructed.
  collector_ = std::thread(&DeviceManager::check_inactive_thread, this);
  SetThreadName(collector_, "api_mgr_inactive_gc");
}

DeviceManager::~DeviceManager() {
  if (collector_.joinable()) {
    {
      // stop_ is set under stop_mutex_ so the collector's wait predicate cannot miss it between
      // its check and its sleep.
      std::lock_guard<std::mutex> lock(stop_mutex_);
      stop_ = true;
    }
    stop_cv_.notify_all();
    // The collector is joined before the tables it sweeps are torn down.
    collector_.join();
  }
  for (auto& entry : search_threads_) {
    if (entry.second.joinable()) entry.second.join();
  }
  {
    auto guard = MakeWriteGuard(open_counter_);
    // Each interface still opened is closed and its entry erased under the write guard; erase
    // returns the next iterator, so the loop does not advance it itself.
    for (auto it = open_table_.begin(); it != open_table_.end();) {
      if (it->second && it->second->IsOpened()) it->second->Close();
      it = open_table_.erase(it);
    }
  }
  forceip_running_ = false;
  ptp_table_.clear();
  closed_list_.clear();
  device_array_.reset();
}

void DeviceManager::check_inactive_thread() {
  std::unique_lock<std::mutex> lock(stop_mutex_);
  while (!stop_) {
    // The interval is counted with SteadyNowNs, apart from the replaceable wall clock that stamps
    // close times, so moving the wall clock does not shorten the wait.
    const int64_t sweep_start = SteadyNowNs();
    while (SteadyNowNs() - sweep_start < kSweepIntervalNs) {
      // Wakes every 10 ms at most, at once when asked to stop.
      if (stop_cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; })) {
        QZLOG(INFO) << " DeviceManager check_inactive_thread exit";
        return;
      }
    }
    // stop_mutex_ is released during the sweep, so the destructor is not held on it while the
    // sweep takes closed_counter_.
    lock.unlock();
    SweepClosedInterfaces(WallSeconds());
    lock.lock();
  }
}

void DeviceManager::SweepClosedInterfaces(int64_t now_s) {
  auto guard = MakeWriteGuard(closed_counter_);
  for (auto it = closed_list_.begin(); it != closed_list_.end();) {
    // Entries with no interface, reopened ones, and ones closed no more than 120 s ago are kept.
    // Example: closed at 1000, a sweep at 1120 keeps the entry (120 <= 120) and one at 1121 drops
    // it.
    if (!it->iface || it->iface->IsOpened() || now_s - it->close_time <= kCloseDelaySeconds) {
      ++it;
      continue;
    }
    // Erasing drops only the list's reference; the interface is destroyed when no other holder
    // remains.
    it = closed_list_.erase(it);
  }
}

size_t DeviceManager::ClosedCount() {
  auto guard = MakeReadGuard(closed_counter_);
  return closed_list_.size();
}

void DeviceManager::SetWallClock(std::function<int64_t()> clock) {
  std::lock_guard<std::mutex> lock(clock_mutex_);
  // An empty function restores SystemSeconds, so wall_clock_ is never empty when WallSeconds calls
  // it.
  wall_clock_ = clock ? std::move(clock) : std::function<int64_t()>(SystemSeconds);
}

int64_t DeviceManager::WallSeconds() {
  std::lock_guard<std::mutex> lock(clock_mutex_);
  // The clock runs with clock_mutex_ held, so a clock function must not call SetWallClock.
  return wall_clock_();
}

std::shared_ptr<InterfaceBase> DeviceManager::GetInterface(const uint64_t& handle) {
  auto guard = MakeReadGuard(open_counter_);
  auto it = open_table_.find(handle);
  // An unknown handle gives an empty pointer; a returned copy keeps the interface alive even if
  // CloseDev removes it meanwhile.
  return it == open_table_.end() ? nullptr : it->second;
}

void DeviceManager::AddOpenInterface(uint64_t handle, std::shared_ptr<InterfaceBase> iface) {
  auto guard = MakeWriteGuard(open_counter_);
  open_table_[handle] = std::move(iface);
}

void DeviceManager::SetDeviceList(std::map<uint64_t, DeviceInfo> list) {
  std::unique_lock<std::shared_mutex> lock(registry_lock_);
  device_list_ = std::move(list);
}

std::map<uint64_t, DeviceInfo> DeviceManager::SearchResults() {
  std::shared_lock<std::shared_mutex> lock(registry_lock_);
  return search_results_;
}

void DeviceManager::GetDevlist(QzDeviceInfo** list, int* count) {
  // Exclusive: the one array that every caller holds is rewritten in place.
  std::unique_lock<std::shared_mutex> lock(registry_lock_);
  const size_t n = device_list_.size();
  // An empty list sets the count to 0 and leaves *list unchanged.
  if (n == 0) {
    if (count != nullptr) *count = 0;
    return;
  }
  // More than kMaxDevices records: logged, and neither output is written.
  if (n > static_cast<size_t>(kMaxDevices)) {
    QZLOG(ERROR) << " not support device num over " << kMaxDevices;
    return;
  }
  // Cleared first, so records left from an earlier, longer list do not remain past n.
  std::memset(device_array_.get(), 0, sizeof(QzDeviceInfo) * kMaxDevices);
  size_t i = 0;
  // Records are written in map order, that is by ascending handle.
  for (auto& entry : device_list_) entry.second.ToQzDeviceInfo(&device_array_[i++]);
  if (count != nullptr) *count = static_cast<int>(n);
  if (list != nullptr) *list = device_array_.get();
}

std::string DeviceManager::GetDevLastError(const uint64_t& handle) {
  auto iface = GetInterface(handle);
  // An unknown handle gives a text naming the handle, not an interface error.
  if (!iface) return "not found device, please check, uniqueid:" + std::to_string(handle);
  return iface->GetLastError();
}

QZ_STATE DeviceManager::GetDevLastErrorCode(const uint64_t& handle, int* code) {
  if (code == nullptr) return QZ_E_INPUT_ILLEGAL;
  auto iface = GetInterface(handle);
  if (!iface) {
    QZLOG(ERROR) << "not found device, please check, uniqueid:" << handle;
    return QZ_E_DEVICE_NOT_FOUND;
  }
  *code = iface->GetLastErrorCode();
  return QZ_SUCCESS;
}

QZ_STATE DeviceManager::CloseDev(const uint64_t& handle) {
  std::shared_ptr<InterfaceBase> iface;
  {
    auto guard = MakeWriteGuard(open_counter_);
    // Found and removed under one write guard, so only one caller obtains the interface; a
    // concurrent close of the same handle finds nothing.
    auto it = open_table_.find(handle);
    if (it != open_table_.end()) {
      iface = std::move(it->second);
      open_table_.erase(it);
    }
  }
  if (!iface) {
    QZLOG(WARNING) << "CloseDev" << " not find this uniqueid:" << handle << " maybe it had been close before, ignore it...";
    return QZ_SUCCESS;
  }
  QZLOG(INFO) << "DeviceManager::CloseDev " << static_cast<const void*>(iface.get()) << " " << iface->device_name();
  // Closed outside the guard, so a slow close does not block lookups of other handles.
  iface->Close();
  const int64_t closed_at = WallSeconds();
  {
    auto guard = MakeWriteGuard(closed_counter_);
    // Kept on closed_list_ instead of released now; the collector drops it after the delay.
    closed_list_.push_back({iface, closed_at});
  }
  // Done after the close, and only by the caller that took the interface out of the table.
  StopPtpOf(handle);
  QZLOG(INFO) << "CloseDev" << " success, uniqueid:" << handle;
  return QZ_SUCCESS;
}

}  // namespace SQAPI
