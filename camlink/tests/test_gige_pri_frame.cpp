// The private single frame of SQAPI::DeviceGige against the camera emulator: the four register writes
// in order (also as tshark's GVCP dissector decodes them), assembly in sub-frame order, the dropped datagrams (other frame ids, ids out of range, short
// and foreign heads, other senders, repeats), and the time-outs with and without a leader.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common.h"
#include "device_gige.h"
#include "gige_files_fixture.h"
#include "log_capture.h"

namespace {

using testutil::EventsWith;
using testutil::OpenedCamera;

// JSON fragment spliced into every emulator configuration below, so each camera opens with the
// same identity block.
constexpr const char* kR74 = R"("identity": {"model_code": 2110})";

// Builds the frame a capture must return when sub-frame i carries byte i + 1 throughout. Blocks
// are laid out in sub-frame order. For example, Expected(3, 1000) gives 3000 bytes: 1000 ones,
// then 1000 twos, then 1000 threes.
std::vector<uint8_t> Expected(int subs, int size) {
  std::vector<uint8_t> out;
  for (int i = 0; i < subs; ++i) out.insert(out.end(), static_cast<size_t>(size), static_cast<uint8_t>(i + 1));
  return out;
}

// Elapsed whole milliseconds on the monotonic clock, used to bound the time-out tests.
int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

TEST(GigePriFrame, WritesInOrderAndAssemblesInSubFrameOrder) {
  // Sub-frames arrive in the order 2, 0, 1. Each "before" datagram is sent ahead of the frame, and
  // each matches one log line checked further down: a sub-frame before any leader, frame id 8
  // against 7, sub id 3 when only 0 to 2 exist for three sub-frames, a 7-byte datagram, a
  // 2000-byte datagram, and a foreign header.
  OpenedCamera c(std::string("{") + kR74 + R"(, "pri_frame": {"frame_id": 7, "total": 3, "size": 1000,
      "order": [2, 0, 1], "before": [{"sub": 0, "first": true}, {"frame_id": 8, "sub": 0}, {"sub": 3},
      {"bytes": 7}, {"bytes": 2000}, {"header": "0x1234", "sub": 1}]}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  testutil::LogCapture log;
  // Opening already wrote registers, so only events past this count belong to the capture.
  const size_t before = c.camera.Events("register_written").size();
  // The capture must run before capture_pri_frame so that all four writes are on the wire while it
  // listens.
  testutil::GvcpCapture capture(c.camera.ip());
  ASSERT_TRUE(capture.started());
  std::vector<uint8_t> frame;
  EXPECT_EQ(c.device.capture_pri_frame(0, frame), QZ_SUCCESS);
  EXPECT_EQ(frame, Expected(3, 1000));

  // tshark's GVCP dissector sees the four writes, one WRITEREG each, in order.
  std::vector<std::pair<uint32_t, uint32_t>> decoded;
  // Every packet must decode cleanly, but only WRITEREG packets are kept, in wire order.
  for (const testutil::Packet& p : capture.Stop(8)) {
    uint32_t address = 0, value = 0;
    EXPECT_FALSE(p.malformed);
    if (p.WriteReg(address, value)) decoded.emplace_back(address, value);
  }
  uint32_t host = 0;
  // The local address as a host-order integer, which is the value the fourth write must carry.
  ASSERT_TRUE(SQAPI::ResolveIpv4(c.local, host));
  ASSERT_EQ(decoded.size(), 4u);
  EXPECT_EQ(decoded[0], std::make_pair(0x1000708Cu, 2u));
  EXPECT_EQ(decoded[1], std::make_pair(0x1000001Cu, 1u));
  EXPECT_EQ(decoded[2].first, 0x0E40u);
  // Only non-zero here; the exact value is tied to the stream's destination port below.
  EXPECT_NE(decoded[2].second, 0u);
  EXPECT_EQ(decoded[3], std::make_pair(0x0E58u, host));

  const auto writes = c.camera.Events("register_written");
  // The emulator's own record must agree with the wire: exactly four new writes with the same
  // addresses, rendered as eight hex digits.
  ASSERT_EQ(writes.size(), before + 4);
  const std::vector<std::pair<std::string, std::string>> wanted = {
      {"0x1000708C", "\"value\": 2,"}, {"0x1000001C", "\"value\": 1,"}, {"0x00000E40", "\"value\": "},
      {"0x00000E58", "\"value\": " + std::to_string(host) + ","}};
  for (size_t i = 0; i < wanted.size(); ++i) {
    const std::string& e = writes[before + i];
    EXPECT_NE(e.find("\"address\": \"" + wanted[i].first + "\""), std::string::npos) << e;
    EXPECT_NE(e.find(wanted[i].second), std::string::npos) << e;
  }
  const auto sent = c.camera.WaitEvents("pri_frame_sent", 1);
  ASSERT_EQ(sent.size(), 1u);
  // The destination is "address:port", so the text after the colon is the port that the third
  // write (0x0E40) must have carried.
  const std::string port = testutil::EventField(sent[0], "destination");
  EXPECT_NE(writes[before + 2].find("\"value\": " + port.substr(port.find(':') + 1) + ","), std::string::npos);

  EXPECT_TRUE(log.Has('I', "!m_hasFrameInfo"));
  EXPECT_TRUE(log.Has('W', "Frame ID mismatch: expected 7, got 8"));
  EXPECT_TRUE(log.Has('W', "Invalid subframe ID: 3"));
  EXPECT_TRUE(log.Has('W', "recvSize < sizeof(UdpBaseHead),recvSize: 7"));
  EXPECT_TRUE(log.Has('W', "baseHead->header != PROTOCOL_HEADER"));
  EXPECT_TRUE(log.Has('W', "datagram longer than 1472 bytes dropped"));
  EXPECT_NE(log.Since().find("\n[Leader Info]\nFrameID: 7"), std::string::npos);

  // The socket stays for the next capture.
  EXPECT_EQ(c.device.capture_pri_frame(0, frame), QZ_SUCCESS);
  EXPECT_EQ(frame, Expected(3, 1000));
}

// Sub-frames from another address and repeated ones change nothing.
TEST(GigePriFrame, OtherSendersAndRepeatsChangeNothing) {
  // All three sub-frames first come from another address, ahead of the leader. The duplicate list
  // then resends sub-frames 0 and 1, and none of this may alter the 3000 assembled bytes.
  OpenedCamera c(std::string("{") + kR74 + R"(, "pri_frame": {"total": 3, "size": 1000, "duplicate": [0, 1],
      "before": [{"sub": 0, "foreign_sender": true}, {"sub": 1, "foreign_sender": true},
                 {"sub": 2, "foreign_sender": true}, {"leader": true}]}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  std::vector<uint8_t> frame;
  EXPECT_EQ(c.device.capture_pri_frame(0, frame), QZ_SUCCESS);
  EXPECT_EQ(frame, Expected(3, 1000));
}

TEST(GigePriFrame, LeaderThenSilenceTimesOut) {
  OpenedCamera c(std::string("{") + kR74 + R"(, "pri_frame": {"silence": "after_leader"}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  testutil::LogCapture log;
  std::vector<uint8_t> frame;
  const auto start = std::chrono::steady_clock::now();
  // Once the leader has arrived, the wait lasts about ten seconds, which the window of 9.5 to 11.5
  // seconds brackets.
  EXPECT_EQ(c.device.capture_pri_frame(0, frame), QZ_E_NOT_RECEIVE_STREAM);
  const int64_t ms = MsSince(start);
  EXPECT_GT(ms, 9500);
  EXPECT_LT(ms, 11500);
  EXPECT_TRUE(log.Has('W', ">  TIMEOUT_MS "));
  EXPECT_TRUE(log.Has('W', "m_currentFrame.receivedSize 0"));
}

TEST(GigePriFrame, NoLeaderEndsTheWait) {
  // No leader is sent, only a stray sub-frame 0. The capture must give up within 11 seconds and
  // leave the frame empty.
  OpenedCamera c(std::string("{") + kR74 + R"(, "pri_frame": {"silence": "leader",
      "before": [{"sub": 0, "first": true}]}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  std::vector<uint8_t> frame;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c.device.capture_pri_frame(0, frame), QZ_E_NOT_RECEIVE_STREAM);
  EXPECT_LT(MsSince(start), 11000);
  EXPECT_TRUE(frame.empty());
}

TEST(GigePriFrame, RefusedRegisterWriteStopsTheCapture) {
  // The emulator answers the WRITEREG to 0x0E40 with a non-success status.
  OpenedCamera c(std::string("{") + kR74 + R"(, "faults": [{"command": "WRITEREG", "address": "0x0E40",
      "action": "status", "status": "0x8006"}]})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  const size_t before = c.camera.Events("register_written").size();
  std::vector<uint8_t> frame;
  EXPECT_EQ(c.device.capture_pri_frame(0, frame), QZ_ERROR);
  // Only the first two writes count as written, because the capture stops at the refused third
  // one.
  EXPECT_EQ(c.camera.Events("register_written").size(), before + 2);  // 0x0E58 not written
  EXPECT_TRUE(c.camera.Events("pri_frame_sent").empty());
}

}  // namespace

namespace {

// Builds a datagram for the parser directly. The whole buffer is filled with sub + 1, then the
// 8-byte head and seven 32-bit fields (frame id 7, sub, total, size, then fixed values) are copied
// in host byte order from byte 8. This needs kLeaderBytes to be at least 36.
std::vector<uint8_t> PriPacket(uint8_t type, uint32_t sub, uint32_t total, uint32_t size, size_t payload) {
  std::vector<uint8_t> p(priprotocal::kLeaderBytes + payload, static_cast<uint8_t>(sub + 1));
  const uint32_t fields[] = {7, sub, total, size, 4, 2, 0};
  p[0] = 0x90, p[1] = 0xEB, p[2] = 0, p[3] = type, p[4] = 0, p[5] = 0, p[6] = 0, p[7] = 0;
  std::memcpy(&p[8], fields, sizeof fields);
  return p;
}

int Take(priprotocal::ImageFrameParser& parser, const std::vector<uint8_t>& d, std::vector<unsigned char>& out) {
  return parser.take_datagram(d.data(), d.size(), 0, out);
}

}  // namespace

// A leader whose FrameSize x TotalSubFrames is beyond the frame bound (or wraps in 32 bits) is refused:
// its sub-frames are not held, and the next good leader starts the frame.
TEST(PriFrameParser, LeadersBeyondTheBoundAreRefused) {
  testutil::LogCapture log;
  priprotocal::ImageFrameParser parser;
  std::vector<unsigned char> out;
  const auto more = priprotocal::ImageFrameParser::kMoreDatagrams;
  // Each pair is (total, size). The product 0xFFFFFFFF × 0xFFFFFFFF and the product 0x10000 ×
  // 0x10001 (0x100010000, which leaves 0x10000 in 32 bits) both wrap. The third pair, 65537 × 1,
  // is also refused.
  for (auto sizes : {std::make_pair(0xFFFFFFFFu, 0xFFFFFFFFu), std::make_pair(0x10000u, 0x10001u),
                     std::make_pair(65537u, 1u)}) {
    EXPECT_EQ(Take(parser, PriPacket(1, 0, sizes.first, sizes.second, 0), out), more);
    // A sub-frame following a refused leader is not held, so the parser still wants more
    // datagrams.
    EXPECT_EQ(Take(parser, PriPacket(2, 0, sizes.first, sizes.second, 1), out), more);
    EXPECT_TRUE(log.Has('W', "leader refused, TotalSubFrames: " + std::to_string(sizes.first)));
  }
  EXPECT_EQ(Take(parser, PriPacket(1, 0, 2, 3, 0), out), more);
  EXPECT_EQ(Take(parser, PriPacket(2, 1, 2, 3, 3), out), more);
  // Sub-frame 1 arrives before sub-frame 0, yet the completed frame (answer 0) holds sub 0's bytes
  // first.
  EXPECT_EQ(Take(parser, PriPacket(2, 0, 2, 3, 3), out), 0);
  EXPECT_EQ(out, (std::vector<unsigned char>{1, 1, 1, 2, 2, 2}));
}
