/*
 * Maps the portable socket calls onto POSIX and Linux ones. SockAddress is converted to and from
 * sockaddr_storage at each call, SocketOption values are translated to level and name pairs, and
 * each receive or wait result is reduced to a count or a WaitResult. Errors stay in errno, which
 * LastSocketError reads, so a caller must read it before making any other system call. Waits use
 * poll over the socket and an optional wake descriptor.
 */
#include "net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace SQAPI {
namespace platform {

namespace {

// sockaddr_in6 is the largest form we convert; sockaddr_storage would do as well.
socklen_t ToSystem(const SockAddress& a, sockaddr_storage& out) {
  // Zeroed first, so fields not set below, such as the IPv6 flow info and scope, read 0.
  std::memset(&out, 0, sizeof out);
  if (a.family == AddressFamily::kIpv6) {
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&out);
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(a.port);
    std::memcpy(&s6->sin6_addr, a.ipv6.data(), a.ipv6.size());
    return sizeof(sockaddr_in6);
  }
  auto* s4 = reinterpret_cast<sockaddr_in*>(&out);
  // kNone converts as an AF_UNSPEC record that keeps the same port and address fields.
  s4->sin_family = a.family == AddressFamily::kIpv4 ? AF_INET : AF_UNSPEC;
  s4->sin_port = htons(a.port);
  s4->sin_addr.s_addr = htonl(a.ipv4);
  return sizeof(sockaddr_in);
}

// Families other than IPv4 and IPv6 come back as kNone with all fields 0, and callers test for
// that to ignore the source.
SockAddress FromSystem(const sockaddr_storage& in) {
  SockAddress a;
  if (in.ss_family == AF_INET) {
    const auto* s4 = reinterpret_cast<const sockaddr_in*>(&in);
    a.family = AddressFamily::kIpv4;
    a.port = ntohs(s4->sin_port);
    a.ipv4 = ntohl(s4->sin_addr.s_addr);
  } else if (in.ss_family == AF_INET6) {
    const auto* s6 = reinterpret_cast<const sockaddr_in6*>(&in);
    a.family = AddressFamily::kIpv6;
    a.port = ntohs(s6->sin6_port);
    std::memcpy(a.ipv6.data(), &s6->sin6_addr, a.ipv6.size());
  }
  return a;
}

// An option missing from the switch yields false, so SetIntOption and GetIntOption fail without a
// system call.
bool OptionName(SocketOption option, int& level, int& name) {
  switch (option) {
    case SocketOption::kReuseAddress:
      level = SOL_SOCKET, name = SO_REUSEADDR;
      return true;
    case SocketOption::kBroadcast:
      level = SOL_SOCKET, name = SO_BROADCAST;
      return true;
    case SocketOption::kSendBuffer:
      level = SOL_SOCKET, name = SO_SNDBUF;
      return true;
    case SocketOption::kReceiveBuffer:
      level = SOL_SOCKET, name = SO_RCVBUF;
      return true;
    case SocketOption::kNoChecksum:
      level = SOL_SOCKET, name = SO_NO_CHECK;
      return true;
    case SocketOption::kMulticastAll:
      level = IPPROTO_IP, name = IP_MULTICAST_ALL;
      return true;
  }
  return false;
}

bool SetTimeout(SocketHandle s, int name, int ms) {
  // A negative value becomes 0, which for these options means no timeout; 1500 ms becomes 1 s and
  // 500000 µs.
  if (ms < 0) ms = 0;
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(s, SOL_SOCKET, name, &tv, sizeof tv) == 0;
}

int64_t ReceiveDatagramFlags(SocketHandle s, void* buf, size_t capacity, SockAddress* from, int flags) {
  sockaddr_storage sa{};
  socklen_t sl = sizeof sa;
  // MSG_TRUNC makes the call report the datagram's real length, so an oversize one is recognised.
  const ssize_t n = recvfrom(s, buf, capacity, MSG_TRUNC | flags, reinterpret_cast<sockaddr*>(&sa), &sl);
  // The source is filled in before the size check, so the caller learns the sender even of a
  // datagram that is refused.
  if (n >= 0 && from != nullptr) *from = FromSystem(sa);
  // With capacity 1472 and a 2000-byte datagram, recvfrom copies 1472 bytes but returns 2000, so
  // this returns -1 with EMSGSIZE; the datagram is consumed all the same.
  if (n > static_cast<ssize_t>(capacity)) {
    errno = EMSGSIZE;
    return -1;
  }
  return n;
}

// poll() on s and, when wake is not negative, on wake too (poll skips negative descriptors).
WaitResult Wait(SocketHandle s, int wake, int timeout_ms) {
  pollfd p[2] = {};
  p[0].fd = s;
  p[0].events = POLLIN | POLLPRI;
  p[1].fd = wake;
  p[1].events = POLLIN;
  const int r = poll(p, 2, timeout_ms);
  if (r < 0) return WaitResult::kFailed;
  if (r == 0) return WaitResult::kTimeout;
  // A wake-up is reported ahead of any data on the socket.
  if (p[1].revents != 0) return WaitResult::kWoken;
  if (p[0].revents & POLLNVAL) {
    errno = EBADF;
    return WaitResult::kFailed;
  }
  // A pending error (an ICMP answer) is taken by the next receive, as a readable socket would report it.
  if (p[0].revents & (POLLIN | POLLERR | POLLHUP)) return WaitResult::kReadable;
  // Reached when only POLLPRI was raised.
  return WaitResult::kException;
}

}  // namespace

SocketHandle OpenUdpSocket() {
  // SOCK_CLOEXEC keeps the handle out of child processes started with exec.
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return s < 0 ? kInvalidSocket : s;
}

void CloseSocket(SocketHandle s) {
  if (s < 0) return;
  // On Linux close alone does not wake a thread blocked in poll or recv on the same socket; shutdown does,
  // also on an unconnected datagram socket (where it reports ENOTCONN but still takes effect).
  shutdown(s, SHUT_RDWR);
  close(s);
}

int LastSocketError() { return errno; }

std::string SocketErrorText(int error) {
  char buf[256] = {0};
  // The GNU strerror_r returns its text, which need not be in buf.
  const char* text = strerror_r(error, buf, sizeof buf);
  return text != nullptr ? text : buf;
}

std::string SocketErrorDescription(int error) { return std::to_string(error) + " " + SocketErrorText(error); }

bool SetIntOption(SocketHandle s, SocketOption option, int value) {
  int level = 0, name = 0;
  if (!OptionName(option, level, name)) return false;
  return setsockopt(s, level, name, &value, sizeof value) == 0;
}

bool GetIntOption(SocketHandle s, SocketOption option, int& value) {
  int level = 0, name = 0;
  if (!OptionName(option, level, name)) return false;
  int v = 0;
  socklen_t len = sizeof v;
  if (getsockopt(s, level, name, &v, &len) != 0) return false;
  // value is written only on success.
  value = v;
  return true;
}

bool SetSendTimeoutMs(SocketHandle s, int ms) { return SetTimeout(s, SO_SNDTIMEO, ms); }
bool SetReceiveTimeoutMs(SocketHandle s, int ms) { return SetTimeout(s, SO_RCVTIMEO, ms); }

bool SetNonBlocking(SocketHandle s, bool on) {
  const int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return false;
  // Only O_NONBLOCK changes; the other status flags are kept.
  return fcntl(s, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

bool BindSocket(SocketHandle s, const SockAddress& local) {
  sockaddr_storage sa;
  const socklen_t len = ToSystem(local, sa);
  return bind(s, reinterpret_cast<const sockaddr*>(&sa), len) == 0;
}

bool BindToAdapter(SocketHandle s, const std::string& adapter_name) {
  // The option length is the name's size without its NUL.
  return setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, adapter_name.c_str(),
                    static_cast<socklen_t>(adapter_name.size())) == 0;
}

bool GetLocalAddress(SocketHandle s, SockAddress& local) {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  local = FromSystem(sa);
  return true;
}

bool ConnectSocket(SocketHandle s, const SockAddress& remote) {
  sockaddr_storage sa;
  const socklen_t len = ToSystem(remote, sa);
  return connect(s, reinterpret_cast<const sockaddr*>(&sa), len) == 0;
}

// MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
int64_t SendBytes(SocketHandle s, const void* data, size_t len) { return send(s, data, len, MSG_NOSIGNAL); }

int64_t SendBytesTo(SocketHandle s, const void* data, size_t len, const SockAddress& to) {
  sockaddr_storage sa;
  const socklen_t sl = ToSystem(to, sa);
  return sendto(s, data, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sl);
}

int64_t ReceiveDatagram(SocketHandle s, void* buf, size_t capacity, SockAddress* from) {
  return ReceiveDatagramFlags(s, buf, capacity, from, 0);
}

int64_t ReceiveDatagramNoWait(SocketHandle s, void* buf, size_t capacity, SockAddress* from) {
  return ReceiveDatagramFlags(s, buf, capacity, from, MSG_DONTWAIT);
}

// The buffers sit back to back at a stride of capacity, so buf must hold count × capacity bytes.
// count is clamped to 64, and a count of 0 or less reads nothing.
int ReceiveDatagramBatch(SocketHandle s, uint8_t* buf, size_t capacity, int count, int64_t* lengths) {
  constexpr int kMaxBatch = 64;
  if (count > kMaxBatch) count = kMaxBatch;
  if (count <= 0) return 0;
  iovec iov[kMaxBatch];
  mmsghdr msgs[kMaxBatch];
  std::memset(msgs, 0, sizeof(mmsghdr) * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    iov[i].iov_base = buf + static_cast<size_t>(i) * capacity;
    iov[i].iov_len = capacity;
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  const int n = recvmmsg(s, msgs, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  // An empty queue is reported as 0 datagrams rather than as an error.
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  for (int i = 0; i < n; ++i) {
    // A truncated datagram is reported with length -1.
    lengths[i] = (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 ? -1 : static_cast<int64_t>(msgs[i].msg_len);
  }
  return n;
}

int64_t ReceiveBytes(SocketHandle s, void* buf, size_t capacity) { return recv(s, buf, capacity, 0); }

// A negative timeout polls once without waiting. No wake descriptor is watched, so kWoken never
// comes from here.
WaitResult WaitReadable(SocketHandle s, int timeout_ms) { return Wait(s, -1, timeout_ms < 0 ? 0 : timeout_ms); }

WaitResult WaitReadableOrWoken(SocketHandle s, int wake, int timeout_ms) {
  // Here a negative timeout waits without limit.
  return Wait(s, wake, timeout_ms < 0 ? -1 : timeout_ms);
}

bool JoinMulticastGroup(SocketHandle s, uint32_t group, uint32_t interface_ip) {
  ip_mreq m{};
  // Group and interface are taken in host byte order and converted here; an interface of kIpv4Any
  // lets the system choose.
  m.imr_multiaddr.s_addr = htonl(group);
  m.imr_interface.s_addr = htonl(interface_ip);
  return setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
}

bool SetMulticastInterface(SocketHandle s, uint32_t interface_ip) {
  in_addr a{};
  a.s_addr = htonl(interface_ip);
  return setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a) == 0;
}

}  // namespace platform
}  // namespace SQAPI
