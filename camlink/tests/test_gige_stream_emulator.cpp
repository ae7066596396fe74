// Stream start, stop and frame hand-over of SQAPI::DeviceGige against the camera emulator: the channel
// registers as tshark decodes them, the frames with the emulator's pixel pattern, the auto stop of a
// silent camera, trigger mode, the frame rate, and frames changed by the emulator's stream scenarios.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "gige_emulator_fixture.h"
#include "gvsp_test_packets.h"
#include "log_capture.h"
#include "qz_camera_features.h"

namespace {

using namespace std::chrono_literals;
using Access = SQAPI::DeviceGigeTestAccess;
using testutil::EmulatedCamera;
using testutil::GvcpCapture;
using testutil::Packet;

// The register the start sets to 1 (the last expected request below) and the stop sets back to 0.
constexpr uint32_t kStartStream = 0x10000000;

// Each test builds one emulated camera from a JSON scenario and opens a DeviceGige on it; log
// collects the library's log lines for the checks.
class GigeStreamEmulator : public ::testing::Test {
 protected:
  // Uses ASSERT, so a failure only returns from this helper; callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to end the test too.
  void Open(const std::string& scenario) {
    camera = std::make_unique<EmulatedCamera>(scenario);
    ASSERT_TRUE(camera->ready()) << camera->output();
    device = std::make_unique<SQAPI::DeviceGige>(0, 0);
    // 3956 is the GigE Vision control (GVCP) port.
    int port = 3956;
    ASSERT_EQ(device->open(camera->ip(), port, "127.0.0.1"), QZ_SUCCESS);
  }
  // The next frame of the enabled streams, handed over.
  QZ_STATE Next() { return device->get_one_frame(1000); }
  // Copies exactly buf_size bytes so the whole frame compares against the pattern in one string
  // comparison.
  std::string Bytes(const SQAPI::Data& d) { return std::string(reinterpret_cast<const char*>(d.buffer.get()), d.buf_size); }
  // WRITEREG events of the camera for one register and value.
  size_t Writes(uint32_t address, uint32_t value) {
    char where[32];
    char what[32];
    // Matches the event's JSON text, e.g. "address": "0x10000000" for kStartStream; %08X gives the
    // uppercase, zero-padded form.
    std::snprintf(where, sizeof where, "\"address\": \"0x%08X\"", address);
    // The trailing comma ends the number, so value 1 does not also match 10 or 100.
    std::snprintf(what, sizeof what, "\"value\": %u,", value);
    return camera
        ->Events("register_written",
                 [&](const std::string& e) { return e.find(where) != std::string::npos && e.find(what) != std::string::npos; })
        .size();
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
  std::unique_ptr<SQAPI::DeviceGige> device;
};

// Four or more channels, depth only: socket 1 alone is programmed, each register read back before the
// start; the frames carry the emulator's pattern.
TEST_F(GigeStreamEmulator, DepthOnlyUsesChannelOneAndDeliversThePattern) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"features": {"3003": 0, "3011": 0, "1510": 30}})"));
  // Capture starts before start_stream so every control request of the start is seen.
  GvcpCapture capture(camera->ip());
  ASSERT_TRUE(capture.started());
  ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
  const int port = Access::Info(*device).recv_stream_port[1];
  EXPECT_EQ(Access::Info(*device).recv_stream_port[0], 0);
  std::vector<std::string> requests;
  for (const Packet& p : capture.Stop(14)) {
    // 0x0080 and 0x0082 are the GVCP read-register and write-register commands; only the host's
    // requests are kept.
    if (!p.from_camera && (p.command == "0x0080" || p.command == "0x0082")) {
      // Payload is hex text: skipping 16 digits drops the 8-byte command header, leaving address
      // and value.
      requests.push_back(p.command + ":" + p.payload.substr(16));
    }
  }
  char port_hex[16];
  std::snprintf(port_hex, sizeof port_hex, "%08x", port);
  const std::vector<std::string> expected = {
      "0x0082:00000d587f000001", "0x0080:00000d58",           "0x0082:00000d40" + std::string(port_hex),
      "0x0080:00000d40",         "0x0082:00000d4400002328", "0x0080:00000d44",
      "0x0082:1000000000000001"};
  // Only the first seven requests are compared; more may follow.
  ASSERT_GE(requests.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 7), expected);
  // The host asks for 9000-byte packets and the camera answers 1500.
  EXPECT_TRUE(log.Has('I', " set_start_param recv_ip:127.0.0.1 recv_port:" + std::to_string(port) +
                               " set recv_size:9000 response recv_size:1500"));

  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Next(), QZ_SUCCESS);
    SQAPI::Data d;
    ASSERT_TRUE(device->get_img_data_ex(1, d));
    EXPECT_EQ(d.payload_type, 1);
    EXPECT_EQ(d.pixel_format, 0x01100005u);
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 480u);
    // Each frame's pattern depends on its frameid, so this also catches mixed-up frames.
    EXPECT_TRUE(Bytes(d) == testutil::Pattern16(640, 480, d.frameid, 0x0FFF)) << "frame " << d.frameid;
  }
  // A second start while streaming only warns; the write count must stay the same.
  const size_t written = camera->Events("register_written").size();
  log.Mark();
  EXPECT_EQ(device->start_stream(), QZ_SUCCESS);
  EXPECT_TRUE(log.Has('W', " has start_stream before"));
  EXPECT_EQ(camera->Events("register_written").size(), written);
  device->stop_stream();
  EXPECT_EQ(camera->WaitEvents("stream_stopped", 1).size(), 1u);
  // Stopping writes 0 to the start register exactly once.
  EXPECT_EQ(Writes(kStartStream, 0), 1u);
}

TEST_F(GigeStreamEmulator, SingleChannelCameraUsesChannelZero) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"registers": {"0x0904": 1}, "features": {"3011": 0}})"));
  ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
  const int port = Access::Info(*device).recv_stream_port[0];
  // Channel 0 uses 0x0D18 for the destination address, 0x0D00 for the port and 0x0D04 for the
  // packet size.
  EXPECT_EQ(Writes(0x0D18, 0x7F000001), 1u);
  EXPECT_EQ(Writes(0x0D00, static_cast<uint32_t>(port)), 1u);
  EXPECT_EQ(Writes(0x0D04, 9000), 1u);
  ASSERT_EQ(Next(), QZ_SUCCESS);
  SQAPI::Data depth, amp;
  EXPECT_TRUE(device->get_img_data_ex(1, depth));
  // One handed-over frame supplies both type 1 and type 2.
  EXPECT_TRUE(device->get_img_data_ex(2, amp));
}

// A camera that starts but never sends: nine frame waits (no ring is made), then the auto stop.
TEST_F(GigeStreamEmulator, SilentCameraIsStoppedAgain) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"features": {"3003": 0, "3011": 0}, "stream": {"silent": true}})"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device->start_stream(), QZ_E_NOT_RECEIVE_STREAM);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Nine waits take at least two seconds in all before the start gives up.
  EXPECT_GE(ms.count(), 2000);
  EXPECT_EQ(log.Count('D', " not recv stream data, please retry it after"), 9);
  const std::string name = Access::Info(*device).GetDeviceName(false);
  EXPECT_TRUE(log.Has('E', name + " gvcp start success, but not receive any stream, now stream enable: depth:1 amp:0 "
                                  "rgb:0 raw:0 algor:0 dtof:0 so auto stop stream"));
  EXPECT_EQ(camera->WaitEvents("stream_stopped", 1).size(), 1u);
  EXPECT_EQ(Writes(kStartStream, 0), 1u);
  // After the auto stop the device no longer counts as started.
  EXPECT_FALSE(Access::Started(*device));
}

TEST_F(GigeStreamEmulator, TriggerModeStartsWithoutWaitingForAFrame) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"features": {"1069": 1}, "stream": {"silent": true}})"));
  // In trigger mode the start returns at once, even though the camera never sends.
  EXPECT_EQ(device->start_stream(), QZ_SUCCESS);
  EXPECT_EQ(log.Count('D', " not recv stream data, please retry it after"), 0);
  EXPECT_TRUE(log.Has('W', " device start stream success. current trigger_mode:1"));
}

TEST_F(GigeStreamEmulator, FrameRateFollowsTheCamera) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"features": {"3003": 0, "3011": 0, "1510": 30}})"));
  ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
  // Two whole one-second windows after the first frame.
  for (int frames = 0; frames < 75; ++frames) ASSERT_EQ(Next(), QZ_SUCCESS);
  EXPECT_NEAR(device->get_fps(1), 30.0f, 1.0f);
  device->stop_stream();
  // After the stop the rate reads 1e-6, not 0.
  EXPECT_FLOAT_EQ(device->get_fps(1), 1e-6f);
}

// The emulator loses payloads 10, 20 and 30 of every depth frame and flags frames 1 to 3 as disturbed.
TEST_F(GigeStreamEmulator, LostPacketsAreZeroFilledAndInterferenceAnswers29) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"features": {"3003": 0, "3011": 0, "1510": 30},
      "stream": {"faults": [{"action": "lose", "stream": "depth", "packets": [10, 20, 30]},
                            {"action": "interference", "frames": {"from": 1, "to": 3}}]}})"));
  ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
  bool clean = false;
  for (int i = 0; i < 10 && !clean; ++i) {
    const QZ_STATE r = Next();
    // A disturbed frame is still delivered, answered QZ_E_FRAME_MULTI_MACHINE.
    ASSERT_TRUE(r == QZ_SUCCESS || r == QZ_E_FRAME_MULTI_MACHINE) << r;
    SQAPI::Data d;
    ASSERT_TRUE(device->get_img_data_ex(1, d));
    EXPECT_EQ(r == QZ_E_FRAME_MULTI_MACHINE, d.frameid <= 3) << d.frameid;
    std::string expected = testutil::Pattern16(640, 480, d.frameid, 0x0FFF);
    // Lost packets 10, 20 and 30 count from 1, so they are chunks 9, 19 and 29 of 1452 bytes each.
    // For example, packet 10 covers bytes 13068 to 14519.
    for (size_t k : {9, 19, 29}) expected.replace(k * 1452, 1452, std::string(1452, '\0'));
    EXPECT_TRUE(Bytes(d) == expected) << "frame " << d.frameid;
    // The loop ends at the first undisturbed frame; at least one must come within ten frames.
    clean = r == QZ_SUCCESS;
  }
  EXPECT_TRUE(clean);
}

}  // namespace
