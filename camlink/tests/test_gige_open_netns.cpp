// A main-family camera found and opened through the exported functions: the emulator on a veth pair
// in a private network. Run twice, with the processing-library stand-in on the library path (the
// open answers 0) and without it (25: the camera is open and usable all the same).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "gige_interface_probe.h"
#include "log_test_util.h"
#include "private_network_fixture.h"
#include "qz_camera_api.h"

namespace {

using namespace std::chrono_literals;
using testutil::ChildProcess;

constexpr const char* kHostIp = "192.0.2.1";
constexpr const char* kCameraIp = "192.0.2.2";
constexpr const char* kFirmware = "1.4.0.0_240315";

const QZ_STATE kOpened = testutil::OpenAnswer();

class GigeOpenNetns : public testutil::PrivateNetworkTest<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeNetwork(kHostIp, kCameraIp));
    SqSetInfoOutput(0, false, dir_.path().c_str(), 0);
    events_ = dir_.path() + "/events.jsonl";
    std::vector<std::string> options{
        "--broadcast", "--lifetime", "60", "--ip", kCameraIp, "--firmware", kFirmware, "--event-log", events_,
        "--scenario", R"({"features": {"1001": 1234}, "pri_frame": {"total": 3, "size": 1000, "order": [2, 0, 1]}})"};
    for (const std::string& a : ExtraArguments()) options.push_back(a);
    emulator_ = StartEmulator(options);
    ASSERT_NE(emulator_, nullptr);
  }
  // More options of the emulator (another model).
  virtual std::vector<std::string> ExtraArguments() const { return {}; }
  // Waits (bounded) until the camera's event log holds text.
  bool WaitForEvent(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (testutil::ReadFile(events_).find(text) != std::string::npos) return true;
      emulator_->WaitForText("\n", 50ms);
    }
    return false;
  }

  testutil::TempDir dir_;
  std::string events_;
  ChildProcess* emulator_ = nullptr;  // kept by the fixture
};

TEST_F(GigeOpenNetns, ListedCameraOpensReadsAndCloses) {
  QzDeviceInfo* list = nullptr;
  int count = 0;
  ASSERT_EQ(SqGetDeviceList(&list, &count), QZ_SUCCESS);
  ASSERT_EQ(count, 1);

  SqHandle handle = 0;
  QzDeviceInfo info{};
  ASSERT_EQ(SqOpenDevice(0, "0", &handle, &info), kOpened);
  EXPECT_EQ(handle, list[0].handle);
  EXPECT_EQ(testutil::WaitThreadsNamed("api_gige_sync_", 1), 1);

  QzIntValueInfo exposure{};
  EXPECT_EQ(SqGetIntValue(handle, 1001, &exposure), QZ_SUCCESS);
  EXPECT_EQ(exposure.cur_value, 1234);
  char* version = nullptr;
  EXPECT_EQ(SqGetStringValue(handle, 4001, &version), QZ_SUCCESS);
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version, kFirmware);

  // The camera offers the software trigger: the command writes 1 to its register.
  EXPECT_EQ(SqSetCmd(handle, 5008), QZ_SUCCESS);
  EXPECT_TRUE(WaitForEvent("\"address\": \"0x10007044\", \"name\": "));
  unsigned address = 0x10000088, value = 0x30;
  EXPECT_EQ(SqSetRegValue(handle, address, value), QZ_SUCCESS);
  EXPECT_TRUE(WaitForEvent("\"address\": \"0x10000088\", \"name\": \"QZ_INT_CALCULATE_UP\", \"value\": 48"));

  EXPECT_EQ(SqCloseDevice(handle), QZ_SUCCESS);
  EXPECT_TRUE(WaitForEvent("\"privilege_released\""));
  EXPECT_EQ(testutil::ThreadsNamed("api_gige_sync_"), 0);
}

// An R74Ultra (type 2110) sends one frame over the private protocol for SqCaptureOnce.
class GigeOpenNetnsR74 : public GigeOpenNetns {
 protected:
  std::vector<std::string> ExtraArguments() const override { return {"--model-code", "2110"}; }
};

TEST_F(GigeOpenNetnsR74, CaptureOnceBringsOneFrameInSubFrameOrder) {
  QzDeviceInfo* list = nullptr;
  int count = 0;
  ASSERT_EQ(SqGetDeviceList(&list, &count), QZ_SUCCESS);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].device_type, 2110);
  SqHandle handle = 0;
  QzDeviceInfo info{};
  ASSERT_EQ(SqOpenDevice(0, "0", &handle, &info), kOpened);
  std::vector<unsigned char> frame;
  EXPECT_EQ(SqCaptureOnce(handle, 0, frame), QZ_SUCCESS);
  ASSERT_EQ(frame.size(), 3000u);
  for (size_t i = 0; i < frame.size(); ++i) {
    ASSERT_EQ(frame[i], static_cast<unsigned char>(i / 1000 + 1)) << i;
  }
  EXPECT_TRUE(WaitForEvent("\"pri_frame_sent\""));
  EXPECT_EQ(SqCloseDevice(handle), QZ_SUCCESS);
}

}  // namespace
