// SocketUdp over loopback, against plain sockets as the peer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "callback_gate.h"
#include "log_capture.h"
#include "net_address.h"
#include "socket_udp.h"
#include "threads.h"
#include "udp_peer.h"

namespace {

constexpr int64_t kStopBoundMs = 250;

using namespace std::chrono_literals;
using testutil::Datagram;
using testutil::UdpPeer;

struct Call {
  bool null_ip = true;
  std::string ip;
  std::string bytes;
  int len = 0;
  void* user = nullptr;
};

// Collects the callback's calls and lets the test wait for them.
class Recorder {
 public:
  SocketUdpMsgCallback Callback(bool result = false) {
    return [this, result](const char* ip, const char* data, int& len, SocketUdp*, void* user) {
      Call c;
      c.null_ip = ip == nullptr;
      if (ip != nullptr) c.ip = ip;
      if (data != nullptr && len > 0) c.bytes.assign(data, static_cast<size_t>(len));
      c.len = len;
      c.user = user;
      std::lock_guard<std::mutex> lock(m_);
      calls_.push_back(c);
      cv_.notify_all();
      return result;
    };
  }
  // The first call after `from` that carries bytes.
  bool WaitForData(size_t from, Call& out, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_);
    size_t i = from;
    const bool found = cv_.wait_for(lock, limit, [&] {
      for (; i < calls_.size(); ++i) {
        if (!calls_[i].bytes.empty()) return true;
      }
      return false;
    });
    if (found) out = calls_[i];
    return found;
  }
  bool WaitForCount(size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, limit, [&] { return calls_.size() >= n; });
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(m_);
    return calls_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Call> calls_;
};

int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// A socket aimed at peer (unconnected), bound to 127.0.0.1 on a port of the system's choice.
bool AimAt(SocketUdp& s, const UdpPeer& peer, int& local_port) {
  int port = peer.port();
  local_port = 0;
  return s.InitSock("127.0.0.1", port, 300) && s.BindSock("127.0.0.1", local_port);
}

TEST(SocketUdpDoRequest, LengthLimits) {
  testutil::LogCapture log;
  UdpPeer peer("127.0.0.1");
  SocketUdp s;
  int local_port = 0;
  ASSERT_TRUE(AimAt(s, peer, local_port));
  std::string big(65536, 'x');
  // Nothing at all is sent for an empty or over-long request.
  EXPECT_EQ(s.DoRequest(big.data(), 0, 100), "");
  EXPECT_EQ(s.DoRequest(nullptr, 10, 100), "");
  EXPECT_EQ(s.DoRequest(big.data(), 65536, 100), "");
  EXPECT_FALSE(log.Has('E', "sent failed, errno="));
  // 65,535 passes the length check but is more than one IPv4 datagram carries.
  EXPECT_EQ(s.DoRequest(big.data(), 65535, 100), "");
  EXPECT_TRUE(log.Has('E', "sent failed, errno=90 Message too long , dlen=65535 when DoRequest")) << log.Since();
  // 65,507 bytes, the largest UDP payload, goes as one datagram; the first thing the peer sees.
  std::thread answer([&peer] {
    Datagram d;
    if (peer.Receive(d, 2000)) peer.SendTo(d.from_ip, d.from_port, "len=" + std::to_string(d.bytes.size()));
  });
  EXPECT_EQ(s.DoRequest(big.data(), 65507, 2000), "len=65507");
  answer.join();
}

TEST(SocketUdpDoRequest, ReplySizeBoundsTheAnswer) {
  UdpPeer peer("127.0.0.1");
  SocketUdp s;
  int local_port = 0;
  ASSERT_TRUE(AimAt(s, peer, local_port));
  const struct {
    unsigned reply_size;
    size_t answer;
    bool delivered;
  } cases[] = {{0, 1472, true}, {0, 1473, false}, {100, 100, true}, {100, 200, false}};
  for (const auto& c : cases) {
    std::thread answer([&] {
      Datagram d;
      if (peer.Receive(d, 2000)) peer.SendTo(d.from_ip, d.from_port, std::string(c.answer, 'a'));
    });
    const std::string got = s.DoRequestStr("q", 1000, c.reply_size);
    answer.join();
    EXPECT_EQ(got.size(), c.delivered ? c.answer : 0u) << c.reply_size << " " << c.answer;
  }
}

// Only the address the request went to may answer: stale or foreign datagrams are skipped.
TEST(SocketUdpDoRequest, TakesTheAnswerOnlyFromItsPeer) {
  UdpPeer camera("127.0.0.1");
  UdpPeer stranger("127.0.0.3");
  SocketUdp s;
  int local_port = 0;
  ASSERT_TRUE(AimAt(s, camera, local_port));
  // A foreign datagram already queued, and one more arriving before the real answer.
  ASSERT_TRUE(stranger.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "stale"));
  std::thread answer([&] {
    Datagram d;
    if (!camera.Receive(d, 2000)) return;
    stranger.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "foreign");
    camera.SendTo(d.from_ip, d.from_port, "answer");
  });
  EXPECT_EQ(s.DoRequestStr("q", 2000), "answer");
  answer.join();
  // The remote address still names the camera, so the next send goes there.
  EXPECT_EQ(SockAddrToString(s.remote_address(), true), "127.0.0.1:" + std::to_string(camera.port()));
  // Only a stranger answers: no answer within the time-out.
  std::thread only_stranger([&] {
    Datagram d;
    if (camera.Receive(d, 2000)) stranger.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "foreign");
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(s.DoRequestStr("q", 300), "");
  EXPECT_GE(MsSince(t0), 290);
  only_stranger.join();
}

TEST(SocketUdpDoRequest, ConnectedSocketAnswers) {
  UdpPeer camera("127.0.0.2");
  SocketUdp s;
  int port = camera.port();
  ASSERT_TRUE(s.ConnectByIp("127.0.0.2", port));
  std::thread answer([&] {
    Datagram d;
    if (camera.Receive(d, 2000)) camera.SendTo(d.from_ip, d.from_port, "ack:" + d.bytes);
  });
  EXPECT_EQ(s.DoRequestStr("read", 2000), "ack:read");
  answer.join();
  // Nothing answers: empty after the time-out.
  EXPECT_EQ(s.DoRequestStr("read", 100), "");
}

TEST(SocketUdpSetup, InitSockAndBindSock) {
  testutil::LogCapture log;
  SocketUdp s;
  for (int bad : {0, -5}) {
    int port = bad;
    EXPECT_FALSE(s.InitSock("127.0.0.1", port, 0));
    EXPECT_EQ(s.handle(), -1);
  }
  EXPECT_EQ(log.Count('E', "InitSock failed, please check input param"), 2);

  // An empty IP gives a broadcast socket aimed at 255.255.255.255 with 1000 ms socket time-outs.
  int port = 3956;
  ASSERT_TRUE(s.InitSock("", port, 0));
  EXPECT_EQ(SockAddrToString(s.remote_address(), true), "255.255.255.255:3956");
  int broadcast = 0;
  socklen_t len = sizeof broadcast;
  ASSERT_EQ(getsockopt(s.handle(), SOL_SOCKET, SO_BROADCAST, &broadcast, &len), 0);
  EXPECT_EQ(broadcast, 1);
  timeval tv{};
  len = sizeof tv;
  ASSERT_EQ(getsockopt(s.handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
  EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 1000);
  EXPECT_LE(log.Count('I', "getsockopt(SO_RCVBUF) "), 1);  // only the first socket of the process logs it
  s.CloseSock();
  EXPECT_EQ(s.handle(), -1);

  // Port 0: the system's choice comes back in the argument.
  int remote = 9;
  ASSERT_TRUE(s.InitSock("127.0.0.1", remote, 0));
  int local = 0;
  ASSERT_TRUE(s.BindSock("127.0.0.1", local));
  SQAPI::platform::SockAddress bound;
  ASSERT_TRUE(SQAPI::platform::GetLocalAddress(s.handle(), bound));
  EXPECT_GT(local, 0);
  EXPECT_EQ(local, bound.port);
  // A second socket cannot take the address of a bound one without address reuse on both... here it has it,
  // so binding a foreign address is what fails.
  SocketUdp other;
  int p = 9;
  ASSERT_TRUE(other.InitSock("127.0.0.1", p, 0));
  int taken = 1;
  EXPECT_FALSE(other.BindSock("192.0.2.200", taken));
  EXPECT_TRUE(log.Has('E', "bind localip failed, errno=99 "));
}

TEST(SocketUdpBlockingReceive, LastsWholeCycles) {
  UdpPeer peer("127.0.0.1");
  SocketUdp s;
  int local_port = 0;
  ASSERT_TRUE(AimAt(s, peer, local_port));
  int user = 0;
  for (unsigned total : {300u, 0u}) {
    Recorder r;
    const auto t0 = std::chrono::steady_clock::now();
    s.StartRecvBlock(total, r.Callback(), &user);
    const int64_t took = MsSince(t0);
    EXPECT_GE(took, 495) << total;
    EXPECT_LT(took, 900) << total;
    const auto calls = r.calls();
    ASSERT_EQ(calls.size(), 1u) << total;
    EXPECT_TRUE(calls[0].null_ip);
    EXPECT_EQ(calls[0].len, 0);
    EXPECT_EQ(calls[0].user, &user);
  }
  // A callback that answers true on its first datagram ends the receive at once.
  ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "reply"));
  Recorder r;
  const auto t0 = std::chrono::steady_clock::now();
  s.StartRecvBlock(5000, r.Callback(true), &user);
  EXPECT_LT(MsSince(t0), 400);
  const auto calls = r.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ip, "127.0.0.1");
  EXPECT_EQ(calls[0].bytes, "reply");
  // The sender became the remote address.
  EXPECT_EQ(SockAddrToString(s.remote_address(), true), "127.0.0.1:" + std::to_string(peer.port()));
}

TEST(SocketUdpBlockingReceive, EmptyCallbackIsRefused) {
  testutil::LogCapture log;
  SocketUdp s;
  const auto t0 = std::chrono::steady_clock::now();
  s.StartRecvBlock(1000, nullptr, nullptr);
  s.StartRecvTaskSelect(nullptr, nullptr, 100);
  EXPECT_LT(MsSince(t0), 100);
  EXPECT_EQ(log.Count('E', "msgcb is null, please check first"), 2);
}

// The receive thread's buffer: 9000 bytes towards 127.0.0.1, 1472 elsewhere; oversize datagrams come as (null, null, 0).
TEST(SocketUdpReceiveThread, BufferSizeByRemoteAddress) {
  const struct {
    const char* remote;
    size_t fits, too_long;
  } cases[] = {{"127.0.0.1", 9000, 9001}, {"127.0.0.2", 1472, 2000}};
  for (const auto& c : cases) {
    UdpPeer peer(c.remote);
    SocketUdp s;
    int local_port = 0, remote_port = peer.port();
    ASSERT_TRUE(s.InitWithBindConn("127.0.0.1", c.remote, local_port, remote_port, 0));
    Recorder r;
    int user = 0;
    s.StartRecvTaskSelect(r.Callback(), &user, 100);
    ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), std::string(c.too_long, 'b')));
    ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), std::string(c.fits, 'a')));
    Call got;
    ASSERT_TRUE(r.WaitForData(0, got, 2000ms)) << c.remote;
    EXPECT_EQ(got.bytes, std::string(c.fits, 'a')) << c.remote;
    EXPECT_EQ(got.ip, c.remote);
    EXPECT_EQ(got.user, &user);
    // The oversize datagram was never delivered, not even in part.
    for (const Call& call : r.calls()) EXPECT_NE(call.bytes.size(), c.too_long) << c.remote;
    s.CloseSock();
  }
}

TEST(SocketUdpReceiveThread, CloseEndsThreadAndRestartIsPrompt) {
  UdpPeer peer("127.0.0.2");
  SocketUdp s;
  int local_port = 0, remote_port = peer.port();
  ASSERT_TRUE(s.InitWithBindConn("127.0.0.1", "127.0.0.2", local_port, remote_port, 0));
  Recorder first;
  s.StartRecvTaskSelect(first.Callback(), nullptr, 500);
  ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "one"));
  Call got;
  ASSERT_TRUE(first.WaitForData(0, got, 2000ms));

  s.CloseSock();
  local_port = 0;
  ASSERT_TRUE(s.InitWithBindConn("127.0.0.1", "127.0.0.2", local_port, remote_port, 0));
  Recorder second;
  const auto t0 = std::chrono::steady_clock::now();
  s.StartRecvTaskSelect(second.Callback(), nullptr, 500);
  EXPECT_LT(MsSince(t0), 600);
  const size_t first_calls = first.calls().size();
  ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "two"));
  ASSERT_TRUE(second.WaitForData(0, got, 2000ms));
  EXPECT_EQ(got.bytes, "two");
  EXPECT_EQ(first.calls().size(), first_calls);

  // Starting again without closing stops the running thread instead of waiting for it for ever.
  Recorder third;
  const auto t1 = std::chrono::steady_clock::now();
  s.StartRecvTaskSelect(third.Callback(), nullptr, 200);
  EXPECT_LT(MsSince(t1), 600);
  const size_t second_calls = second.calls().size();
  ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "three"));
  ASSERT_TRUE(third.WaitForData(0, got, 2000ms));
  EXPECT_EQ(got.bytes, "three");
  EXPECT_EQ(second.calls().size(), second_calls);
}

// The earlier thread may still be inside its callback: it is joined before the new callback and user
// pointer are stored, so the running callback keeps its own state until it returns.
TEST(SocketUdpReceiveThread, RestartWaitsForRunningCallback) {
  UdpPeer peer("127.0.0.2");
  SocketUdp s;
  int local_port = 0, remote_port = peer.port();
  ASSERT_TRUE(s.InitWithBindConn("127.0.0.1", "127.0.0.2", local_port, remote_port, 0));
  std::mutex m;
  std::condition_variable cv;
  bool inside = false, release = false, finished = false;
  std::string seen;
  void* seen_user = nullptr;
  int old_user = 1, new_user = 2;
  const std::string state(100, 's');  // held on the heap by the callback object
  s.StartRecvTaskSelect(
      [&, state](const char*, const char* data, int& len, SocketUdp*, void* user) {
        if (data == nullptr || len <= 0) return false;
        std::unique_lock<std::mutex> lock(m);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        seen = state;  // the callback object must still be alive here
        seen_user = user;
        finished = true;
        return false;
      },
      &old_user, 100);
  ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "x"));
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 2000ms, [&] { return inside; }));
  }
  bool restarted = false;
  std::thread restart([&] {
    s.CloseSock();
    Recorder r;
    s.StartRecvTaskSelect(r.Callback(), &new_user, 100);
    std::lock_guard<std::mutex> lock(m);
    restarted = true;
    EXPECT_TRUE(finished);
  });
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_FALSE(restarted);
    release = true;
    cv.notify_all();
  }
  restart.join();
  EXPECT_EQ(seen, state);
  EXPECT_EQ(seen_user, &old_user);
}

TEST(SocketUdpReceiveThread, NamedAfterRemoteAddress) {
  SocketUdp s;
  int port = 3956;
  ASSERT_TRUE(s.InitSock("", port, 0));
  std::mutex m;
  std::condition_variable cv;
  std::string name;
  s.StartRecvTaskSelect(
      [&](const char*, const char*, int&, SocketUdp*, void*) {
        std::lock_guard<std::mutex> lock(m);
        if (name.empty()) name = SQAPI::platform::GetNativeThreadName(pthread_self());
        cv.notify_all();
        return false;
      },
      nullptr, 50);
  std::unique_lock<std::mutex> lock(m);
  ASSERT_TRUE(cv.wait_for(lock, 2000ms, [&] { return !name.empty(); }));
  // The system keeps 15 bytes of "api_udp_sync_recv_".
  EXPECT_EQ(name, "api_udp_sync_re");
}

TEST(SocketUdpReceiveThread, DestroyedFromItsOwnCallback) {
  testutil::LogCapture log;
  UdpPeer peer("127.0.0.2");
  auto* s = new SocketUdp;
  int local_port = 0, remote_port = peer.port();
  ASSERT_TRUE(s->InitWithBindConn("127.0.0.1", "127.0.0.2", local_port, remote_port, 0));
  std::mutex m;
  std::condition_variable cv;
  bool deleted = false;
  s->StartRecvTaskSelect(
      [&](const char*, const char* data, int&, SocketUdp* self, void*) {
        if (data == nullptr) return false;
        delete self;
        std::lock_guard<std::mutex> lock(m);
        deleted = true;
        cv.notify_all();
        return false;
      },
      nullptr, 100);
  ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "bye"));
  std::unique_lock<std::mutex> lock(m);
  ASSERT_TRUE(cv.wait_for(lock, 2000ms, [&] { return deleted; }));
  EXPECT_TRUE(log.Has('E', "Caught a system_error:"));
}

// A peer on 127.0.0.2 and a SocketUdp connected to it from 127.0.0.1, as a stream channel is opened.
struct ConnectedPair {
  UdpPeer peer{"127.0.0.2"};
  int local_port = 0;
  int remote_port = peer.port();
  // Opens (or reopens) s on a fresh local port.
  bool Open(SocketUdp& s) {
    local_port = 0;
    return s.InitWithBindConn("127.0.0.1", "127.0.0.2", local_port, remote_port, 0);
  }
  // One datagram from the peer to s.
  bool Send(const std::string& bytes) const {
    return peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), bytes);
  }
};

// Every way of ending a receive thread wakes it out of its wait at once, instead of letting the wait run out.
enum class StopBy { kCloseSock, kInitSock, kRestart, kDestructor };
struct StopCase {
  const char* name;
  StopBy by;
};

class SocketUdpStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(SocketUdpStop, ReturnsAtOnce) {
  ConnectedPair pair;
  auto s = std::make_unique<SocketUdp>();
  ASSERT_TRUE(pair.Open(*s));
  Recorder first, second;
  s->StartRecvTaskSelect(first.Callback(), nullptr, 500);
  // After its callback the thread is back in a wait with nearly the whole 500 ms period ahead.
  ASSERT_TRUE(pair.Send("x"));
  Call got;
  ASSERT_TRUE(first.WaitForData(0, got, 2000ms));
  const auto t0 = std::chrono::steady_clock::now();
  switch (GetParam().by) {
    case StopBy::kCloseSock:
      s->CloseSock();
      break;
    case StopBy::kInitSock:
      ASSERT_TRUE(s->InitSock("127.0.0.2", pair.remote_port, 0));
      break;
    case StopBy::kRestart:
      s->StartRecvTaskSelect(second.Callback(), nullptr, 500);
      break;
    case StopBy::kDestructor:
      s.reset();
      break;
  }
  // A stop that waited out the 500 ms cycle fails; the bound leaves room for a loaded machine.
  EXPECT_LT(MsSince(t0), kStopBoundMs);
  // The thread is gone: its callback is never called again.
  const size_t calls = first.calls().size();
  if (GetParam().by == StopBy::kRestart) {
    ASSERT_TRUE(pair.Send("y"));
    ASSERT_TRUE(second.WaitForData(0, got, 2000ms));
  }
  EXPECT_EQ(first.calls().size(), calls);
}

INSTANTIATE_TEST_SUITE_P(Ways, SocketUdpStop,
                         ::testing::Values(StopCase{"CloseSock", StopBy::kCloseSock},
                                           StopCase{"InitSock", StopBy::kInitSock},
                                           StopCase{"Restart", StopBy::kRestart},
                                           StopCase{"Destructor", StopBy::kDestructor}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A close while the callback runs waits for it: the callback's socket stays open, and its number is not
// handed to another socket, until the thread has been joined.
TEST(SocketUdpReceiveThread, HandleClosedOnlyAfterTheJoin) {
  ConnectedPair pair;
  SocketUdp s;
  ASSERT_TRUE(pair.Open(s));
  const int fd = s.handle();
  testutil::CallbackGate gate;
  std::atomic<int> port_seen_after_release{-1};
  s.StartRecvTaskSelect(
      [&](const char*, const char* data, int&, SocketUdp*, void*) {
        if (data == nullptr) return false;
        gate.Pass();
        SQAPI::platform::SockAddress a;
        if (SQAPI::platform::GetLocalAddress(fd, a)) port_seen_after_release = a.port;
        return false;
      },
      nullptr, 500);
  ASSERT_TRUE(pair.Send("x"));
  ASSERT_TRUE(gate.WaitInside(2000ms));
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    s.CloseSock();
    closed = true;
  });
  // CloseSock has taken the handle; it does not return while the callback runs.
  ASSERT_TRUE(testutil::SpinUntil([&] { return s.handle() == -1; }, 2000ms));
  EXPECT_FALSE(testutil::SpinUntil([&] { return closed.load(); }, 100ms));
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_NE(probe, fd);
  close(probe);
  gate.Release();
  closer.join();
  EXPECT_EQ(port_seen_after_release, pair.local_port);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

// A callback that closes its own socket: the thread ends when the callback returns, so the next start is
// prompt and the old callback hears nothing more.
TEST(SocketUdpReceiveThread, ClosedFromItsOwnCallback) {
  testutil::LogCapture log;
  ConnectedPair pair;
  SocketUdp s;
  ASSERT_TRUE(pair.Open(s));
  std::mutex m;
  std::condition_variable cv;
  int calls = 0, handle_after_close = 0;
  s.StartRecvTaskSelect(
      [&](const char*, const char* data, int&, SocketUdp* self, void*) {
        std::lock_guard<std::mutex> lock(m);
        ++calls;
        if (data == nullptr) return false;
        self->CloseSock();
        handle_after_close = self->handle();
        cv.notify_all();
        return false;
      },
      nullptr, 500);
  ASSERT_TRUE(pair.Send("x"));
  int calls_at_close = 0;
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 2000ms, [&] { return handle_after_close == -1; }));
    calls_at_close = calls;
  }
  ASSERT_TRUE(pair.Open(s));
  Recorder second;
  const auto t0 = std::chrono::steady_clock::now();
  s.StartRecvTaskSelect(second.Callback(), nullptr, 500);
  // A stop that waited out the 500 ms cycle fails; the bound leaves room for a loaded machine.
  EXPECT_LT(MsSince(t0), kStopBoundMs);
  ASSERT_TRUE(pair.Send("y"));
  Call got;
  ASSERT_TRUE(second.WaitForData(0, got, 2000ms));
  EXPECT_EQ(got.bytes, "y");
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(calls, calls_at_close);
  EXPECT_FALSE(log.Has('E', "Caught a system_error:"));
}

// Without datagrams the callback comes once per period, 500 ms by default, with null data.
TEST(SocketUdpReceiveThread, IdleCallbackEveryPeriod) {
  ConnectedPair pair;
  SocketUdp s;
  ASSERT_TRUE(pair.Open(s));
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::chrono::steady_clock::time_point> idle;
  int user = 0;
  const auto t0 = std::chrono::steady_clock::now();
  s.StartRecvTaskSelect(
      [&](const char* ip, const char* data, int& len, SocketUdp*, void* u) {
        std::lock_guard<std::mutex> lock(m);
        const bool idle_call = ip == nullptr && data == nullptr && len == 0 && u == &user;
        if (idle_call) idle.push_back(std::chrono::steady_clock::now());
        cv.notify_all();
        return false;
      },
      &user, 0);
  std::unique_lock<std::mutex> lock(m);
  ASSERT_TRUE(cv.wait_for(lock, 3000ms, [&] { return idle.size() >= 2; }));
  auto ms = [](std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  EXPECT_GE(ms(idle[0] - t0), 490);
  EXPECT_LT(ms(idle[0] - t0), 800);
  EXPECT_GE(ms(idle[1] - idle[0]), 490);
  EXPECT_LT(ms(idle[1] - idle[0]), 800);
}

TEST(SocketUdpSend, SendToAndSendOnce) {
  UdpPeer peer("127.0.0.2");
  const auto to = SQAPI::platform::MakeIpv4Address(0x7F000002u, peer.port());
  EXPECT_TRUE(SocketUdp::SendOnce("once", 4, to));
  Datagram d;
  ASSERT_TRUE(peer.Receive(d, 2000));
  EXPECT_EQ(d.bytes, "once");

  UdpPeer aimed("127.0.0.1");
  SocketUdp s;
  int local_port = 0;
  ASSERT_TRUE(AimAt(s, aimed, local_port));
  EXPECT_TRUE(s.SendTo("to", 2, to));
  ASSERT_TRUE(peer.Receive(d, 2000));
  EXPECT_EQ(d.bytes, "to");
  EXPECT_EQ(d.from_port, local_port);
  // SendTo leaves the remote address alone.
  EXPECT_EQ(SockAddrToString(s.remote_address(), true), "127.0.0.1:" + std::to_string(aimed.port()));
}

TEST(SocketUdpSend, CleanSocketBuffDiscardsQueuedDatagrams) {
  testutil::LogCapture log;
  UdpPeer peer("127.0.0.1");
  SocketUdp s;
  int local_port = 0;
  ASSERT_TRUE(AimAt(s, peer, local_port));
  ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "old1"));
  ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<uint16_t>(local_port), "old2"));
  // Wait until both are queued: a zero-time blocking receive would take them, so look at the queue.
  Recorder r;
  s.CleanSocketBuff();
  EXPECT_TRUE(log.Has('I', "clean buffer recv num:4 buff:old1"));
  EXPECT_TRUE(log.Has('I', "clean buffer recv num:4 buff:old2"));
  std::thread answer([&] {
    Datagram d;
    if (peer.Receive(d, 2000)) peer.SendTo(d.from_ip, d.from_port, "fresh");
  });
  EXPECT_EQ(s.DoRequestStr("q", 2000), "fresh");
  answer.join();
}

TEST(SockAddrToString, Cases) {
  namespace plat = SQAPI::platform;
  const auto v4 = plat::MakeIpv4Address(0xC0A8010Au, 3956);
  EXPECT_EQ(SockAddrToString(v4, false), "192.168.1.10");
  EXPECT_EQ(SockAddrToString(v4, true), "192.168.1.10:3956");
  plat::SockAddress none;
  none.port = 80;
  EXPECT_EQ(SockAddrToString(none, true), "");
  plat::SockAddress v6;
  v6.family = plat::AddressFamily::kIpv6;
  v6.ipv6[15] = 1;
  v6.port = 9;
  EXPECT_EQ(SockAddrToString(v6, false), "::1");
  EXPECT_EQ(SockAddrToString(v6, true), "::1:9");
}

TEST(NextRequestId, StartsAtOneAndSkipsZeroAndAllOnes) {
  EXPECT_EQ(NextRequestId(), 1u);
  EXPECT_EQ(NextRequestId(), 2u);
  std::atomic<uint32_t> counter{0xFFFFFFFDu};
  EXPECT_EQ(NextRequestIdFrom(counter), 0xFFFFFFFDu);
  EXPECT_EQ(NextRequestIdFrom(counter), 0xFFFFFFFEu);
  EXPECT_EQ(NextRequestIdFrom(counter), 1u);
  EXPECT_EQ(NextRequestIdFrom(counter), 2u);
}

}  // namespace
