// A streaming camera on a veth pair in a private network loses its link: the cable pulled (the camera's
// end set down) and put back, and a camera that falls silent while the host's PTP master runs, whose
// messages tshark decodes on the camera's side.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "device_gige.h"
#include "device_gige_test_access.h"
#include "gige_interface_probe.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "private_network_fixture.h"
#include "ptp.h"
#include "reconnect_recorder.h"

namespace {

using namespace std::chrono_literals;
using testutil::ChildProcess;
using testutil::Shell;
using testutil::TestNetwork;
using testutil::ThreadsNamed;
using testutil::WaitThreadsNamed;

constexpr const char* kHostIp = "192.0.2.1";
constexpr const char* kCameraIp = "192.0.2.2";

class GigeLinkLoss : public testutil::PrivateNetworkTest<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeNetwork(kHostIp, kCameraIp));
    camera_ = StartEmulator({"--ip", kCameraIp, "--lifetime", "90", "--ignore-stdin", "--event-log", events_,
                             "--scenario", R"({"registers": {"0x0938": 1000}})"});
    ASSERT_NE(camera_, nullptr);
  }
  // How many events of a kind the camera has logged.
  size_t Events(const std::string& name) const {
    const std::string log = testutil::ReadFile(events_);
    const std::string key = "\"event\": \"" + name + "\"";
    size_t n = 0;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) ++n;
    return n;
  }
  void TearDown() override {
    device_.reset();
    PrivateNetworkTest::TearDown();
  }
  void Open() {
    device_ = std::make_unique<SQAPI::DeviceGige>(0, 0);
    recorder_.Bind(*device_);
    int port = 3956;
    ASSERT_EQ(device_->open(kCameraIp, port, kHostIp), QZ_SUCCESS);
    name_ = SQAPI::DeviceGigeTestAccess::Info(*device_).GetDeviceName(false);
  }
  // Sets the camera's end of the pair down or up; up waits until both ends carry again.
  bool CameraLink(bool up) {
    if (!Shell(net_->InCamera("ip link set " + net_->camera_if() + (up ? " up" : " down")))) return false;
    if (!up) return true;
    return testutil::WaitUntil(net_->InCamera("ip -o link show dev " + net_->camera_if()) + " | grep -q 'state UP'") &&
           testutil::WaitUntil("ip -o link show dev " + net_->host_if() + " | grep -q 'state UP'");
  }
  void ExpectClosedCleanly() {
    const auto start = std::chrono::steady_clock::now();
    device_->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(ThreadsNamed("api_gige_reconn"), 0);
    EXPECT_EQ(ThreadsNamed("api_gige_heart"), 0);
  }

  testutil::LogCapture log_;
  testutil::TempDir dir_;
  const std::string events_ = dir_.path() + "/events.jsonl";
  ChildProcess* camera_ = nullptr;  // kept by the fixture
  testutil::ReconnectRecorder recorder_;
  std::unique_ptr<SQAPI::DeviceGige> device_;
  std::string name_;
};

// The cable pulled mid-stream: the beats fail and one reconnection starts; it keeps trying while the
// link is down and retakes the camera (which gave up control meanwhile) once the cable is back.
TEST_F(GigeLinkLoss, CablePulledAndPutBackStreamsAgain) {
  Open();
  ASSERT_EQ(device_->start_stream(), QZ_SUCCESS);
  ASSERT_EQ(device_->get_one_frame(2000), QZ_SUCCESS);
  ASSERT_TRUE(CameraLink(false));
  ASSERT_TRUE(recorder_.WaitCalls(1, 15s)) << log_.Since();
  EXPECT_TRUE(log_.Has('W', "thread_heartbeat " + name_ + " read heartbeat faild, device is offline"));
  EXPECT_EQ(WaitThreadsNamed("api_gige_reconn", 1), 1);
  ASSERT_TRUE(log_.WaitCount('I', name_ + "  sleep_time_ms:120 in reconnect", 1, 10s)) << log_.Since();
  EXPECT_TRUE(log_.Has('I', name_ + "  reopen and get devinfo ret:0 in reconnect"));
  ASSERT_TRUE(CameraLink(true));
  ASSERT_TRUE(recorder_.WaitCalls(2, 20s)) << log_.Since();
  EXPECT_EQ(recorder_.calls(), (std::vector<bool>{false, true}));
  EXPECT_EQ(log_.Count('E', name_ + " Try to begin reconnect..."), 1);
  EXPECT_TRUE(log_.WaitCount('W', name_ + " reconnect success. current trigger_mode:0", 1, 2s));
  // The camera gave control up while the cable was out; the reconnection took it again.
  EXPECT_EQ(Events("privilege_expired"), 1u);
  EXPECT_EQ(Events("privilege_taken"), 2u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device_->get_one_frame(2000), QZ_SUCCESS) << i;
  ExpectClosedCleanly();
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// tshark on the camera's end, keeping the capture times of the SYNC messages (event port 31900).
class SyncWatch {
 public:
  explicit SyncWatch(const TestNetwork& net)
      : tshark_({"ip", "netns", "exec", net.camera_ns(), "tshark", "-i", net.camera_if(), "-l", "-n", "-f",
                 "udp port 31900", "-d", "udp.port==31900,ptp", "-Y", "ptp.v2.messagetype == 0x0", "-T", "fields",
                 "-e", "frame.time_epoch"}) {}
  bool Ready() { return tshark_.started() && tshark_.WaitForText("Capturing on", 20s); }
  // Waits until n SYNCs captured at or after t are read; answers all SYNC times read so far.
  std::vector<double> WaitSyncs(double t, size_t n, std::chrono::milliseconds limit) {
    tshark_.WaitForLine([&](const std::string&) { return After(t).size() >= n; }, limit);
    return Times();
  }
  std::vector<double> After(double t) const {
    std::vector<double> found;
    for (double s : Times()) {
      if (s >= t) found.push_back(s);
    }
    return found;
  }
  std::string Output() const { return tshark_.AllText(); }

 private:
  std::vector<double> Times() const {
    std::vector<double> times;
    for (const std::string& l : tshark_.lines()) {
      char* end = nullptr;
      const double t = std::strtod(l.c_str(), &end);
      if (end != l.c_str() && t > 1e9) times.push_back(t);
    }
    return times;
  }
  ChildProcess tshark_;
};

// The camera falls silent with the host's PTP master running on the device's address: each retry of
// the reconnection has a SYNC sent at once; its end has one more at once, then the period grows again
// from 1000 ms.
TEST_F(GigeLinkLoss, ReconnectionPromptsThePtpMaster) {
  SyncWatch watch(*net_);
  ASSERT_TRUE(watch.Ready()) << watch.Output();
  Open();
  auto ptp = std::make_shared<Ptp>(kHostIp, 5);
  ASSERT_TRUE(ptp->start());
  device_->set_ptp(ptp);
  ASSERT_FALSE(watch.WaitSyncs(0, 1, 5s).empty()) << watch.Output();
  camera_->Signal(SIGSTOP);
  ASSERT_TRUE(recorder_.WaitCalls(1, 15s)) << log_.Since();
  // Each retry of the reconnection brings a cycle at once: from the first retry to the return there are
  // as many SYNCs as retries (give or take the last), where the master left alone sends one in 2 s or more.
  const std::string retry = name_ + "  sleep_time_ms:";
  ASSERT_TRUE(log_.WaitCount('I', retry + "110 in reconnect", 1, 10s)) << log_.Since();
  const double first_retry = WallSeconds();
  ASSERT_TRUE(log_.WaitCount('I', retry + "170 in reconnect", 1, 15s)) << log_.Since();
  camera_->Signal(SIGCONT);
  ASSERT_TRUE(recorder_.WaitCalls(2, 20s)) << log_.Since();
  ASSERT_EQ(recorder_.calls(), (std::vector<bool>{false, true}));
  const double back = recorder_.times()[1];
  const int retries = log_.Count('I', retry);
  watch.WaitSyncs(back, 1, 2s);
  size_t during = 0;
  for (double t : watch.After(first_retry - 0.25)) during += t < back ? 1 : 0;
  EXPECT_GE(during + 1, static_cast<size_t>(retries))
      << std::fixed << first_retry << " " << back << "\n" << watch.Output();
  // The last retry's prompt may leave the master after the return is reported, the return's own prompt
  // then follows within one wait step: prompts closer than 200 ms count as one cycle.
  const auto cycles = [&] {
    std::vector<double> kept;
    for (double t : watch.After(back)) {
      if (kept.empty() || t - kept.back() > 0.2) kept.push_back(t);
    }
    return kept;
  };
  watch.WaitSyncs(back, 3, 5s);
  if (cycles().size() < 3) watch.WaitSyncs(back, 4, 3s);
  const std::vector<double> after = cycles();
  ASSERT_GE(after.size(), 3u) << watch.Output();
  EXPECT_LT(after[0] - back, 0.3);
  EXPECT_NEAR(after[1] - after[0], 1.0, 0.15);
  EXPECT_NEAR(after[2] - after[1], 1.5, 0.15);
  ExpectClosedCleanly();
  ptp->stop();
}

}  // namespace
