// A second-family camera found by the device search on a private test network and opened and
// closed through the exported functions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "last_error.h"
#include "log_test_util.h"
#include "private_network_fixture.h"
#include "qz_camera_api.h"
#include "varrik_fixture.h"

namespace {

using namespace std::chrono_literals;

// Addresses of the host and the emulated camera on the test's private network; kHandle is the MAC
// a0:b1:c2:d3:e4:f5 read as one number, which the search must report.
constexpr const char* kHostIp = "192.0.2.1";
constexpr const char* kCameraIp = "192.0.2.3";
constexpr uint64_t kHandle = 0xA0B1C2D3E4F5u;

// strnlen stops at 32 bytes, so a record field with no terminator in its first 32 bytes still ends
// at 32 characters.
std::string Field(const char* f) { return std::string(f, strnlen(f, 32)); }

class VarrikOpenNetnsTest : public testutil::PrivateNetworkTest<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeNetwork(kHostIp, kCameraIp));
    SqSetInfoOutput(0, false, dir_.path().c_str(), 0);
  }
  // The camera, found by a search; its event log is a file of the test.
  void StartCamera(const std::string& scenario = "{}") {
    // The emulator writes one JSON line per event to this file, and Received parses it.
    events_ = dir_.path() + "/events.jsonl";
    ASSERT_NE(StartEmulator({"--ip", kCameraIp, "--family", "varrik", "--broadcast", "--lifetime", "60", "--mac",
                             "a0:b1:c2:d3:e4:f5", "--camera-id", "VR000000123", "--event-log", events_,
                             "--scenario", scenario}),
              nullptr);
    QzDeviceInfo* list = nullptr;
    int count = 0;
    // With the emulator broadcasting, the search must find exactly this camera, with the MAC's
    // bytes as its handle.
    ASSERT_EQ(SqGetDeviceList(&list, &count), QZ_SUCCESS);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].handle, kHandle);
  }
  std::vector<std::string> Received() const {
    std::vector<std::string> out;
    for (const std::string& line : testutil::Lines(testutil::ReadFile(events_))) {
      if (line.find("\"event\": \"channel_received\"") != std::string::npos) {
        out.push_back(testutil::EventField(line, "hex"));
      }
    }
    return out;
  }

  testutil::TempDir dir_;
  std::string events_;
};

TEST_F(VarrikOpenNetnsTest, OpensWithTheSearchHandleAndCloses) {
  ASSERT_NO_FATAL_FAILURE(StartCamera());
  SqHandle handle = 0;
  QzDeviceInfo info{};
  // Opened by address, the camera comes back with the handle the search gave it.
  ASSERT_EQ(SqOpenDevice(1, kCameraIp, &handle, &info), QZ_SUCCESS) << SQAPI::GetGlobalLastError();
  EXPECT_EQ(handle, kHandle);
  EXPECT_EQ(info.handle, kHandle);
  EXPECT_EQ(info.device_type, 5001);
  // The record's ip field joins address and port.
  EXPECT_EQ(Field(info.ip), std::string(kCameraIp) + ":8088");
  EXPECT_EQ(Field(info.cameraid), "VR000000123");
  EXPECT_EQ(SqCloseDevice(handle), QZ_SUCCESS);
  // Polls at most 100 times 20 ms, two seconds, until the last chunk the camera logged is the
  // goodbye "3a".
  for (int i = 0; i < 100 && (Received().empty() || Received().back() != "3a"); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  // The set-up's clock block is not acknowledged: the stop's command may share its segment.
  std::string received;
  for (const std::string& chunk : Received()) received += chunk;
  ASSERT_GE(received.size(), 4u);
  // The stream ends with "39" and then "3a", whichever segments they arrived in.
  EXPECT_EQ(received.substr(received.size() - 4), "393a");
  EXPECT_EQ(Received().back(), "3a");
}

TEST_F(VarrikOpenNetnsTest, AHeldCameraLeavesTheRefusalAsGlobalLastError) {
  ASSERT_NO_FATAL_FAILURE(StartCamera(R"({"varrik": {"greeting": "1"}})"));
  SqHandle handle = 0;
  QzDeviceInfo info{};
  // The exported open leaves the held camera's refusal text in the global last error.
  EXPECT_EQ(SqOpenDevice(1, kCameraIp, &handle, &info), QZ_E_CTRL_PERMISS_ERROR);
  EXPECT_EQ(SQAPI::GetGlobalLastError(), "Device Has Been Connected by Other Client");
}

}  // namespace
