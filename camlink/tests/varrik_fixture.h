// The fixtures of the tests that drive SQAPI::InterfaceVarrik against the camera emulator: every test
// process enters a network namespace of its own (so each case may use 127.0.0.2 and port 8088, and
// firewall rules stay private), runs the emulator's second family as a subprocess and reads its events;
// a status recorder; tshark on loopback decoding the command channel.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "child_process.h"
#include "gige_emulator_fixture.h"
#include "interface_varrik.h"
#include "log_capture.h"
#include "test_network.h"

namespace testutil {

using namespace std::chrono_literals;

constexpr const char* kVarrikIp = "127.0.0.2";
constexpr const char* kVarrikName = "camera_VR_127.0.0.2_8088";

// The text of a JSON field "name": "text" in one event line (empty when it is not there).
inline std::string EventField(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\": \"";
  const size_t at = line.find(key);
  if (at == std::string::npos) return {};
  const size_t end = line.find('"', at + key.size());
  return end == std::string::npos ? std::string() : line.substr(at + key.size(), end - at - key.size());
}

// The second-family emulator on an address of the test's own namespace.
class VarrikEmulator {
 public:
  explicit VarrikEmulator(const std::string& scenario = "", const std::string& ip = kVarrikIp,
                          const std::vector<std::string>& extra = {})
      : camera_(scenario, ip, Options(extra)) {}
  bool ready() const { return camera_.ready(); }
  const std::string& ip() const { return camera_.ip(); }
  EmulatedCamera& camera() { return camera_; }

  // The hexadecimal bytes of every chunk the host sent, and of every answer of the camera, in order,
  // after the mark (the set-up of the open, once MarkSetup ran).
  std::vector<std::string> Received() const { return Hex("channel_received", received_mark_); }
  std::vector<std::string> Sent() const { return Hex("channel_sent", sent_mark_); }
  // Waits until n chunks of the host (or answers of the camera) have arrived after the mark.
  std::vector<std::string> WaitReceived(size_t n) const {
    camera_.WaitEvents("channel_received", received_mark_ + n);
    return Received();
  }
  bool WaitSent(size_t n) const { return camera_.WaitEvents("channel_sent", sent_mark_ + n).size() >= sent_mark_ + n; }
  // Waits for the end of the n-th parameter set-up (its clock block) and marks the chunks so far.
  bool MarkSetup(size_t n = 1) {
    if (!Wait("clock_set", n)) return false;
    received_mark_ = camera_.Events("channel_received").size();
    sent_mark_ = camera_.Events("channel_sent").size();
    return true;
  }
  size_t Count(const std::string& event) const { return camera_.Events(event).size(); }
  bool Wait(const std::string& event, size_t n = 1) const { return camera_.WaitEvents(event, n).size() >= n; }

 private:
  static std::vector<std::string> Options(const std::vector<std::string>& extra) {
    std::vector<std::string> all = {"--family", "varrik"};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
  std::vector<std::string> Hex(const std::string& event, size_t from) const {
    const std::vector<std::string> lines = camera_.Events(event);
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size(); ++i) out.push_back(EventField(lines[i], "hex"));
    return out;
  }

  EmulatedCamera camera_;
  size_t received_mark_ = 0;
  size_t sent_mark_ = 0;
};

// Status reports of a camera: the codes and times in order; wait for a count.
class StatusRecorder {
 public:
  static void Callback(CameraStatus* status, void* user) {
    auto* self = static_cast<StatusRecorder*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->codes_.push_back(status->camera_status);
    self->times_.push_back(status->change_time_ms);
    self->changed_.notify_all();
  }
  std::vector<int> codes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_;
  }
  std::vector<int64_t> times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }
  bool WaitCount(size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return codes_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<int> codes_;
  std::vector<int64_t> times_;
};

// The test process in a network namespace of its own; the SDK log in a file of the test.
class VarrikTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(EnterPrivateNetwork(error)) << error;
  }

  // Opens iface on the emulator's address with the port -1 (8088) from 127.0.0.1.
  QZ_STATE Open(SQAPI::InterfaceVarrik& iface, const std::string& ip = kVarrikIp) {
    std::string address = ip;
    std::string local = "127.0.0.1";
    int port = -1;
    QZ_DEVICE_TYPE type = 5001;
    const QZ_STATE result = iface.OpenDevice(address, port, type, local, false, 0);
    last_port_ = port;
    return result;
  }

  LogCapture log_;
  int last_port_ = 0;
};

// tshark on loopback, the command channel's port, one line per segment that carries bytes.
class ChannelCapture {
 public:
  struct Segment {
    std::string from;
    std::string hex;
  };
  ChannelCapture() {
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "tshark", "-l", "-n", "-i", "lo", "-f", "tcp port 8088", "-T", "fields", "-E", "separator=|", "-e", "ip.src",
        "-e", "tcp.payload"});
    started_ = process_->WaitForText("Capture started", 20s);
  }
  bool started() const { return started_; }
  // The segments with payload after the capture has seen at least n of them (or 5 s passed).
  std::vector<Segment> Stop(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (Parse().size() < n && std::chrono::steady_clock::now() < deadline) process_->WaitForText("|", 50ms);
    process_->Stop(SIGINT);
    return Parse();
  }

 private:
  std::vector<Segment> Parse() const {
    std::vector<Segment> out;
    for (const std::string& line : process_->lines()) {
      const size_t bar = line.find('|');
      if (bar == std::string::npos || bar + 1 >= line.size() || line.rfind("127.", 0) != 0) continue;
      std::string hex;
      for (char c : line.substr(bar + 1)) {
        if (c != ':') hex.push_back(c);
      }
      out.push_back({line.substr(0, bar), hex});
    }
    return out;
  }

  std::unique_ptr<ChildProcess> process_;
  bool started_ = false;
};

// An interface open on the emulator at 64 x 48 (both sizes), raw 16 x 8, the colour stream as given and
// the scenario's further varrik members; a folder of the test.
class VarrikPartsTest : public VarrikTest {
 protected:
  void Start(const std::string& members, bool colour = true) {
    const std::string scenario = R"({"varrik": {"values": {"1021": 64, "1022": 48, "1041": 64, "1042": 48,
                                                            "1512": 16, "1513": 8, "3011": )" +
                                 std::string(colour ? "true" : "false") + "}" +
                                 (members.empty() ? std::string() : ", " + members) + "}}";
    iface_.Close();
    camera_.reset();
    camera_ = std::make_unique<VarrikEmulator>(scenario);
    ASSERT_TRUE(camera_->ready());
    ASSERT_EQ(Open(iface_), QZ_SUCCESS) << iface_.GetLastError();
    ASSERT_TRUE(camera_->MarkSetup());
    log_.Mark();
  }

  TempDir dir_;
  std::unique_ptr<VarrikEmulator> camera_;
  SQAPI::InterfaceVarrik iface_;
};

}  // namespace testutil
