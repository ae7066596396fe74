// Heartbeat and reconnection of SQAPI::DeviceGige against the camera emulator: the beats as tshark
// decodes them, a lost beat, a camera that falls silent (frozen) while streaming and comes back, a
// close during the reconnection, a heartbeat time of 0, and another camera at the address.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "gige_emulator_fixture.h"
#include "gige_interface_probe.h"
#include "log_capture.h"
#include "qz_camera_features.h"
#include "reconnect_recorder.h"

namespace {

using namespace std::chrono_literals;
using Access = SQAPI::DeviceGigeTestAccess;
using testutil::EmulatedCamera;
using testutil::GvcpCapture;
using testutil::Packet;
using testutil::ReconnectRecorder;
using testutil::ThreadsNamed;
using testutil::WaitThreadsNamed;

constexpr uint32_t kControl = 0x0A00;
constexpr uint32_t kHeartTime = 0x0938;
constexpr uint32_t kStartStream = 0x10000000;
constexpr uint32_t kImuEnable = 0x10003238;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The times of the beats: READREG of the control register followed by READREG of 0x0938.
std::vector<double> BeatTimes(const std::vector<Packet>& packets, double after) {
  std::vector<double> beats;
  uint32_t previous = 0;
  for (const Packet& p : packets) {
    uint32_t address = 0;
    if (!p.ReadReg(address)) continue;
    if (address == kHeartTime && previous == kControl && p.time >= after) beats.push_back(p.time);
    previous = address;
  }
  return beats;
}

class GigeHeartbeat : public ::testing::Test {
 protected:
  void Camera(const std::string& scenario, const std::string& ip = "", const std::vector<std::string>& extra = {}) {
    camera = std::make_unique<EmulatedCamera>(scenario, ip, extra);
    ASSERT_TRUE(camera->ready()) << camera->output();
  }
  void Open() {
    device = std::make_unique<SQAPI::DeviceGige>(0, 0);
    recorder.Bind(*device);
    int port = 3956;
    ASSERT_EQ(device->open(camera->ip(), port, "127.0.0.1"), QZ_SUCCESS);
    name = Access::Info(*device).GetDeviceName(false);
  }
  size_t Writes(uint32_t address, uint32_t value, double after = 0) {
    char where[32];
    char what[32];
    std::snprintf(where, sizeof where, "\"address\": \"0x%08X\"", address);
    std::snprintf(what, sizeof what, "\"value\": %u,", value);
    size_t n = 0;
    for (const std::string& e : camera->Events("register_written")) {
      if (e.find(where) == std::string::npos || e.find(what) == std::string::npos) continue;
      if (EventTime(e) >= after) ++n;
    }
    return n;
  }
  static double EventTime(const std::string& e) {
    const size_t at = e.find("\"t\": ");
    return at == std::string::npos ? 0 : std::atof(e.c_str() + at + 5);
  }
  // The emulator's clock of its last event.
  double LastEventTime() {
    double t = 0;
    for (const std::string& e : camera->Events("register_written")) t = std::max(t, EventTime(e));
    return t;
  }
  // Freezes the camera until the reconnection has waited twice, then lets it answer again.
  void FreezeUntilReconnecting() {
    camera->Signal(SIGSTOP);
    ASSERT_TRUE(recorder.WaitCalls(1, 15s));
    ASSERT_TRUE(log.WaitCount('I', "  sleep_time_ms:120 in reconnect", 1, 10s)) << log.Since();
    camera->Signal(SIGCONT);
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
  ReconnectRecorder recorder;
  std::unique_ptr<SQAPI::DeviceGige> device;
  std::string name;
};

// 0x0938 = 1000: the first beat 1000 ms after the open, then one every 500 ms; one line for the start.
TEST_F(GigeHeartbeat, BeatsFollowTheHeartbeatTime) {
  Camera(R"({"registers": {"0x0938": 1000}})");
  GvcpCapture capture(camera->ip());
  ASSERT_TRUE(capture.started());
  Open();
  const double opened = WallSeconds();
  // The beats' times are the capture's own: the wait only gives tshark's output, which lags on a loaded
  // machine, time to reach the test.
  const std::vector<Packet> packets =
      capture.WaitFor([&](const std::vector<Packet>& p) { return BeatTimes(p, opened).size() >= 5; }, 20s);
  const std::vector<double> beats = BeatTimes(packets, opened);
  ASSERT_GE(beats.size(), 5u);
  EXPECT_NEAR(beats[0] - opened, 1.0, 0.1);
  for (size_t i = 1; i < beats.size(); ++i) EXPECT_NEAR(beats[i] - beats[i - 1], 0.5, 0.05) << i;
  EXPECT_EQ(log.Count('W', "thread_heartbeat " + name + " read heartbeat success, device is online"), 1);
  device->close();
  EXPECT_EQ(ThreadsNamed("api_gige_heart"), 0);
}

// Both tries of one beat's 0x0938 read lost: the beat fails, the next follows at once and succeeds.
TEST_F(GigeHeartbeat, OneLostBeatIsNoLoss) {
  Camera(R"({"registers": {"0x0938": 1000},
             "faults": [{"command": "READREG", "address": "0x0938", "action": "drop", "after_ms": 2500,
                         "times": 2}]})");
  Open();
  ASSERT_TRUE(log.WaitCount('W', " read heartbeat faild, device is offline", 1, 8s)) << log.Since();
  ASSERT_TRUE(log.WaitCount('W', " read heartbeat success, device is online", 2, 3s)) << log.Since();
  EXPECT_EQ(log.Count('W', "thread_heartbeat " + name + " read heartbeat faild, device is offline"), 1);
  EXPECT_EQ(log.Count('E', " Try to begin reconnect..."), 0);
  EXPECT_EQ(recorder.calls().size(), 0u);
}

// A heartbeat time of 0: the beats still keep 100 ms apart.
TEST_F(GigeHeartbeat, HeartbeatTimeZeroKeepsBeatsApart) {
#ifdef QZ_TSAN_BUILD
  GTEST_SKIP() << "a timed case: under ThreadSanitizer the six beats do not all come within the wait";
#endif
  Camera(R"({"registers": {"0x0938": 0}})");
  GvcpCapture capture(camera->ip());
  ASSERT_TRUE(capture.started());
  Open();
  const double opened = WallSeconds();
  const std::vector<double> beats = BeatTimes(
      capture.WaitFor([&](const std::vector<Packet>& p) { return BeatTimes(p, opened).size() >= 6; }, 20s), opened);
  // Six are waited for; on a loaded machine a slow answer may fail a beat and the reconnection pauses
  // them, so three (two gaps) are enough to show that beats without a pause do not follow.
  ASSERT_GE(beats.size(), 3u);
  // 100 ms apart, less the capture's jitter.
  for (size_t i = 1; i < beats.size(); ++i) EXPECT_GE(beats[i] - beats[i - 1], 0.08) << i;
}

// Streaming with the IMU running, the camera frozen: one reconnection thread, the callback false, the
// waits growing by 10 ms; back, control retaken, the channels programmed, the stream started, frames.
// The IMU re-arm fails (refused by the camera), so the IMU counts as stopped and the next start arms it.
TEST_F(GigeHeartbeat, SilentCameraIsReconnectedWithItsStreams) {
  Camera(R"({"registers": {"0x0938": 1000},
             "faults": [{"command": "WRITEREG", "address": "0x10003238", "value": 1, "action": "status",
                         "status": "0x8006", "skip": 1, "times": 1}]})");
  Open();
  ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
  ASSERT_EQ(device->start_imu_stream(0, 4), QZ_SUCCESS);
  camera->Signal(SIGSTOP);
  ASSERT_TRUE(recorder.WaitCalls(1, 15s));
  EXPECT_EQ(WaitThreadsNamed("api_gige_reconn", 1), 1);
  ASSERT_TRUE(log.WaitCount('I', name + "  sleep_time_ms:120 in reconnect", 1, 10s)) << log.Since();
  EXPECT_EQ(log.Count('I', name + "  sleep_time_ms:110 in reconnect"), 1);
  camera->Signal(SIGCONT);
  ASSERT_TRUE(recorder.WaitCalls(2, 20s)) << log.Since();
  EXPECT_EQ(recorder.calls(), (std::vector<bool>{false, true}));
  EXPECT_EQ(log.Count('E', name + " Try to begin reconnect..."), 1);
  ASSERT_TRUE(log.WaitCount('W', name + " reconnect success. current trigger_mode:0", 1, 2s));
  // The camera saw the release, the retake, the depth channel and the start once more.
  EXPECT_GE(Writes(kControl, 0), 1u);
  EXPECT_GE(Writes(kControl, 2), 2u);
  EXPECT_EQ(Writes(kStartStream, 1), 2u);
  const auto channel_ip = [](const std::string& e) {
    for (uint32_t n = 0; n < 5; ++n) {
      char where[32];
      std::snprintf(where, sizeof where, "\"address\": \"0x%08X\"", 0x0D18 + 0x40 * n);
      if (e.find(where) != std::string::npos) return true;
    }
    return false;
  };
  const size_t programmed = camera->Events("register_written", channel_ip).size();
  EXPECT_GE(programmed, 2u);
  EXPECT_EQ(programmed % 2, 0u);
  EXPECT_EQ(device->get_one_frame(2000), QZ_SUCCESS);
  // F13: the failed re-arm leaves the IMU stopped; the next start arms the camera.
  EXPECT_TRUE(log.Has('I', name + "imu reconect failed"));
  EXPECT_FALSE(device->is_imu_started());
  EXPECT_EQ(device->start_imu_stream(0, 4), QZ_SUCCESS);
  EXPECT_EQ(Writes(kImuEnable, 1), 2u);
  device->close();
  EXPECT_EQ(ThreadsNamed("api_gige_reconn"), 0);
  EXPECT_EQ(ThreadsNamed("api_gige_heart"), 0);
}

// Feature 3122 off: the reconnection retakes control only; the stream is not started again.
TEST_F(GigeHeartbeat, WithoutAutoReconnectOnlyControlIsRetaken) {
  Camera(R"({"registers": {"0x0938": 1000}})");
  Open();
  ASSERT_TRUE(device->enabled_capability_bool(QZ_BOOL_ENABLE_AUTO_RECONNECT, false));
  ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
  FreezeUntilReconnecting();
  ASSERT_TRUE(recorder.WaitCalls(2, 20s)) << log.Since();
  EXPECT_EQ(recorder.calls(), (std::vector<bool>{false, true}));
  EXPECT_EQ(Writes(kStartStream, 1), 1u);
  EXPECT_GE(Writes(kControl, 2), 2u);
}

// A close while the camera stays away returns within 3 s and leaves neither thread behind.
TEST_F(GigeHeartbeat, CloseDuringReconnectionReturnsPromptly) {
  Camera(R"({"registers": {"0x0938": 1000}})");
  Open();
  ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
  camera->Signal(SIGSTOP);
  ASSERT_TRUE(recorder.WaitCalls(1, 15s));
  ASSERT_TRUE(log.WaitCount('I', "  sleep_time_ms:110 in reconnect", 1, 10s));
  const auto start = std::chrono::steady_clock::now();
  log.Mark();
  device->close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << log.Since();
  camera->Signal(SIGCONT);
  EXPECT_EQ(log.Count('W', name + " force close, reconnect exit") +
                log.Count('W', name + " exit reconnect. current trigger_mode:0"),
            1);
  EXPECT_EQ(ThreadsNamed("api_gige_reconn"), 0);
  EXPECT_EQ(ThreadsNamed("api_gige_heart"), 0);
  EXPECT_EQ(recorder.calls(), std::vector<bool>{false});
}

// A close from inside the reconnection callback (the application closes on the loss) returns and
// leaves no thread: the reconnection cannot join itself and ends at its next look at the close.
TEST_F(GigeHeartbeat, CloseFromTheReconnectionCallbackReturns) {
  Camera(R"({"registers": {"0x0938": 1000}})");
  Open();
  std::atomic<bool> closed{false};
  recorder.on_call_ = [&](bool connected) {
    if (!connected) closed = device->close();
  };
  camera->Signal(SIGSTOP);
  ASSERT_TRUE(recorder.WaitCalls(1, 15s));
  camera->Signal(SIGCONT);
  EXPECT_TRUE(closed);
  ASSERT_TRUE(log.WaitCount('W', " exit reconnect. current trigger_mode:0", 1, 3s)) << log.Since();
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (ThreadsNamed("api_gige_reconn") > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(ThreadsNamed("api_gige_reconn"), 0);
  EXPECT_EQ(ThreadsNamed("api_gige_heart"), 0);
}

// Another camera at the address (another MAC and serial) is refused and nothing is written to it;
// the camera opened is retaken when it returns, and its IMU stream re-armed.
TEST_F(GigeHeartbeat, AnotherCameraAtTheAddressIsRefused) {
  Camera(R"({"registers": {"0x0938": 1000}})");
  const std::string ip = camera->ip();
  Open();
  const SQAPI::DeviceInfo before = device->device_info();
  ASSERT_EQ(device->start_imu_stream(0, 4), QZ_SUCCESS);
  camera->Kill();
  ASSERT_TRUE(recorder.WaitCalls(1, 15s));
  Camera(R"({"registers": {"0x0938": 1000}})", ip, {"--mac", "02:00:00:00:99:01", "--serial", "OTHER0001"});
  ASSERT_TRUE(log.WaitCount('E', name + " reconnect refused, another camera answers at " + ip, 2, 10s)) << log.Since();
  EXPECT_EQ(camera->Events("register_written").size(), 0u);
  EXPECT_EQ(recorder.calls().size(), 1u);
  // A copy under the record's lock: the reconnection goes on trying meanwhile.
  EXPECT_EQ(device->device_info().mac, before.mac);
  EXPECT_EQ(device->device_info().handle, before.handle);
  camera->Kill();
  Camera(R"({"registers": {"0x0938": 1000}})", ip);
  ASSERT_TRUE(recorder.WaitCalls(2, 20s)) << log.Since();
  EXPECT_EQ(recorder.calls(), (std::vector<bool>{false, true}));
  EXPECT_EQ(Writes(kImuEnable, 1), 1u);
  EXPECT_TRUE(device->is_imu_started());
}

}  // namespace

namespace {

size_t EntriesIn(const char* folder) {
  size_t n = 0;
  DIR* dir = opendir(folder);
  if (dir == nullptr) return 0;
  while (dirent* e = readdir(dir)) n += e->d_name[0] == '.' ? 0 : 1;
  closedir(dir);
  return n;
}

struct Counts {
  size_t tasks;
  size_t fds;
  // Under ThreadSanitizer the runtime starts a thread of its own once the program has threads, at a
  // time of its choosing: one task more than this side is not one of ours.
  bool operator==(const Counts& o) const {
#ifdef QZ_TSAN_BUILD
    const bool same_tasks = tasks == o.tasks || tasks == o.tasks + 1;
#else
    const bool same_tasks = tasks == o.tasks;
#endif
    return same_tasks && fds == o.fds;
  }
};
std::ostream& operator<<(std::ostream& out, const Counts& c) { return out << c.tasks << " tasks, " << c.fds << " fds"; }
Counts Now() { return {EntriesIn("/proc/self/task"), EntriesIn("/proc/self/fd")}; }

std::string FdNames() {
  std::string names;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    char target[256] = {0};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) > 0) names += std::string(e->d_name) + "=" + target + " ";
  }
  closedir(dir);
  return names;
}

int SoakCycles() {
  const char* text = std::getenv("QZ_SOAK_CYCLES");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 100;
}

// The camera killed mid-stream and started again with the same identity, again and again (100 cycles,
// or QZ_SOAK_CYCLES): after each READY a frame comes within 5 s; nothing grows from one return to the
// next; the close gives it all back.
TEST_F(GigeHeartbeat, SoakCameraKilledAndRestartedMidStream) {
  const std::string scenario = R"({"registers": {"0x0938": 1000}})";
  Camera(scenario);
  const std::string ip = camera->ip();
  const Counts before = Now();
  const std::string names_before = FdNames();
  Open();
  ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
  const int cycles = SoakCycles();
  std::vector<double> latencies;
  Counts first{};
  for (int i = 0; i < cycles; ++i) {
    // Killed and started again at once: the camera that answers has given control to nobody, so the
    // beats fail until the reconnection retakes it.
    camera->Kill();
    Camera(scenario, ip);
    const auto ready = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.WaitCalls(static_cast<size_t>(2 * i + 2), 15s)) << "cycle " << i << log.Since();
    ASSERT_EQ(recorder.calls()[static_cast<size_t>(2 * i)], false);
    ASSERT_EQ(device->get_one_frame(5000), QZ_SUCCESS) << "cycle " << i << log.Since();
    latencies.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - ready).count());
    EXPECT_LT(latencies.back(), 5.0) << "cycle " << i;
    if (i == 0 || i == cycles - 1) {
      std::this_thread::sleep_for(1s);  // the measurement is taken a second after the return
      if (i == 0) first = Now();
      if (i == cycles - 1) {
        EXPECT_EQ(Now(), first);
      }
    }
  }
  std::vector<double> sorted = latencies;
  std::sort(sorted.begin(), sorted.end());
  std::printf("soak: %d cycles, READY to frame median %.3f s, maximum %.3f s (goal 2 s)\n", cycles,
              sorted[sorted.size() / 2], sorted.back());
  const auto start = std::chrono::steady_clock::now();
  device->close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(Now(), before) << names_before << "\n" << FdNames();
}

}  // namespace
