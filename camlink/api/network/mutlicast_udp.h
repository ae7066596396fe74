// One IPv4 UDP socket in one multicast group on one local interface, with its receive thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "net_socket.h"
#include "receive_loop.h"

// (sender, always empty; bytes; length; user). The result is ignored.
using MulticastMsgCallback = std::function<bool(const char* from, const char* data, int& len, void* user)>;

class MutlicastUdp {
 public:
  static constexpr size_t kBufferBytes = 1472;

  MutlicastUdp(std::string mutlicast_addr, std::string local_addr, int port);
  ~MutlicastUdp();
  MutlicastUdp(const MutlicastUdp&) = delete;
  MutlicastUdp& operator=(const MutlicastUdp&) = delete;

  // Binds the port on every local address, joins the group through local_addr and starts the receive
  // thread "api_ptp_mc_recv_<port>". The time-out is accepted and has no effect.
  bool start(MulticastMsgCallback callback, void* user, unsigned timeout_ms);
  // Wakes and joins the receive thread (a running callback finishes first), then closes the socket, which
  // leaves the group. From the receive thread's callback the thread ends when the callback returns.
  void stop();
  // One datagram to the group and port through local_addr; may be called from any thread.
  bool sendmsg(const char* data, int len);
  void work_recv();

 private:
  std::atomic<SQAPI::platform::SocketHandle> sock_{SQAPI::platform::kInvalidSocket};
  int port_;
  std::string mutlicast_addr_;
  std::string local_addr_;
  void* user_ = nullptr;
  MulticastMsgCallback callback_;
  std::atomic<bool> stop_{false};
  // Waits on the socket and its own wake-up descriptor; work_recv touches nothing of the object once a
  // callback has run, so the callback may destroy the object.
  SQAPI::platform::ReceiveLoop recvthread_;
  // Cleared when stop runs on the receive thread itself: that thread then logs nothing more (the object,
  // or the process, may be ending under it).
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
