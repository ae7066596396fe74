// SQAPI::InterfaceGige's streaming side against the emulated camera of the quick start: Start arms the
// streams and, with its switch on, the IMU stream; StopMsop leaves the IMU alone; a status callback
// that closes the camera on the stop returns within a second and leaves no sync-frame thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gige_emulator_fixture.h"
#include "gige_interface_probe.h"
#include "interface_gige_test_access.h"
#include "log_capture.h"

namespace {

using namespace std::chrono_literals;
using Access = SQAPI::InterfaceGigeTestAccess;
using Clock = std::chrono::steady_clock;

// Register addresses in the emulated camera. WritesTo picks that camera's write events by these
// numbers, and the test checks which values were written to them.
constexpr uint32_t kStartStream = 0x10000000;
constexpr uint32_t kImuEnable = 0x10003238;

// The values written to address, in order.
std::vector<unsigned long> WritesTo(testutil::EmulatedCamera& camera, uint32_t address) {
  // The event text must contain the address as eight upper-case hex digits, for example "address":
  // "0x10003238". Each matching event's value is read as decimal from the 9 characters after
  // "value": , and events keep the emulator's order.
  char field[32];
  std::snprintf(field, sizeof field, "\"address\": \"0x%08X\"", address);
  std::vector<unsigned long> values;
  for (const std::string& e : camera.Events("register_written")) {
    if (e.find(field) == std::string::npos) continue;
    values.push_back(std::strtoul(e.c_str() + e.find("\"value\": ") + 9, nullptr, 10));
  }
  return values;
}

// Shared between the test thread and the status callback. The mutex guards statuses,
// close_returned and close_took, and iface must be set before the callback is registered.
struct StatusCalls {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> statuses;
  bool close_returned = false;
  Clock::duration close_took{};
  testutil::InterfaceGigeProbe* iface = nullptr;

  // Records the status under the lock, then releases the lock so that Close runs and is timed
  // without holding mutex. It then sets close_returned and wakes the waiting test.
  static void OnStatus(CameraStatus* status, void* user) {
    auto* self = static_cast<StatusCalls*>(user);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->statuses.push_back(status->camera_status);
    }
    const auto t0 = Clock::now();
    self->iface->Close();
    std::lock_guard<std::mutex> lock(self->mutex);
    self->close_took = Clock::now() - t0;
    self->close_returned = true;
    self->done.notify_all();
  }
};

// Frames are ignored. The test only needs a frame callback registered before Start.
void OnFrame(FrameInfo*, void*) {}

TEST(GigeStreamingEmulator, ImuFollowsTheStreamAndAStatusCallbackClosesTheCameraOnTheStop) {
  testutil::LogCapture log;
  testutil::EmulatedCamera camera(R"({"profile": "quick_start"})");
  ASSERT_TRUE(camera.ready()) << camera.output();
  testutil::InterfaceGigeProbe iface;
  const QZ_STATE opened = iface.Open(camera);
  // The warning result also counts as an open, so the test does not depend on the processing
  // library being present.
  ASSERT_TRUE(opened == QZ_SUCCESS || opened == QZ_W_LOAD_DATAFUSELIB_ERROR) << iface.GetLastError();
  // One sync-frame thread exists after the open. The final check expects none once the callback
  // has closed the camera.
  EXPECT_EQ(testutil::WaitThreadsNamed("api_gige_sync_1", 1), 1);

  // With the IMU switch on, Start also writes 1 to kImuEnable.
  Access::SetImuEnabled(iface, true);
  ASSERT_TRUE(iface.RegistCallback(&OnFrame, nullptr));
  ASSERT_EQ(iface.Start(), QZ_SUCCESS) << iface.GetLastError();
  EXPECT_EQ(iface.Status(), 2);
  EXPECT_EQ(WritesTo(camera, kStartStream), std::vector<unsigned long>{1});
  EXPECT_EQ(WritesTo(camera, kImuEnable), std::vector<unsigned long>{1});
  // StopMsop stops the streams only. kImuEnable keeps its single write of 1, with no 0 written.
  iface.StopMsop();
  EXPECT_EQ(WritesTo(camera, kImuEnable), std::vector<unsigned long>{1}) << "the IMU stream goes on";

  StatusCalls calls;
  calls.iface = &iface;
  iface.RegisterStatusCallback(&StatusCalls::OnStatus, &calls);
  // Stop makes the status callback run with status 1, and that callback closes the camera itself.
  iface.Stop();
  {
    std::unique_lock<std::mutex> lock(calls.mutex);
    // Waits at most 3 s, with a predicate against spurious wakeups. If Close never returned, the
    // ASSERT ends the test before the later checks.
    ASSERT_TRUE(calls.done.wait_for(lock, 3s, [&] { return calls.close_returned; }));
    EXPECT_EQ(calls.statuses, std::vector<int>{1});
    EXPECT_LT(calls.close_took, 1s);
  }
  EXPECT_FALSE(iface.IsOpened());
  EXPECT_EQ(iface.Status(), 0);
  // The closing path writes the 0 after Start's 1.
  EXPECT_EQ(WritesTo(camera, kImuEnable), (std::vector<unsigned long>{1, 0}));
  EXPECT_EQ(WritesTo(camera, kStartStream).back(), 0u);
  EXPECT_EQ(testutil::ThreadsNamed("api_gige_sync_1"), 0);
}

}  // namespace
