// The SDK's IPv4 UDP endpoint: request and reply, a bounded blocking receive, or a receive thread.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "net_address.h"
#include "net_socket.h"
#include "receive_loop.h"

class SocketUdp;

// (sender IP text without port, bytes, length, socket, user). A cycle without a datagram comes as
// (null, null, 0 or the failed receive's result). For a blocking receive true ends the receive;
// a receive thread ignores the result.
using SocketUdpMsgCallback = std::function<bool(const char* ip, const char* data, int& len, SocketUdp* sock, void* user)>;

// Dotted (or IPv6 numeric) text of the address, with ":port" when asked; empty for any other family.
std::string SockAddrToString(const SQAPI::platform::SockAddress& address, bool with_port);

// Process-wide request id, never 0 and never 0xFFFFFFFF; the first is 1.
uint32_t NextRequestId();
// The same rule over a given counter.
uint32_t NextRequestIdFrom(std::atomic<uint32_t>& counter);

class SocketUdp {
 public:
  static constexpr uint64_t kDefaultPayload = 1472;
  static constexpr uint64_t kLoopbackPayload = 9000;
  static constexpr uint64_t kMaxRequest = 65535;
  static constexpr unsigned kCycleMs = 500;
  static constexpr int kDefaultTimeoutMs = 1000;
  static constexpr int kBufferBytes = 26214400;

  SocketUdp() = default;
  ~SocketUdp();
  SocketUdp(const SocketUdp&) = delete;
  SocketUdp& operator=(const SocketUdp&) = delete;

  // A fresh socket aimed at ip:port, or at 255.255.255.255:port with broadcast on when ip is empty.
  bool InitSock(const std::string& ip, int& port, int timeout_ms = 0);
  // Binds to local_ip (empty: any) and port; a port of 0 or less is chosen by the system and written back.
  bool BindSock(const std::string& local_ip, int& port);
  bool Connect(const SQAPI::platform::SockAddress& address);
  bool ConnectByIp(const std::string& ip, int& port);
  bool InitWithBindConn(const std::string& local_ip, const std::string& remote_ip, int& local_port, int& remote_port,
                        int timeout_ms);
  void SetSock(int timeout_ms, bool non_blocking);

  bool Send(const void* data, uint64_t len);
  bool SendTo(const void* data, int len, const SQAPI::platform::SockAddress& address);
  static bool SendOnce(const void* data, uint64_t len, const SQAPI::platform::SockAddress& address);

  // Sends one datagram and returns the first answer from the address it went to (from anyone on a
  // broadcast socket), or empty text.
  std::string DoRequest(const void* data, uint64_t len, unsigned timeout_ms, unsigned reply_size = 0);
  std::string DoRequestStr(const std::string& request, unsigned timeout_ms, unsigned reply_size = 0);
  void CleanSocketBuff();
  // Stops the receive thread (a running callback finishes first; called from the callback, the thread ends
  // when it returns), then closes the socket. The caller must not hold a lock that the callback takes.
  void CloseSock();

  // Receives in the calling thread for total_ms (0: 500), in whole 500 ms cycles.
  void StartRecvBlock(unsigned total_ms, SocketUdpMsgCallback callback, void* user);
  // Starts the receive thread; the callback runs on it once per datagram, and once per period without
  // one, until the socket is closed. A thread still running is stopped first. Not from that thread.
  void StartRecvTaskSelect(SocketUdpMsgCallback callback, void* user, unsigned period_ms = 0);
  void RecvAsyncMsgTimeout(unsigned& total_ms);
  void RecvSyncMsgTimeout(unsigned& period_ms);

  SQAPI::platform::SocketHandle handle() const { return sock_; }
  SQAPI::platform::SockAddress remote_address() const;

 private:
  void SetRemote(const SQAPI::platform::SockAddress& address);

  std::atomic<SQAPI::platform::SocketHandle> sock_{SQAPI::platform::kInvalidSocket};
  bool connected_ = false;
  std::atomic<int> running_{0};
  // Guards remote_addr_, which receives overwrite while the owner sends.
  mutable std::mutex remote_mutex_;
  SQAPI::platform::SockAddress remote_addr_;
  std::atomic<void*> user_{nullptr};
  SocketUdpMsgCallback thread_callback_;
  SocketUdpMsgCallback block_callback_;
  // Waits on the socket and its own wake-up descriptor, so that CloseSock ends it at once and closes the
  // socket only after the join. Its body (RecvSyncMsgTimeout) touches nothing of the object once a
  // callback has run, so the callback may destroy the object.
  SQAPI::platform::ReceiveLoop recv_thread_;
  // Cleared when the object is destroyed from its own receive thread: that thread then logs nothing more
  // (the process may be ending under it).
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::string remote_ip_;
};
