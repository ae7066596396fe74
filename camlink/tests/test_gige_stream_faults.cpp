// A 30 fps stream of the emulated camera on a veth pair in a private network, with its GVSP datagrams
// (source port 3959; the control channel untouched) lost or reordered at 1 % and 5 %: by tc netem where
// the kernel has it, otherwise by an nftables random drop rule in the camera's namespace (on its link's
// egress) and the
// emulator's seeded reorder. Each case runs QZ_STREAM_FAULT_SECONDS seconds (default 8; the full check
// is 60: QZ_STREAM_FAULT_SECONDS=60 ctest -R camlink_test_gige_stream_faults).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "device_gige.h"
#include "gvsp_test_packets.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "private_network_fixture.h"
#include "reconnect_recorder.h"

namespace {

using namespace std::chrono_literals;
using testutil::ChildProcess;
using testutil::Shell;

constexpr const char* kHostIp = "192.0.2.1";
constexpr const char* kCameraIp = "192.0.2.2";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The camera answers a packet size of 1500 to a host that is not on loopback: 1500 - 28 (IP, UDP) - 20
// (extended GVSP header) bytes of pixels per payload datagram.
constexpr size_t kPayloadBytes = 1452;
constexpr int kMaxZeroFilled = 5;
constexpr uint32_t kReorderFrom = 31;  // the emulator's reorder begins with its second second

enum class Fault { kLoss, kReorder };
enum class Stream { kDepth, k2d };

struct Case {
  Stream stream;
  Fault fault;
  int percent;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.stream == Stream::kDepth ? "Depth" : "Image2d") +
         (info.param.fault == Fault::kLoss ? "Loss" : "Reorder") + std::to_string(info.param.percent);
}

int RunSeconds() {
  const char* text = std::getenv("QZ_STREAM_FAULT_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 8;
}

// The emulator's sample at pixel i of frame frameid, masked to the format's bits.
uint32_t Sample(size_t i, uint32_t frameid, uint32_t mask) {
  return testutil::PatternValue(static_cast<uint32_t>(i % kWidth), static_cast<uint32_t>(i / kWidth), frameid) & mask;
}

// How many datagram payloads of a frame are zero-filled where the pattern differs; -1 when a
// difference is anything else (a wrong byte, or zeros not covering one datagram's payload at its own
// offset). bytes_per_sample: 2 (16-bit little-endian, 12 bits used) or 1 (8 bits).
int ZeroFilledRuns(const uint8_t* got, size_t size, uint32_t frameid, int bytes_per_sample) {
  const size_t samples = static_cast<size_t>(kWidth) * kHeight;
  if (size < samples * bytes_per_sample) return -1;
  const uint32_t mask = bytes_per_sample == 2 ? 0x0FFF : 0xFF;
  int runs = 0;
  for (size_t at = 0; at < samples * bytes_per_sample; at += kPayloadBytes) {
    const size_t end = std::min(at + kPayloadBytes, samples * bytes_per_sample);
    bool equal = true, zero = true;
    for (size_t b = at; b < end; ++b) {
      const uint32_t v = Sample(b / bytes_per_sample, frameid, mask);
      const uint8_t want = static_cast<uint8_t>(b % bytes_per_sample == 0 ? v & 0xFF : v >> 8);
      equal = equal && got[b] == want;
      zero = zero && got[b] == 0;
    }
    if (equal) continue;
    if (!zero) return -1;
    ++runs;
  }
  return runs;
}

class GigeStreamFaults : public testutil::PrivateNetworkTest<::testing::TestWithParam<Case>> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeNetwork(kHostIp, kCameraIp)); }
  void TearDown() override {
    device_.reset();
    PrivateNetworkTest::TearDown();
  }

  // tc netem on the camera's end for GVSP only (a prio qdisc whose third band, the one port 3959's
  // datagrams are filtered to, holds the netem); false (nothing left behind) where the kernel lacks it.
  bool Netem(const Case& c) {
    const std::string dev = " dev " + net_->camera_if();
    const std::string netem = c.fault == Fault::kLoss ? "loss " + std::to_string(c.percent) + "%"
                                                      : "delay 1ms reorder " + std::to_string(100 - c.percent) + "%";
    if (Shell(net_->InCamera("tc qdisc add" + dev + " root handle 1: prio bands 3 priomap 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")) &&
        Shell(net_->InCamera("tc qdisc add" + dev + " parent 1:3 handle 30: netem " + netem + " 2>/dev/null")) &&
        Shell(net_->InCamera("tc filter add" + dev + " parent 1: protocol ip u32 match ip sport 3959 0xffff flowid 1:3"))) {
      return true;
    }
    Shell(net_->InCamera("tc qdisc del" + dev + " root 2>/dev/null"));
    return false;
  }
  // An nftables rule on the egress of the camera's end dropping that share of the datagrams from port
  // 3959 (on the wire, as a lossy link does: a drop at the output hook would fail the camera's send).
  bool NftablesLoss(int percent) {
    return Shell(net_->InCamera("nft add table netdev qzfault")) &&
           Shell(net_->InCamera("nft add chain netdev qzfault out '{ type filter hook egress device " +
                                net_->camera_if() + " priority 0; }'")) &&
           Shell(net_->InCamera("nft add rule netdev qzfault out udp sport 3959 numgen random mod 100 '<' " +
                                std::to_string(percent) + " counter drop"));
  }
  // Datagrams the nftables rule has dropped so far.
  long NftablesDropped() {
    ChildProcess list({"ip", "netns", "exec", net_->camera_ns(), "nft", "list", "table", "netdev", "qzfault"});
    list.WaitForText("}\n}", 5s);
    const std::string text = list.AllText();
    const size_t at = text.find("packets ");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 8);
  }

  void StartCamera(const Case& c, const std::string& stream_faults) {
    const std::string features = c.stream == Stream::kDepth
                                     ? R"("3002": 1, "3003": 0, "3011": 0, "1510": 30)"
                                     : R"("3002": 0, "3003": 0, "3011": 1, "1511": 30, "1041": 640, "1042": 480)";
    const std::string scenario = R"({"identity": {"rgb_encode_type": 0}, "features": {)" + features +
                                 R"(}, "stream": {"faults": [)" + stream_faults + "]}}";
    camera_ = StartEmulator({"--ip", kCameraIp, "--lifetime", std::to_string(RunSeconds() + 60), "--ignore-stdin",
                             "--event-log", events_, "--scenario", scenario});
    ASSERT_NE(camera_, nullptr);
  }

  // Frames of a stream the camera has sent, from its stream_stopped event (-1 until it is logged).
  long FramesSent(const std::string& stream) {
    for (int i = 0; i < 100; ++i) {
      const std::string log = testutil::ReadFile(events_);
      const size_t at = log.find("\"event\": \"stream_stopped\"");
      if (at != std::string::npos) {
        const size_t n = log.find("\"" + stream + "\": ", at);
        return n == std::string::npos ? 0 : std::atol(log.c_str() + n + stream.size() + 4);
      }
      camera_->WaitForText("\n", 50ms);
    }
    return -1;
  }

  // Frames of a type from frame id from on that the receiver published (whole, or within the
  // zero-fill rule); the loop takes the newest at each look.
  int Arrived(int type, uint32_t from) const {
    const std::string log = log_.Since();
    const std::string key = " recv new frame, img_type:" + std::to_string(type) + " frameid:";
    int n = 0;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
      n += std::strtoul(log.c_str() + at + key.size(), nullptr, 10) >= from ? 1 : 0;
    }
    return n;
  }

  testutil::LogCapture log_;
  testutil::TempDir dir_;
  const std::string events_ = dir_.path() + "/events.jsonl";
  ChildProcess* camera_ = nullptr;  // kept by the fixture
  testutil::ReconnectRecorder recorder_;
  std::unique_ptr<SQAPI::DeviceGige> device_;
};

TEST_P(GigeStreamFaults, DeliveredFramesHoldThePatternOrOneDatagramZeroFilledRuns) {
  const Case c = GetParam();
  // Whether the kernel has netem: tried on the link, then taken off again until the stream runs.
  const bool netem = Netem(c);
  Shell(net_->InCamera("tc qdisc del dev " + net_->camera_if() + " root 2>/dev/null"));
  // The faults begin once the stream has started (a start needs one whole frame, which 5 % loss may
  // never let through): the rules are set after the start, the emulator reorders from its second second.
  std::string stream_faults;
  if (!netem && c.fault == Fault::kReorder) {
    char rule[160];
    std::snprintf(rule, sizeof rule,
                  R"({"action": "reorder", "stream": "%s", "frames": {"from": %d}, "rate": %.2f, "seed": 29})",
                  c.stream == Stream::kDepth ? "depth" : "rgb", kReorderFrom, c.percent / 100.0);
    stream_faults = rule;
  }
  ASSERT_NO_FATAL_FAILURE(StartCamera(c, stream_faults));
  device_ = std::make_unique<SQAPI::DeviceGige>(0, 0);
  recorder_.Bind(*device_);
  int port = 3956;
  ASSERT_EQ(device_->open(kCameraIp, port, kHostIp), QZ_SUCCESS);
  ASSERT_EQ(device_->start_stream(), QZ_SUCCESS) << log_.Since();
  const int type = c.stream == Stream::kDepth ? 1 : 4;
  SQAPI::Data started;
  ASSERT_TRUE(device_->get_img_data_ex(type, started));
  std::string method;
  if (netem) {
    ASSERT_TRUE(Netem(c));
    method = "tc netem";
  } else if (c.fault == Fault::kLoss) {
    ASSERT_TRUE(NftablesLoss(c.percent)) << "neither tc netem nor an nftables drop rule could be set up";
    method = "nftables numgen random drop rule";
  } else {
    method = "the emulator's seeded reorder";
  }
  std::printf("stream faults by %s, %d s\n", method.c_str(), RunSeconds());

  std::set<uint32_t> ids;
  uint32_t from = c.fault == Fault::kReorder && !netem ? kReorderFrom : 0;
  int delivered = 0, zero_filled = 0, with_runs = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RunSeconds());
  while (std::chrono::steady_clock::now() < end) {
    const QZ_STATE r = device_->get_one_frame(1000);
    ASSERT_TRUE(r == QZ_SUCCESS || r == QZ_E_TIME_OUT) << r;
    if (r != QZ_SUCCESS) continue;
    SQAPI::Data d;
    ASSERT_TRUE(device_->get_img_data_ex(type, d));
    ASSERT_TRUE(ids.insert(d.frameid).second) << "frame " << d.frameid << " delivered twice";
    if (from == 0) from = d.frameid;  // the first frame taken once the link's rules are in place
    ++delivered;
    if (type == 1) {
      ASSERT_EQ(d.pixel_format, 0x01100005u);
    }
    // A Mono8 frame fills the first half of its two-bytes-a-pixel buffer.
    const int runs = ZeroFilledRuns(d.buffer.get(), d.buf_size, d.frameid, type == 1 ? 2 : 1);
    ASSERT_GE(runs, 0) << "frame " << d.frameid << " differs from the pattern beyond zero-filled datagrams";
    if (type == 1) {
      ASSERT_LE(runs, kMaxZeroFilled) << "depth frame " << d.frameid;
    } else {
      ASSERT_EQ(runs, 0) << "2-D frame " << d.frameid << " has a gap";
    }
    zero_filled += runs;
    with_runs += runs > 0 ? 1 : 0;
  }
  device_->stop_stream();
  const long sent = FramesSent(c.stream == Stream::kDepth ? "depth" : "rgb") - from + 1;
  const int arrived = Arrived(type, from);
  std::printf("%ld frames sent, %d arrived (%.1f %%), %d checked, %d with %d zero-filled datagrams", sent, arrived,
              sent > 0 ? 100.0 * arrived / sent : 0.0, delivered, with_runs, zero_filled);
  if (method.rfind("nftables", 0) == 0) std::printf(", %ld datagrams dropped", NftablesDropped());
  std::printf("\n");
  EXPECT_TRUE(recorder_.calls().empty()) << "the device reconnected";
  EXPECT_GT(delivered, 0);
  if (c.stream == Stream::kDepth && c.fault == Fault::kLoss && c.percent == 1) {
    EXPECT_GE(2 * arrived, sent) << "fewer than half the depth frames arrived";
  }
  // Reordering alone loses nothing: every frame sent from the first reordered one on is published
  // whole, as with reordering off (the frame on the wire when the stream stopped aside).
  if (c.fault == Fault::kReorder && !netem) {
    EXPECT_GE(arrived + 1, sent) << "frames lost to reordering";
    EXPECT_EQ(zero_filled, 0) << "datagrams zero-filled although none was lost";
  }
}

INSTANTIATE_TEST_SUITE_P(, GigeStreamFaults,
                         ::testing::Values(Case{Stream::kDepth, Fault::kLoss, 1}, Case{Stream::kDepth, Fault::kLoss, 5},
                                           Case{Stream::kDepth, Fault::kReorder, 1},
                                           Case{Stream::kDepth, Fault::kReorder, 5}, Case{Stream::k2d, Fault::kLoss, 1},
                                           Case{Stream::k2d, Fault::kLoss, 5}, Case{Stream::k2d, Fault::kReorder, 1},
                                           Case{Stream::k2d, Fault::kReorder, 5}),
                         Name);

}  // namespace
