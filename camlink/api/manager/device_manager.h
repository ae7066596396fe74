// The process-wide device registry: device list and search results, open-device table, closed
// interfaces waiting for the collector, and one PTP master per local address.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "device_info.h"
#include "interface_base.h"
#include "qz_camera_api.h"
#include "rw_guard.h"

class Ptp;
class SocketUdp;

namespace SQAPI {

class DeviceManager {
 public:
  static constexpr int kMaxDevices = 500;
  // A closed interface is deleted by the first sweep that finds it closed for longer than this.
  static constexpr int64_t kCloseDelaySeconds = 120;
  static constexpr int64_t kSweepIntervalNs = 120LL * 1000 * 1000 * 1000;

  DeviceManager();
  ~DeviceManager();
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // The interface of an open device, or empty. The pointer keeps the interface alive for the call.
  std::shared_ptr<InterfaceBase> GetInterface(const uint64_t& handle);

  void GetDevlist(QzDeviceInfo** list, int* count);
  std::string GetDevLastError(const uint64_t& handle);
  QZ_STATE GetDevLastErrorCode(const uint64_t& handle, int* code);

  // Enters an opened interface into the open-device table (replacing an entry of the same handle).
  void AddOpenInterface(uint64_t handle, std::shared_ptr<InterfaceBase> iface);
  // Takes the handle's interface out of the open-device table and closes it. Only the caller that
  // took it closes it and gives up its PTP master: a second close of the handle, concurrent or
  // later, finds nothing and answers 0.
  QZ_STATE CloseDev(const uint64_t& handle);

  // One collector pass: drops closed interfaces closed for more than kCloseDelaySeconds before
  // now_s (seconds since 1970). The interface itself goes when no call holds it any more.
  void SweepClosedInterfaces(int64_t now_s);
  size_t ClosedCount();

  // A copy of the replies gathered by the last search.
  std::map<uint64_t, DeviceInfo> SearchResults();
  // Replaces the device list (as a completed search does).
  void SetDeviceList(std::map<uint64_t, DeviceInfo> list);

  // One search of the local networks (target_ip empty: broadcast). One search runs at a time.
  void MultiThreadSearch(const std::string& target_ip, int kind, std::string& err, bool clear);
  // Reply handler of the search and force-IP sockets; context is the reply context text.
  bool onRecvMessage(const char* sender_ip, const char* data, int& len, SocketUdp* socket, void* context);
  static bool deal_dev_search_result_gige(const uint8_t* data, int len, DeviceInfo& info, const std::string& local_ip,
                                          int hint);
  // Fills a record from a second-family reply; false when the reply is not one.
  static bool ParseVarrikReply(const uint8_t* data, int len, DeviceInfo& info);

  QZ_STATE OpenDev(const char* address, QZ_DEVICE_TYPE& type, std::string& err, DeviceInfo& info);

  QZ_STATE SetCameraProp(const uint64_t& handle, QzDeviceInfo& info, const std::string& text, bool flag);
  QZ_STATE BroadCastForceIp(const uint64_t& handle, const std::string& ip, const std::string& netmask,
                            const std::string& gateway);

  // Creates the interface of a device family; replaceable so tests can open fake devices.
  using InterfaceFactory = std::function<std::shared_ptr<InterfaceBase>(int device_type)>;
  void SetInterfaceFactory(InterfaceFactory factory);
  // The PTP master of a local address, or empty.
  std::shared_ptr<Ptp> PtpOf(const std::string& local_ip);

  void SetPtpEnabled(bool enable) { ptp_enabled_ = enable; }
  bool PtpEnabled() const { return ptp_enabled_; }
  void SetPrivilege(int privilege) { privilege_ = privilege; }
  int Privilege() const { return privilege_; }

  // Wall clock in whole seconds since 1970; replaceable so tests can move time.
  void SetWallClock(std::function<int64_t()> clock);

 private:
  struct ClosedEntry {
    std::shared_ptr<InterfaceBase> iface;
    int64_t close_time;
  };

  void check_inactive_thread();
  bool SearchThreadBody(const std::string& local_ip, const std::string& adapter, int kind,
                        const std::string& target_ip);
  std::shared_ptr<InterfaceBase> CreateInterface(int device_type);
  // Makes the open device of handle a user of the PTP master of local_ip, creating and starting the
  // master for its first user; nothing for loopback. A reopen in place stays one user.
  void StartPtpFor(uint64_t handle, const std::string& local_ip, const std::string& device_ip);
  // The device of handle closed: its master stops when its last user has gone.
  void StopPtpOf(uint64_t handle);
  // StopPtpOf with the write guard of ptp_counter_ held.
  void DropPtpUser(uint64_t handle);
  int64_t WallSeconds();

  int search_kind_ = 0;
  int base_udp_port_ = 9800;
  std::shared_mutex registry_lock_;  // guards device_list_ and search_results_
  std::map<uint64_t, DeviceInfo> device_list_;
  std::map<uint64_t, DeviceInfo> search_results_;
  std::atomic<bool> forceip_running_{false};
  std::shared_ptr<QzDeviceInfo[]> device_array_;
  RWCounter open_counter_;  // guards open_table_
  std::map<uint64_t, std::shared_ptr<InterfaceBase>> open_table_;
  std::map<std::string, std::thread> search_threads_;
  RWCounter closed_counter_;  // guards closed_list_
  std::list<ClosedEntry> closed_list_;
  std::mutex stop_mutex_;  // guards stop_ for the collector's wait
  std::condition_variable stop_cv_;
  bool stop_ = false;
  std::thread collector_;
  RWCounter ptp_counter_;  // guards ptp_table_ and ptp_users_
  std::unordered_map<std::string, std::shared_ptr<Ptp>> ptp_table_;
  // Open handle -> the local address whose master it uses; guarded with ptp_table_.
  std::unordered_map<uint64_t, std::string> ptp_users_;
  std::mutex search_mutex_;  // one search at a time: guards search_threads_
  // The force-IP exchange under way: only its acknowledge is credited, only to its device.
  std::atomic<uint64_t> forceip_handle_{0};
  std::atomic<uint32_t> forceip_req_id_{0};
  std::mutex factory_mutex_;  // guards factory_
  InterfaceFactory factory_;
  std::atomic<bool> ptp_enabled_{true};
  std::atomic<int> privilege_{0};
  std::mutex clock_mutex_;  // guards wall_clock_
  std::function<int64_t()> wall_clock_;
};

// The registry singleton, created on first use.
DeviceManager& GetDeviceManager();

}  // namespace SQAPI
