// SQAPI::InterfaceVarrik: the device interface of the second camera family (device type 5001), the
// object behind the handle of an open camera. The camera is driven over one TCP command channel to its
// port 8088 (channel/: the primitives, the socket set-up and the command encoding).
//
// Files: the object, its queries, the state gate and the status callbacks (interface_varrik.cpp); open
// and close (interface_varrik_open.cpp).
//
// Threads and locks. Callers of the exports (any number, through the registry) and the object's own
// heartbeat thread come in. Locks, always taken in this order: api_mutex_ (the base's recursive api
// lock: OpenDevice, Close, IsStarted, RegisterStatusCallback and every exchange of a caller hold it for
// their whole run), the command lock (*command_lock_: held by the heartbeat for a whole probe and by
// check for its wait), the last-error lock (the base's, only around writes of the text). The base's
// status_mutex_ is taken under the api lock or alone; the status callback runs with it held, on the
// thread that made the change, so a callback must not register or unregister a status callback of the
// same object. The shared flags are atomic: closed_ and initialised_ (written under the api lock, read
// by every thread), the channel's heartbeat-active flag and liveness-check request.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "channel/varrik_channel.h"
#include "device_info.h"
#include "interface_base.h"

namespace SQAPI {

class InterfaceVarrik : public InterfaceBase {
 public:
  static constexpr int kControlPort = 8088;
  static constexpr int kConnectWaitMs = 1000;
  static constexpr int64_t kGreetingLimitMs = 1000;
  static constexpr int kGreetingBytes = 1023;
  static constexpr int kReconnectWaitMs = 500;   // check waits this long for a reconnection
  static constexpr int kCheckPollMs = 5;

  InterfaceVarrik();
  ~InterfaceVarrik() override;

  bool GetDeviceInfo(DeviceInfo& info) override;
  // Connects to the camera, takes its greeting, runs the parameter set-up and reports status 1.
  // 0; -4 (address text), -3 (socket, connect, greeting), -18 (no connect within 1 s), -9 (another
  // client holds the camera), -14 (the camera greeted with another text: the greeting is the last
  // error). A failed open leaves the object closed. A negative port becomes 8088.
  QZ_STATE OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip, bool flag,
                      int privilege) override;
  void Close() override;
  void Stop() override;
  bool IsOpened() override;
  bool IsStarted() override;
  void RegisterStatusCallback(SqCameraStatusCallback callback, void* user) override;
  void UnRegisterStatusCallback() override;
  // The last-error text; an empty one is first replaced by "Success, No Error Information".
  std::string GetLastError() override;

  // The search record's identity, handed over by the registry after a successful open.
  void SetDiscoveryInfo(const std::string& cameraid, const std::string& mac, const uint64_t* handle);

  // Changes the camera's address with the "VRSET" broadcast; netmask, gateway, mac and serial are not used.
  QZ_STATE SetCameraInfo(std::string ip, std::string netmask, std::string gateway, std::string mac,
                         std::string serial_number, std::string cameraid);

  // The state gate of every operation that talks to the camera: 0, -15 (not open), -14 (no command
  // lock), -3 (the heartbeat is reconnecting). The feature id is not looked at.
  QZ_STATE check(int feature_id, bool wait);
  // The parameter set-up after every connection; 0 or -14 (the greeting was not clean).
  QZ_STATE InitParams();

  // The command-channel primitives (channel/varrik_channel.h).
  QZ_STATE SendCmd(int code) { return channel_.SendCmd(code); }
  QZ_STATE RevCmd() { return channel_.RevCmd(); }
  QZ_STATE RevCmdLongTime(int64_t timeout_ms) { return channel_.RevCmdLongTime(timeout_ms); }
  QZ_STATE RevData(char* buffer, long length, int64_t timeout_ms) {
    return channel_.RevData(buffer, length, timeout_ms);
  }
  QZ_STATE SendData(const char* data, long length) { return channel_.SendData(data, length); }
  void cleanSocketBuff() { channel_.cleanSocketBuff(); }
  varrik::VarrikChannel& channel() { return channel_; }

 protected:
  // Makes text the last error and logs it at Error after the log prefix.
  void Fail(const std::string& text);
  // Status change under the status lock; a registered callback gets the record with the time now.
  void ReportStatus(int status);
  // The open's steps after the address check, under the api lock.
  QZ_STATE Connect(const std::string& ip, int port, platform::SocketHandle& out);
  // Ends and joins the heartbeat thread of an earlier open (none runs yet in this build).
  void JoinHeartbeat();

  varrik::VarrikChannel channel_;
  std::atomic<bool> closed_{true};
  std::atomic<bool> initialised_{false};
  std::atomic<bool> triggered_{false};
  std::atomic<bool> streaming_{false};
  int trigger_mode_ = 1;
  // Under the api lock: the camera's greeting when it was neither "0" nor "1".
  std::string greeting_;
  // Filled at open (type, port, addresses) and by SetDiscoveryInfo; under the api lock.
  DeviceInfo device_info_;
  // Made anew at every successful open; read under the api lock (check) or copied by the heartbeat.
  std::shared_ptr<std::mutex> command_lock_;
};

}  // namespace SQAPI
