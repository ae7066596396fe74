// MutlicastUdp's receive thread: prompt stops, the socket kept until the join, stops and destruction from
// its own callback. Each test runs in a network namespace of its own, with the group on loopback; the
// socket hears its own datagrams there.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "callback_gate.h"
#include "log_capture.h"
#include "mutlicast_udp.h"
#include "test_network.h"

namespace {

constexpr int64_t kStopBoundMs = 250;

using namespace std::chrono_literals;

constexpr const char* kGroup = "224.0.1.129";
constexpr const char* kLocal = "127.0.0.1";
constexpr int kPort = 32000;

int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// The group is joined on some interface of this namespace (224.0.1.129 as the system lists it).
bool GroupJoined() {
  std::ifstream in("/proc/self/net/igmp");
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find("810100E0") != std::string::npos;
}

// One datagram to the group through loopback from a socket of its own: a callback that closes the object's
// socket must not race with a send on that same socket.
bool SendToGroup(const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  in_addr local{};
  inet_pton(AF_INET, kLocal, &local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kPort);
  inet_pton(AF_INET, kGroup, &to.sin_addr);
  const bool sent = setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) == 0 &&
                    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                        static_cast<ssize_t>(bytes.size());
  close(fd);
  return sent;
}

// Counts the datagrams a callback got and lets the test wait for them.
class Counter {
 public:
  MulticastMsgCallback Callback() {
    return [this](const char*, const char* data, int& len, void*) {
      std::lock_guard<std::mutex> lock(m_);
      if (data != nullptr && len > 0) ++count_;
      cv_.notify_all();
      return true;
    };
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, 2s, [&] { return count_ >= n; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(m_);
    return count_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int count_ = 0;
};

class MulticastThread : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(testutil::EnterPrivateNetwork(error)) << error;
  }
};

enum class StopBy { kStop, kRestart, kDestructor };
struct StopCase {
  const char* name;
  StopBy by;
};

class MulticastStop : public MulticastThread, public ::testing::WithParamInterface<StopCase> {};

// The thread waits without a time-out; every way of ending it wakes it at once.
TEST_P(MulticastStop, ReturnsAtOnce) {
  auto mc = std::make_unique<MutlicastUdp>(kGroup, kLocal, kPort);
  Counter first, second;
  ASSERT_TRUE(mc->start(first.Callback(), nullptr, 500));
  ASSERT_TRUE(mc->sendmsg("x", 1));
  ASSERT_TRUE(first.WaitFor(1));
  const auto t0 = std::chrono::steady_clock::now();
  switch (GetParam().by) {
    case StopBy::kStop:
      mc->stop();
      break;
    case StopBy::kRestart:
      ASSERT_TRUE(mc->start(second.Callback(), nullptr, 500));
      break;
    case StopBy::kDestructor:
      mc.reset();
      break;
  }
  // A stop that waited out the 500 ms cycle fails; the bound leaves room for a loaded machine.
  EXPECT_LT(MsSince(t0), kStopBoundMs);
  EXPECT_EQ(GroupJoined(), GetParam().by == StopBy::kRestart);
  if (GetParam().by == StopBy::kRestart) {
    // Only the new thread hears the next datagram.
    ASSERT_TRUE(mc->sendmsg("y", 1));
    ASSERT_TRUE(second.WaitFor(1));
  }
  EXPECT_EQ(first.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, MulticastStop,
                         ::testing::Values(StopCase{"Stop", StopBy::kStop}, StopCase{"Restart", StopBy::kRestart},
                                           StopCase{"Destructor", StopBy::kDestructor}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// stop while the callback runs waits for it; the socket (and so the membership) lasts until the join.
TEST_F(MulticastThread, SocketKeptUntilTheJoin) {
  MutlicastUdp mc(kGroup, kLocal, kPort);
  testutil::CallbackGate gate;
  std::atomic<bool> member_in_callback{false};
  ASSERT_TRUE(mc.start(
      [&](const char*, const char*, int&, void*) {
        gate.Pass();
        member_in_callback = GroupJoined();
        return true;
      },
      nullptr, 500));
  ASSERT_TRUE(mc.sendmsg("x", 1));
  ASSERT_TRUE(gate.WaitInside(2000ms));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    mc.stop();
    stopped = true;
  });
  // stop has taken the socket: sends are refused, but stop does not return while the callback runs.
  ASSERT_TRUE(testutil::SpinUntil([&] { return !mc.sendmsg("y", 1); }, 2000ms));
  EXPECT_FALSE(testutil::SpinUntil([&] { return stopped.load(); }, 100ms));
  gate.Release();
  stopper.join();
  EXPECT_TRUE(member_in_callback);
  EXPECT_FALSE(GroupJoined());
}

// A callback that stops its own object: the thread cannot join itself, says so, and ends when the callback
// returns; a later start from the owner is prompt.
TEST_F(MulticastThread, StoppedFromItsOwnCallback) {
  testutil::LogCapture log;
  MutlicastUdp mc(kGroup, kLocal, kPort);
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  ASSERT_TRUE(mc.start(
      [&](const char*, const char*, int&, void*) {
        mc.stop();
        std::lock_guard<std::mutex> lock(m);
        ++calls;
        cv.notify_all();
        return true;
      },
      nullptr, 500));
  ASSERT_TRUE(SendToGroup("x"));
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 2s, [&] { return calls == 1; }));
  }
  EXPECT_TRUE(log.Has('E', "occur recvthread_ exception, udp port:32000"));
  Counter next;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(mc.start(next.Callback(), nullptr, 500));
  // A stop that waited out the 500 ms cycle fails; the bound leaves room for a loaded machine.
  EXPECT_LT(MsSince(t0), kStopBoundMs);
  ASSERT_TRUE(mc.sendmsg("y", 1));
  ASSERT_TRUE(next.WaitFor(1));
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(calls, 1);
}

TEST_F(MulticastThread, DestroyedFromItsOwnCallback) {
  testutil::LogCapture log;
  auto* mc = new MutlicastUdp(kGroup, kLocal, kPort);
  std::mutex m;
  std::condition_variable cv;
  bool deleted = false;
  ASSERT_TRUE(mc->start(
      [&](const char*, const char*, int&, void*) {
        delete mc;
        std::lock_guard<std::mutex> lock(m);
        deleted = true;
        cv.notify_all();
        return true;
      },
      nullptr, 500));
  ASSERT_TRUE(SendToGroup("bye"));
  std::unique_lock<std::mutex> lock(m);
  ASSERT_TRUE(cv.wait_for(lock, 2s, [&] { return deleted; }));
  EXPECT_TRUE(log.Has('E', "occur recvthread_ exception, udp port:32000"));
  EXPECT_FALSE(GroupJoined());
}

}  // namespace
