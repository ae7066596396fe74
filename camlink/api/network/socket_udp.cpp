/*
 * Wraps one IPv4 UDP socket, held in an atomic handle, together with the remote address it sends
 * to; receives keep replacing that address with the latest sender under remote_mutex_. Setup runs
 * InitSock (a fresh socket and remote, with broadcast when no ip is given), then BindSock, then
 * Connect, which is the order InitWithBindConn uses. Traffic then goes one of three ways:
 * DoRequest sends and waits for one answer, StartRecvBlock polls in the caller's thread for a
 * bounded time, and StartRecvTaskSelect runs RecvSyncMsgTimeout on recv_thread_. CloseSock stops
 * that thread and releases the handle, and the destructor goes through it.
 */
#include "socket_udp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "common.h"
#include "net_adapters.h"
#include "qz_log.h"

namespace plat = SQAPI::platform;

namespace {

// Shared by every NextRequestId caller in the process; it starts at 0, which NextRequestIdFrom
// skips, so the first id handed out is 1.
std::atomic<uint32_t> g_request_id{0};

}  // namespace

std::string SockAddrToString(const plat::SockAddress& address, bool with_port) {
  std::string text = plat::AddressToText(address);
  if (with_port && !text.empty()) text += ":" + std::to_string(address.port);
  return text;
}

// fetch_add wraps at 2^32, so the loop skips the two reserved values: with the counter at
// 0xFFFFFFFF the first pass draws 0xFFFFFFFF and the second draws 0, both rejected, and the third
// returns 1. Each draw is atomic, so concurrent callers get different ids until the counter wraps.
uint32_t NextRequestIdFrom(std::atomic<uint32_t>& counter) {
  for (;;) {
    const uint32_t id = counter.fetch_add(1);
    if (id != 0 && id != 0xFFFFFFFFu) return id;
  }
}

uint32_t NextRequestId() { return NextRequestIdFrom(g_request_id); }

SocketUdp::~SocketUdp() {
  CloseSock();
  // Destroyed from its own receive thread, which cannot join itself: the thread leaves as soon as its
  // callback returns, without touching the object again.
  if (const std::error_code e = recv_thread_.Stop()) {
    QZLOG(ERROR) << "Caught a system_error:" << e.message();
    *alive_ = false;
  }
  // The receive thread calls its own copy of thread_callback_, so clearing these members does not
  // touch a callback that is still running.
  thread_callback_ = nullptr;
  block_callback_ = nullptr;
}

// Returns a copy taken under the lock, so a caller never sees an address half written by a receive
// on another thread.
plat::SockAddress SocketUdp::remote_address() const {
  std::lock_guard<std::mutex> lock(remote_mutex_);
  return remote_addr_;
}

void SocketUdp::SetRemote(const plat::SockAddress& address) {
  std::lock_guard<std::mutex> lock(remote_mutex_);
  remote_addr_ = address;
}

// Applies one timeout to both sends and receives. A failure is logged and the remaining options
// are still applied. The send buffer asks for kBufferBytes (25 MiB). SO_NO_CHECK is set to 0,
// which leaves UDP checksums on.
void SocketUdp::SetSock(int timeout_ms, bool non_blocking) {
  const plat::SocketHandle s = sock_;
  if (!plat::SetIntOption(s, plat::SocketOption::kReuseAddress, 1)) {
    QZLOG(ERROR) << "setsockopt(SO_REUSEADDR) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  int rcvbuf = 0;
  if (!plat::GetIntOption(s, plat::SocketOption::kReceiveBuffer, rcvbuf)) {
    QZLOG(ERROR) << "getsockopt(SO_RCVBUF) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  if (!plat::SetIntOption(s, plat::SocketOption::kSendBuffer, kBufferBytes)) {
    QZLOG(ERROR) << "setsockopt(SO_SNDBUF) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  if (!plat::SetSendTimeoutMs(s, timeout_ms)) {
    QZLOG(ERROR) << "setsockopt(SO_SNDTIMEO) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  if (!plat::SetReceiveTimeoutMs(s, timeout_ms)) {
    QZLOG(ERROR) << "setsockopt(SO_RCVTIMEO) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  plat::SetNonBlocking(s, non_blocking);
  int no_check = 0;
  plat::SetIntOption(s, plat::SocketOption::kNoChecksum, 0);
  plat::GetIntOption(s, plat::SocketOption::kNoChecksum, no_check);
  // The system caps the buffer sizes; the size granted is what the line below reports.
  plat::SetIntOption(s, plat::SocketOption::kReceiveBuffer, kBufferBytes);
  if (!plat::GetIntOption(s, plat::SocketOption::kReceiveBuffer, rcvbuf)) {
    QZLOG(ERROR) << "getsockopt(SO_RCVBUF) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  } else {
    QZLOG_N_TIMES(1, INFO) << "getsockopt(SO_RCVBUF) " << rcvbuf;
  }
}

bool SocketUdp::InitSock(const std::string& ip, int& port, int timeout_ms) {
  if (port <= 0) {
    QZLOG(ERROR) << "InitSock failed, please check input param";
    return false;
  }
  if (timeout_ms <= 0) timeout_ms = kDefaultTimeoutMs;
  CloseSock();
  const plat::SocketHandle s = plat::OpenUdpSocket();
  if (s < 0) {
    QZLOG(ERROR) << "create socket failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
    return false;
  }
  sock_ = s;
  SetSock(timeout_ms, true);
  plat::SockAddress remote = plat::MakeIpv4Address(0, static_cast<uint16_t>(port));
  remote_ip_ = ip;
  if (!ip.empty()) {
    plat::ParseIpv4Text(ip, remote.ipv4);
    SetRemote(remote);
    return true;
  }
  if (!plat::SetIntOption(s, plat::SocketOption::kBroadcast, 1)) {
    QZLOG(ERROR) << "setsockopt(SO_BROADCAST) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
    SetRemote(remote);
    return false;
  }
  remote.ipv4 = plat::kIpv4Broadcast;
  SetRemote(remote);
  return true;
}

// Works on the handle already in sock_, so it must follow InitSock or Connect.
bool SocketUdp::BindSock(const std::string& local_ip, int& port) {
  const plat::SocketHandle s = sock_;
  uint32_t ip = plat::kIpv4Any;
  if (!local_ip.empty()) plat::ParseIpv4Text(local_ip, ip);
  plat::SockAddress local = plat::MakeIpv4Address(ip, static_cast<uint16_t>(port > 0 ? port : 0));
  // A socket bound to a unicast address never sees broadcast replies here; a broadcast socket is bound
  // to any address on the adapter of local_ip instead, which keeps both the port and the adapter.
  int broadcast = 0;
  // The adapter swap is tried only when local_ip parsed to a specific address and SO_BROADCAST is
  // on. If no adapter carries that address, or binding to it fails, the socket binds to local_ip
  // itself.
  if (ip != plat::kIpv4Any && plat::GetIntOption(s, plat::SocketOption::kBroadcast, broadcast) && broadcast != 0) {
    const std::string adapter = plat::AdapterNameOf(ip);
    if (!adapter.empty() && plat::BindToAdapter(s, adapter)) local.ipv4 = plat::kIpv4Any;
  }
  if (!plat::BindSocket(s, local)) {
    QZLOG(ERROR) << "bind localip failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
    return false;
  }
  if (port <= 0) {
    plat::SockAddress bound;
    if (plat::GetLocalAddress(s, bound)) {
      const std::string text = SockAddrToString(bound, true);
      const size_t colon = text.find(':');
      if (colon != std::string::npos) port = std::atoi(text.c_str() + colon + 1);
    }
  }
  return true;
}

// Opens a socket with the default settings when none exists, so it also works on a fresh object,
// as SendOnce relies on. On failure the socket is closed here, which is why InitWithBindConn does
// not close it again after a failed Connect.
bool SocketUdp::Connect(const plat::SockAddress& address) {
  if (sock_ < 0) {
    const plat::SocketHandle s = plat::OpenUdpSocket();
    if (s < 0) {
      QZLOG(ERROR) << "create socket failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
      return false;
    }
    sock_ = s;
    SetSock(kDefaultTimeoutMs, true);
  }
  if (plat::ConnectSocket(sock_, address)) {
    connected_ = true;
    return true;
  }
  const int error = plat::LastSocketError();
  QZLOG(ERROR) << "Failed to connect to remote " << SockAddrToString(address, true) << ", errno=" << plat::SocketErrorDescription(error);
  CloseSock();
  return false;
}

bool SocketUdp::ConnectByIp(const std::string& ip, int& port) {
  plat::SockAddress address = plat::MakeIpv4Address(0, static_cast<uint16_t>(port));
  plat::ParseIpv4Text(ip, address.ipv4);
  return Connect(address);
}

bool SocketUdp::InitWithBindConn(const std::string& local_ip, const std::string& remote_ip, int& local_port,
                                 int& remote_port, int timeout_ms) {
  if (!InitSock(remote_ip, remote_port, timeout_ms)) {
    QZLOG(ERROR) << "SOCKET: InitSock error, remote ip " << remote_ip << " remote port: " << remote_port;
    CloseSock();
    return false;
  }
  if (!BindSock(local_ip, local_port)) {
    QZLOG(ERROR) << "SOCKET: BindSock error, local ip " << local_ip << " local port: " << local_port;
    CloseSock();
    return false;
  }
  if (!Connect(remote_address())) {
    QZLOG(ERROR) << "SOCKET: Connect error, remote ip " << remote_ip << " remote port: " << remote_port;
    return false;
  }
  return true;
}

// A connected socket must send the whole datagram, with send's count equal to len. An unconnected
// one sends to the current remote address and needs only a positive count, so a zero-length
// datagram counts as a failure there.
bool SocketUdp::Send(const void* data, uint64_t len) {
  if (connected_) {
    const int64_t n = plat::SendBytes(sock_, data, len);
    return n >= 0 && static_cast<uint64_t>(n) == len;
  }
  return plat::SendBytesTo(sock_, data, len, remote_address()) > 0;
}

bool SocketUdp::SendTo(const void* data, int len, const plat::SockAddress& address) {
  if (len < 0) return false;
  return plat::SendBytesTo(sock_, data, static_cast<size_t>(len), address) > 0;
}

// A temporary connected socket that its destructor closes on return; nothing it receives is read.
bool SocketUdp::SendOnce(const void* data, uint64_t len, const plat::SockAddress& address) {
  SocketUdp once;
  return once.Connect(address) && once.Send(data, len);
}

// Accepts 1 to 65535 bytes. The reply buffer is reply_size bytes, or 1472 when reply_size is 0; a
// longer answer makes the receive report -1, and the result is empty. Failed sends are logged for
// the first two and then every 500th, counted across all objects.
std::string SocketUdp::DoRequest(const void* data, uint64_t len, unsigned timeout_ms, unsigned reply_size) {
  if (data == nullptr || len == 0 || len > kMaxRequest) {
    QZLOG_EVERY_N(500, ERROR) << "sent failed, input param illegal, dlen=" << len << " when DoRequest";
    return {};
  }
  if (!Send(data, len)) {
    const int error = plat::LastSocketError();
    static std::atomic<uint64_t> failures{0};
    const uint64_t n = ++failures;
    if (n <= 2 || n % 500 == 0) {
      QZLOG(ERROR) << "sent failed, errno=" << plat::SocketErrorDescription(error) << " , dlen=" << len << " when DoRequest";
    }
    return {};
  }
  std::vector<char> reply(reply_size == 0 ? kDefaultPayload : reply_size, 0);
  // Only the address the request went to may answer; on a broadcast socket the first replier does.
  // A connected socket is filtered by the system already.
  const plat::SockAddress expected = remote_address();
  const bool any_sender = connected_ || expected.ipv4 == plat::kIpv4Broadcast;
  const int64_t start = SQAPI::SteadyNowNs();
  // The wait is recomputed on each pass from the start time. With timeout_ms 1000 and 300 ms spent
  // on a rejected datagram, the next wait is 700 ms; once the time is spent the wait is 0, and an
  // empty socket then reports a timeout.
  for (;;) {
    int64_t left = static_cast<int64_t>(timeout_ms) - SQAPI::ElapsedMsSince(start);
    if (left < 0) left = 0;
    const plat::WaitResult w = plat::WaitReadable(sock_, static_cast<int>(left));
    if (w == plat::WaitResult::kTimeout) return {};
    if (w == plat::WaitResult::kFailed) {
      const int error = plat::LastSocketError();
      QZLOG_EVERY_N(10, ERROR) << "errno" << error << " " << plat::SocketErrorText(error) << " select error";
      return {};
    }
    // WaitReadable watches no wake descriptor, so the only remaining outcome is kException, which
    // also ends with empty text.
    if (w != plat::WaitResult::kReadable) return {};
    plat::SockAddress from;
    const int64_t n = plat::ReceiveDatagram(sock_, reply.data(), reply.size(), &from);
    // Datagrams from another address are dropped and the wait resumes with the time left; a source
    // that could not be converted (kNone) is not filtered.
    if (!any_sender && from.family != plat::AddressFamily::kNone && from != expected) continue;
    // Each accepted answer becomes the new remote address, so after a broadcast request later
    // unconnected sends go to whoever answered.
    if (from.family != plat::AddressFamily::kNone) SetRemote(from);
    if (n <= 0) return {};
    return std::string(reply.data(), static_cast<size_t>(n));
  }
}

std::string SocketUdp::DoRequestStr(const std::string& request, unsigned timeout_ms, unsigned reply_size) {
  return DoRequest(request.data(), request.size(), timeout_ms, reply_size);
}

// Drains what is already queued without waiting: each pass polls with timeout 0 and reads one
// datagram into 1024 bytes, and a longer datagram is cut to that size with its remainder lost. The
// loop stops at the first empty poll, failed read or closed handle.
void SocketUdp::CleanSocketBuff() {
  char buf[1024];
  while (sock_ >= 0) {
    if (plat::WaitReadable(sock_, 0) != plat::WaitResult::kReadable) break;
    const int64_t n = plat::ReceiveBytes(sock_, buf, sizeof buf);
    if (n <= 0) break;
    QZLOG(INFO) << "clean buffer recv num:" << n << " buff:" << std::string(buf, static_cast<size_t>(n));
  }
}

void SocketUdp::CloseSock() {
  // exchange hands the handle to exactly one caller, so concurrent or repeated calls close it
  // once. sock_ reads as invalid from here on, and the receive loops check for that.
  const plat::SocketHandle s = sock_.exchange(plat::kInvalidSocket);
  if (s != plat::kInvalidSocket) {
    // Cleared first, so that a cycle waking during the stop runs no callback.
    running_ = 0;
    // The receive thread is woken and joined before the handle is released, so that it never waits on a
    // closed descriptor or on a new socket that got the same number.
    recv_thread_.Stop();
    plat::CloseSocket(s);
  }
}

// Runs entirely in the calling thread and returns when the time is spent or when the callback
// returns true.
void SocketUdp::StartRecvBlock(unsigned total_ms, SocketUdpMsgCallback callback, void* user) {
  if (!callback) {
    QZLOG(ERROR) << "msgcb is null, please check first";
    return;
  }
  block_callback_ = nullptr;
  user_ = nullptr;
  block_callback_ = std::move(callback);
  user_ = user;
  unsigned total = total_ms == 0 ? kCycleMs : total_ms;
  RecvAsyncMsgTimeout(total);
}

// The deadline is checked only at the top of each cycle, and each cycle may wait up to 500 ms. So
// total_ms 1200 with no traffic gives cycles starting at about 0, 500 and 1000, and the call
// returns at about 1500 ms. Each cycle calls the callback once: with the sender's text and the
// bytes for a datagram, otherwise with null pointers and len 0 or the failed receive's result.
void SocketUdp::RecvAsyncMsgTimeout(unsigned& total_ms) {
  std::vector<char> buf(kDefaultPayload);
  const int64_t start = SQAPI::SteadyNowNs();
  for (;;) {
    if (SQAPI::ElapsedMsSince(start) >= static_cast<int64_t>(total_ms) || sock_ < 0) break;
    int len = 0;
    bool done = false;
    const plat::WaitResult w = plat::WaitReadable(sock_, static_cast<int>(kCycleMs));
    if (w == plat::WaitResult::kTimeout || w == plat::WaitResult::kFailed) {
      done = block_callback_(nullptr, nullptr, len, this, user_);
    } else if (sock_ < 0) {
      QZLOG_EVERY_N(500, ERROR) << "socket maybe close so break while";
      block_callback_(nullptr, nullptr, len, this, user_);
      break;
    } else if (w == plat::WaitResult::kReadable) {
      // The buffer is zeroed before each receive, so bytes past len read as 0.
      std::memset(buf.data(), 0, buf.size());
      plat::SockAddress from;
      const int64_t n = plat::ReceiveDatagram(sock_, buf.data(), buf.size(), &from);
      if (from.family != plat::AddressFamily::kNone) SetRemote(from);
      if (n > 0) {
        const std::string ip = SockAddrToString(from, false);
        len = static_cast<int>(n);
        done = block_callback_(ip.c_str(), buf.data(), len, this, user_);
      } else {
        QZLOG_EVERY_N(500, ERROR) << "socket recvfrom return -1";
        len = static_cast<int>(n);
        done = block_callback_(nullptr, nullptr, len, this, user_);
      }
    } else {
      QZLOG_EVERY_N(500, ERROR) << "socket exceptionSet";
      done = block_callback_(nullptr, nullptr, len, this, user_);
    }
    if (done) {
      QZLOG_EVERY_N(500, INFO) << "msgcb return true before timeout, so break while";
      break;
    }
  }
}

// It joins the receive thread, so it must not run on that thread.
void SocketUdp::StartRecvTaskSelect(SocketUdpMsgCallback callback, void* user, unsigned period_ms) {
  if (!callback) {
    QZLOG(ERROR) << "msgcb is null, please check first";
    return;
  }
  // The earlier thread is stopped and joined before its callback and user pointer are replaced:
  // it may still be inside its last callback.
  running_ = 0;
  recv_thread_.Stop();
  thread_callback_ = nullptr;
  user_ = nullptr;
  thread_callback_ = std::move(callback);
  user_ = user;
  // running_ is set only after the new callback and user pointer are in place, so the new thread's
  // first cycle sees them.
  running_ = 1;
  // period_ms is captured by value and the lambda is mutable, because RecvSyncMsgTimeout takes it
  // by reference and may set it to 500.
  recv_thread_.Start("api_udp_sync_recv_" + remote_ip_, [this, period_ms]() mutable { RecvSyncMsgTimeout(period_ms); });
}

void SocketUdp::RecvSyncMsgTimeout(unsigned& period_ms) {
  // A period of 0 becomes 500 ms. The log splits the period into seconds and microseconds: 1500
  // gives 1 and 500000.
  if (period_ms == 0) period_ms = kCycleMs;
  QZLOG_N_TIMES(5, INFO) << "enter RecvCharUdpMsg, threadid:" << std::this_thread::get_id()
                         << "  socket select timeout_s:" << period_ms / 1000
                         << "  timeout_us:" << (period_ms % 1000) * 1000;
  // The thread works on its own copies, which stay valid when the object goes from inside the callback.
  // The handle stays open until CloseSock has joined this thread.
  const SocketUdpMsgCallback callback = thread_callback_;
  const std::shared_ptr<std::atomic<bool>> alive = alive_;
  const plat::SocketHandle s = sock_;
  // Every callback gets this text as its ip: the remote address when the thread started, not the
  // source of each datagram.
  const std::string sender = SockAddrToString(remote_address(), false);
  const bool loopback =
      sender.find("127.0.0.1") != std::string::npos || remote_ip_.find("127.0.0.1") != std::string::npos;
  std::vector<char> buf(loopback ? kLoopbackPayload : kDefaultPayload);
  // Each cycle ends with its callback, after which nothing of the object is touched: the loop sees a
  // close or a destruction from inside the callback by itself.
  auto cycle = [&](plat::WaitResult w) {
    // running_ at 0 means a close or a restart is under way: no callback runs and false is
    // returned.
    if (running_ != 1) return running_ != 0;
    int len = 0;
    if (w == plat::WaitResult::kTimeout || w == plat::WaitResult::kFailed) {
      callback(nullptr, nullptr, len, this, user_);
    } else if (sock_ < 0) {
      QZLOG_EVERY_N(500, ERROR) << "socket maybe close so break while";
      callback(nullptr, nullptr, len, this, user_);
      return false;
    } else if (w == plat::WaitResult::kReadable) {
      plat::SockAddress from;
      // Never waits: a receive that blocked would hold up CloseSock.
      const int64_t n = plat::ReceiveDatagramNoWait(s, buf.data(), buf.size(), &from);
      // errno is read at once, before SetRemote takes a lock that could change it.
      const int error = plat::LastSocketError();
      if (from.family != plat::AddressFamily::kNone) SetRemote(from);
      if (n > 0) {
        len = static_cast<int>(n);
        callback(sender.c_str(), buf.data(), len, this, user_);
      } else {
        QZLOG_EVERY_N(500, ERROR) << "socket recvfrom return -1 errno:" << error;
        callback(nullptr, nullptr, len, this, user_);
      }
    }
    return true;
  };
  // The loop runs only if running_ is still set and the handle was valid when the thread began;
  // otherwise the thread ends without any callback.
  if (running_ != 0 && s >= 0) recv_thread_.Run(s, static_cast<int>(period_ms), cycle);
  // alive is this thread's own shared copy, so reading it stays valid after the object is gone.
  if (!*alive) return;
  QZLOG_N_TIMES(5, INFO) << "!!!!leave RecvCharUdpMsg, threadid:" << std::this_thread::get_id();
}
