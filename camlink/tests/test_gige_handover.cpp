// Every frame the receiver publishes reaches the frame callback, or is counted as dropped by the
// hand-over: a paced sender streams 640 x 480 Mono12 depth frames at the 1 Gbit/s line rate (81,274
// packets/s) and at 120,000 packets/s from the emulated camera's address to the interface, whose
// sync-frame thread hands them to a callback that returns at once. Each rate runs
// QZ_HANDOVER_SECONDS seconds (default 3; the full check is 20). The accounting is checked; whether
// anything is dropped at the line rate depends on the machine's load and is measured by the stream
// benchmark, not asserted here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "device_gige_test_access.h"
#include "gige_emulator_fixture.h"
#include "gige_interface_probe.h"
#include "gvsp_paced_sender.h"
#include "qz_camera_api.h"

namespace {

using namespace std::chrono_literals;
using Access = SQAPI::DeviceGigeTestAccess;

constexpr double kLineRate = 81274;

double RunSeconds() {
  const char* text = std::getenv("QZ_HANDOVER_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : 0;
  return seconds > 0 ? seconds : 3;
}

void Count(FrameInfo*, void* user) { static_cast<std::atomic<uint64_t>*>(user)->fetch_add(1); }

class GigeHandover : public ::testing::TestWithParam<double> {
 protected:
  SQAPI::DeviceGige* device = nullptr;
  testutil::InterfaceGigeProbe iface{[this](int type, int privilege) {
    auto made = std::make_unique<SQAPI::DeviceGige>(type, privilege);
    device = made.get();
    return made;
  }};
};

TEST_P(GigeHandover, PublishedFramesAreCalledBackOrCountedAsDropped) {
  const double rate = GetParam();
  // One stream channel, trigger mode (the start waits for no frame), the camera's own stream silent:
  // the paced sender is the camera's stream.
  testutil::EmulatedCamera camera(R"({"registers": {"0x0904": 1}, "features": {"3002": 1, "3003": 0, "3011": 0,
      "3104": 0, "1069": 1, "1510": 200}, "stream": {"silent": true}})");
  ASSERT_TRUE(camera.ready()) << camera.output();
  testutil::TempDir dir;
  SqSetInfoOutput(2, false, dir.path().c_str(), 0);  // errors only: a line per frame is not what is measured
  const QZ_STATE opened = iface.Open(camera);
  ASSERT_TRUE(opened == QZ_SUCCESS || opened == QZ_W_LOAD_DATAFUSELIB_ERROR) << opened << iface.GetLastError();
  std::atomic<uint64_t> calls{0};
  ASSERT_TRUE(iface.RegistCallback(&Count, &calls));
  ASSERT_EQ(iface.Start(), QZ_SUCCESS);
  const int port = Access::Info(*device).recv_stream_port[0];
  ASSERT_GT(port, 0);
  testutil::GvspPacedSender sender(camera.ip(), "127.0.0.1", static_cast<uint16_t>(port));
  ASSERT_TRUE(sender.ok());
  sender.Start(rate, RunSeconds());
  sender.Join();
  // The frames still waiting are taken within a few frame times (10 s at most, for a loaded machine).
  QzStreamStatistics stats{};
  for (int look = 0; look < 500; ++look) {
    ASSERT_EQ(iface.SpecialControl("GetStreamStatistics", &stats), QZ_SUCCESS);
    if (stats.depth.handed_over + stats.depth.dropped == stats.depth.published) break;
    std::this_thread::sleep_for(20ms);
  }
  // The callback of the last hand-over may still be running.
  for (int look = 0; look < 1000 && calls < stats.depth.handed_over; ++look) std::this_thread::sleep_for(10ms);
  iface.Stop();
  const QzStreamCounts& d = stats.depth;
  std::printf("%.0f packets/s for %.0f s (sent at %.0f/s): %llu frames sent, %llu published, %llu called back, "
              "%llu dropped by the hand-over, %llu packets refused by the send queue\n",
              rate, RunSeconds(), sender.packet_rate(), static_cast<unsigned long long>(sender.frames_sent()),
              static_cast<unsigned long long>(d.published), static_cast<unsigned long long>(calls.load()),
              static_cast<unsigned long long>(d.dropped), static_cast<unsigned long long>(sender.packets_refused()));
  EXPECT_GT(d.published, 0u);
  EXPECT_EQ(d.handed_over + d.dropped, d.published);
  EXPECT_EQ(calls.load(), d.handed_over);
  EXPECT_LE(d.published, sender.frames_sent());
  iface.Close();
}

INSTANTIATE_TEST_SUITE_P(, GigeHandover, ::testing::Values(kLineRate, 120000.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return "PacketsPerSecond" + std::to_string(static_cast<long>(info.param));
                         });

}  // namespace
