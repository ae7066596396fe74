// Open and close of SQAPI::DeviceGige from two threads at once against the emulated camera, and
// SQAPI::InterfaceGige opening the device object that its factory makes.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "gige_emulator_fixture.h"
#include "interface_gige.h"
#include "log_capture.h"

namespace {

using Access = SQAPI::DeviceGigeTestAccess;
using testutil::EmulatedCamera;

constexpr const char* kLocal = "127.0.0.1";

QZ_STATE Open(SQAPI::DeviceGige& device, const EmulatedCamera& camera) {
  int port = 3956;
  return device.open(camera.ip(), port, kLocal);
}

class GigeLifecycle : public ::testing::Test {
 protected:
  void Start(const std::string& scenario = "") {
    camera = std::make_unique<EmulatedCamera>(scenario);
    ASSERT_TRUE(camera->ready()) << camera->output();
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
};

// A close that comes while an open is under way waits for it, then closes: the camera gets control
// back and the device ends closed (without the shared lock the close found nothing open yet and the
// open finished afterwards, leaving the camera controlled).
TEST_F(GigeLifecycle, CloseDuringAnOpenWaitsForItAndThenCloses) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"faults": [{"command": "READMEM", "action": "delay", "delay_ms": 150}]})"));
  SQAPI::DeviceGige device(0, 0);
  std::future<QZ_STATE> opened = std::async(std::launch::async, [&] { return Open(device, *camera); });
  ASSERT_EQ(camera->WaitEvents("fault", 1).size(), 1u) << "the open reads device memory";
  std::future<bool> closed = std::async(std::launch::async, [&] { return device.close(); });
  EXPECT_EQ(opened.get(), QZ_SUCCESS);
  EXPECT_TRUE(closed.get());
  EXPECT_FALSE(Access::Opened(device));
  EXPECT_FALSE(Access::SocketOpen(device));
  EXPECT_EQ(camera->WaitEvents("privilege_released", 1).size(), 1u);
  EXPECT_FALSE(log.Has('W', " DeviceGige::close exit"));
}

// Open and close started together, round after round, in whatever order the threads come: every
// round leaves the open flag and the control socket agreeing, and every control taken is given back.
TEST_F(GigeLifecycle, RacingOpenAndCloseLeaveAConsistentDevice) {
  ASSERT_NO_FATAL_FAILURE(Start());
  SQAPI::DeviceGige device(0, 0);
  for (int round = 0; round < 8; ++round) {
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::future<QZ_STATE> opened = std::async(std::launch::async, [&, start] {
      start.wait();
      return Open(device, *camera);
    });
    std::future<bool> closed = std::async(std::launch::async, [&, start] {
      start.wait();
      return device.close();
    });
    go.set_value();
    EXPECT_EQ(opened.get(), QZ_SUCCESS) << round;
    EXPECT_TRUE(closed.get()) << round;
    EXPECT_EQ(Access::Opened(device), Access::SocketOpen(device)) << round;
  }
  device.close();
  EXPECT_FALSE(Access::Opened(device));
  EXPECT_FALSE(Access::SocketOpen(device));
  const size_t taken = camera->Events("privilege_taken").size();
  EXPECT_GE(taken, 1u);
  EXPECT_EQ(camera->WaitEvents("privilege_released", taken).size(), taken);
}

// The interface opens the device object its factory makes: here one in privilege mode 2, which takes
// the privilege register first, whatever mode the caller passed. Each open makes a fresh one.
TEST_F(GigeLifecycle, InterfaceOpensTheDeviceObjectItsFactoryMakes) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::pair<int, int>> made;
  SQAPI::InterfaceGige iface([&](int device_type, int privilege) {
    made.emplace_back(device_type, privilege);
    return std::make_unique<SQAPI::DeviceGige>(device_type, 2);
  });
  std::string ip = camera->ip();
  std::string local = kLocal;
  int port = 3956;
  QZ_DEVICE_TYPE type = 2003;
  iface.OpenDevice(ip, port, type, local, false, 0);
  EXPECT_EQ(made, (std::vector<std::pair<int, int>>{{2003, 0}}));
  const auto privilege_taken = [](const std::string& e) {
    return e.find("\"address\": \"0x10007048\"") != std::string::npos && e.find("\"value\": 2,") != std::string::npos;
  };
  EXPECT_EQ(camera->WaitEvents("register_written", 1, privilege_taken).size(), 1u);

  iface.OpenDevice(ip, port, type, local, false, 1);
  EXPECT_EQ(made.size(), 2u);
  EXPECT_EQ(made.back(), std::make_pair(2003, 1));
  EXPECT_EQ(camera->WaitEvents("register_written", 2, privilege_taken).size(), 2u);
  EXPECT_TRUE(log.Has('I', " delete device when OpenDevice"));
}

}  // namespace
