#include "mutlicast_udp.h"

#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "common.h"
#include "net_address.h"
#include "qz_log.h"

namespace plat = SQAPI::platform;

MutlicastUdp::MutlicastUdp(std::string mutlicast_addr, std::string local_addr, int port)
    : port_(port), mutlicast_addr_(std::move(mutlicast_addr)), local_addr_(std::move(local_addr)) {}

MutlicastUdp::~MutlicastUdp() {
  stop();
  callback_ = nullptr;
  mutlicast_addr_.clear();
  local_addr_.clear();
}

bool MutlicastUdp::start(MulticastMsgCallback callback, void* user, unsigned /*timeout_ms*/) {
  if (!callback) {
    QZLOG(ERROR) << " start failed, msgcb is NULL";
    return false;
  }
  if (sock_ >= 0) stop();
  const plat::SocketHandle s = plat::OpenUdpSocket();
  if (s < 0) {
    QZLOG(ERROR) << "create datagram socket error, error ";
    return false;
  }
  sock_ = s;
  if (!plat::SetIntOption(s, plat::SocketOption::kReuseAddress, 1)) {
    QZLOG(ERROR) << "set datagram socket SO_REUSEADDR errno="
                 << plat::SocketErrorDescription(plat::LastSocketError());
    stop();
    return false;
  }
  // Without this the system hands the socket every group joined by any socket on the port, so two
  // interfaces' sockets would see each other's traffic.
  plat::SetIntOption(s, plat::SocketOption::kMulticastAll, 0);
  if (!plat::BindSocket(s, plat::MakeIpv4Address(plat::kIpv4Any, static_cast<uint16_t>(port_)))) {
    QZLOG(ERROR) << "bind datagram socket errno=" << plat::SocketErrorDescription(plat::LastSocketError());
    stop();
    return false;
  }
  uint32_t group = 0, local = 0;
  plat::ParseIpv4Text(mutlicast_addr_, group);
  plat::ParseIpv4Text(local_addr_, local);
  if (!plat::JoinMulticastGroup(s, group, local)) {
    QZLOG(ERROR) << "add multicast group error, mutlicast_addr_:" << mutlicast_addr_ << " local_addr_:" << local_addr_
                 << " errno = " << plat::SocketErrorDescription(plat::LastSocketError());
    stop();
    return false;
  }
  if (recvthread_.joinable()) {
    stop_ = true;
    recvthread_.join();
  }
  callback_ = std::move(callback);
  user_ = user;
  stop_ = false;
  recvthread_ = std::thread(&MutlicastUdp::work_recv, this);
  SQAPI::SetThreadName(recvthread_, "api_ptp_mc_recv_" + std::to_string(port_));
  return true;
}

void MutlicastUdp::work_recv() {
  const std::shared_ptr<std::atomic<bool>> alive = alive_;
  // Its own copy of the callback, valid even when the object goes from inside it.
  const MulticastMsgCallback callback = callback_;
  void* const user = user_;
  std::vector<char> buf(kBufferBytes);
  for (;;) {
    const plat::SocketHandle s = sock_;
    if (s < 0) break;
    if (stop_) {
      QZLOG(WARNING) << " recvthread_ exit... udp port:" << port_;
      break;
    }
    std::memset(buf.data(), 0, buf.size());
    // Blocks until a datagram arrives or stop shuts the socket down.
    int len = static_cast<int>(plat::ReceiveDatagram(s, buf.data(), buf.size(), nullptr));
    if (len > 0 && callback) {
      callback("", buf.data(), len, user);
      if (!*alive) return;
    }
  }
  QZLOG(INFO) << " leave work_recv, udp port:" << port_;
}

void MutlicastUdp::stop() {
  const plat::SocketHandle s = sock_.exchange(plat::kInvalidSocket);
  if (s == plat::kInvalidSocket) return;
  // Shut down first to wake a receive blocked in the thread; the handle is released after the join,
  // so its number cannot be reused by another socket while the thread may still use it.
  plat::ShutdownSocket(s);
  if (recvthread_.joinable()) {
    QZLOG(INFO) << " stop recv heart, udp port:" << port_;
    stop_ = true;
    try {
      recvthread_.join();
    } catch (const std::system_error&) {
      QZLOG(ERROR) << "occur recvthread_ exception, udp port:" << port_;
      // Called from the receive thread itself: it leaves as soon as its callback returns.
      *alive_ = false;
      recvthread_.detach();
    }
  }
  plat::CloseSocket(s);
}

bool MutlicastUdp::sendmsg(const char* data, int len) {
  if (data == nullptr || len <= 0) {
    QZLOG(ERROR) << " send msg fail, input param illegal";
    return false;
  }
  const plat::SocketHandle s = sock_;
  if (s < 0) {
    QZLOG(ERROR) << " socket has close...";
    return false;
  }
  uint32_t group = 0, local = 0;
  plat::ParseIpv4Text(mutlicast_addr_, group);
  plat::ParseIpv4Text(local_addr_, local);
  if (!plat::SetMulticastInterface(s, local)) {
    QZLOG_EVERY_N(1800, ERROR) << " set local interface error";
    return false;
  }
  const int64_t n =
      plat::SendBytesTo(s, data, static_cast<size_t>(len), plat::MakeIpv4Address(group, static_cast<uint16_t>(port_)));
  if (n != len) {
    QZLOG(ERROR) << "send datagram message error";
    return false;
  }
  return true;
}
