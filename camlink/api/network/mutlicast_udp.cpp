#include "mutlicast_udp.h"

#include <cstring>
#include <utility>
#include <vector>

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
  if (recvthread_.started()) {
    stop_ = true;
    recvthread_.Stop();
  }
  callback_ = std::move(callback);
  user_ = user;
  stop_ = false;
  alive_ = std::make_shared<std::atomic<bool>>(true);
  recvthread_.Start("api_ptp_mc_recv_" + std::to_string(port_), [this] { work_recv(); });
  return true;
}

void MutlicastUdp::work_recv() {
  // Its own copies, valid even when the object goes from inside the callback. The handle stays open
  // until stop has joined this thread.
  const MulticastMsgCallback callback = callback_;
  void* const user = user_;
  const int port = port_;
  const plat::SocketHandle s = sock_;
  const std::shared_ptr<std::atomic<bool>> alive = alive_;
  std::vector<char> buf(kBufferBytes);
  // No time-out: the wait ends with a datagram or with stop. Nothing of the object is touched after the
  // callback; the loop sees a stop or a destruction from inside it by itself.
  auto cycle = [&](plat::WaitResult w) {
    if (stop_) {
      QZLOG(WARNING) << " recvthread_ exit... udp port:" << port;
      return false;
    }
    if (w != plat::WaitResult::kReadable) return true;
    std::memset(buf.data(), 0, buf.size());
    // Never waits, although the socket blocks: a receive that blocked would hold up stop.
    int len = static_cast<int>(plat::ReceiveDatagramNoWait(s, buf.data(), buf.size(), nullptr));
    if (len > 0 && callback) callback("", buf.data(), len, user);
    return true;
  };
  if (s >= 0) recvthread_.Run(s, -1, cycle);
  if (!*alive) return;
  QZLOG(INFO) << " leave work_recv, udp port:" << port;
}

void MutlicastUdp::stop() {
  const plat::SocketHandle s = sock_.exchange(plat::kInvalidSocket);
  if (s == plat::kInvalidSocket) return;
  // The thread is woken and joined before the handle is released, so that it never waits on a closed
  // descriptor or on a new socket that got the same number.
  if (recvthread_.started()) {
    QZLOG(INFO) << " stop recv heart, udp port:" << port_;
    stop_ = true;
    // Called from the receive thread itself: it leaves as soon as its callback returns.
    if (recvthread_.Stop()) {
      QZLOG(ERROR) << "occur recvthread_ exception, udp port:" << port_;
      *alive_ = false;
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
