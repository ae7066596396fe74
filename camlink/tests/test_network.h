// Private networks for tests that broadcast or multicast. The test process moves into a network namespace
// of its own (the host side); TestNetwork adds a named camera namespace joined to it by a veth pair.
// Nothing sent in either can reach a real network. Needs root (or CAP_SYS_ADMIN); a test that cannot
// get its namespace fails.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace testutil {

// Runs a shell command; true when it exits with 0.
inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Checks a condition every 20 ms for at most 5 s.
inline bool WaitUntil(const std::string& condition) {
  for (int i = 0; i < 250; ++i) {
    if (Shell(condition)) return true;
    usleep(20000);
  }
  return false;
}

// Moves the calling thread (and every thread and program it starts afterwards) into a fresh network
// namespace with loopback up. Call it before the test starts any thread.
inline bool EnterPrivateNetwork(std::string& error) {
  if (unshare(CLONE_NEWNET) != 0) {
    error = "unshare(CLONE_NEWNET) failed: cannot make a private network namespace (run as root)";
    return false;
  }
  if (!Shell("ip link set lo up")) {
    error = "ip link set lo up failed";
    return false;
  }
  return true;
}

struct NetworkSide {
  std::string ip;      // dotted address
  int prefix = 24;
  std::string mac;     // empty: the system's choice
};

// A camera namespace and a veth pair: host_if in the test's namespace, camera_if in the camera's.
class TestNetwork {
 public:
  TestNetwork(const NetworkSide& host, const NetworkSide& camera) {
    static std::atomic<int> serial{0};
    // A run killed before its clean-up leaves its namespace behind, and a later process may get its pid.
    std::string tag;
    do {
      tag = std::to_string(getpid()) + "x" + std::to_string(serial++);
    } while (access(("/run/netns/camlink-" + tag).c_str(), F_OK) == 0);
    ns_ = "camlink-" + tag;
    host_if_ = "clh" + tag;
    camera_if_ = "clc" + tag;
    if (host_if_.size() > 15 || camera_if_.size() > 15) {
      error_ = "interface name too long";
      return;
    }
    const std::string in_ns = "ip netns exec " + ns_ + " ";
    if (!Shell("ip netns add " + ns_)) {
      error_ = "ip netns add failed";
      return;
    }
    created_ = true;
    std::string add = "ip link add " + host_if_ + " type veth peer name " + camera_if_ + " netns " + ns_;
    if (!Shell(add) ||
        (!host.mac.empty() && !Shell("ip link set " + host_if_ + " address " + host.mac)) ||
        (!camera.mac.empty() && !Shell(in_ns + "ip link set " + camera_if_ + " address " + camera.mac)) ||
        !Shell("ip addr add " + host.ip + "/" + std::to_string(host.prefix) + " dev " + host_if_) ||
        !Shell(in_ns + "ip addr add " + camera.ip + "/" + std::to_string(camera.prefix) + " dev " + camera_if_) ||
        !Shell("ip link set " + host_if_ + " up") || !Shell(in_ns + "ip link set " + camera_if_ + " up") ||
        !Shell(in_ns + "ip link set lo up")) {
      error_ = "building the veth pair failed";
      return;
    }
    // Until the system has marked both ends up, whatever is sent on them is dropped.
    if (!WaitUntil("ip -o link show dev " + host_if_ + " | grep -q 'state UP'") ||
        !WaitUntil(in_ns + "ip -o link show dev " + camera_if_ + " | grep -q 'state UP'")) {
      error_ = "the veth pair did not come up";
      return;
    }
    ok_ = true;
  }
  ~TestNetwork() {
    if (!created_) return;
    Shell("ip link del " + host_if_ + " 2>/dev/null");
    Shell("ip netns del " + ns_);
  }
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& camera_ns() const { return ns_; }
  const std::string& host_if() const { return host_if_; }
  const std::string& camera_if() const { return camera_if_; }

  // The command line prefix that runs a program in the camera namespace.
  std::string InCamera(const std::string& command) const { return "ip netns exec " + ns_ + " " + command; }

  // Runs fn on a thread that has entered the camera namespace; sockets it opens stay there.
  template <typename Fn>
  bool RunInCamera(Fn fn) const {
    bool entered = false;
    std::thread t([&]() {
      const int fd = open(("/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      entered = setns(fd, CLONE_NEWNET) == 0;
      close(fd);
      if (entered) fn();
    });
    t.join();
    return entered;
  }

 private:
  std::string ns_, host_if_, camera_if_, error_;
  bool created_ = false;
  bool ok_ = false;
};

}  // namespace testutil
