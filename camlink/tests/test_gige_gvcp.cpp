// GVCP register access of SQAPI::DeviceGige against a scripted camera on loopback: request bytes,
// the two request paths with their try counts and waits, acknowledge checks, value decoding,
// draining of stale datagrams, repeat-limited failure lines and serialised exchanges.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gige_device_fixture.h"
#include "log_capture.h"

namespace {

using Access = SQAPI::DeviceGigeTestAccess;
using Clock = std::chrono::steady_clock;
using testutil::AckFor;
using testutil::Be16At;
using testutil::Be32;
using testutil::Be32At;
using testutil::GvcpFakePeer;
using testutil::MsSince;
using testutil::RequestIdOf;
using testutil::SetBe16;

// Upper bound for waiting on the peer side (sent or received datagrams), not a time-out handed to
// the device.
constexpr auto kWait = std::chrono::milliseconds(5000);

// An acknowledge of request with every field chosen by the test.
std::string Ack(uint16_t status, uint16_t code, uint16_t id, const std::string& payload) {
  // Builds the 8-byte header as four big-endian 16-bit fields (status at 0, acknowledge code at 2,
  // payload length at 4, id at 6) and appends the payload unchanged. For example, Ack(0, 0x0081,
  // 7, Be32(1)) gives 12 bytes whose length field reads 4.
  std::string a(8, '\0');
  SetBe16(a, 0, status);
  SetBe16(a, 2, code);
  SetBe16(a, 4, static_cast<uint16_t>(payload.size()));
  SetBe16(a, 6, id);
  return a + payload;
}

using GvcpTest = testutil::GigeDeviceTest;

// --- request layout ----------------------------------------------------------------------------

TEST_F(GvcpTest, ReadRequestLayout) {
  peer.registers[0x10000044] = 0x01020304;
  unsigned int value = 0;
  ASSERT_TRUE(device.get_reg<unsigned int>(0x10000044, value, 2000));
  EXPECT_EQ(value, 0x01020304u);
  const std::vector<std::string> got = peer.Received();
  ASSERT_EQ(got.size(), 1u);
  const std::string& r = got[0];
  ASSERT_EQ(r.size(), 12u);
  // 0x42 key, 0x01 flag byte, command 0x0080 (read register) and a payload length of 4, which is
  // the single address at offset 8; the request id sits at offset 6.
  EXPECT_EQ(r.substr(0, 6), std::string({0x42, 0x01, 0x00, static_cast<char>(0x80), 0x00, 0x04}));
  EXPECT_NE(RequestIdOf(r), 0);
  EXPECT_EQ(Be32At(r, 8), 0x10000044u);
}

// Each value goes out as one big-endian 32-bit word: the float 1.5 as its bit pattern 0x3FC00000,
// int -1 as 0xFFFFFFFF and the unsigned short zero-extended to 0x00001234.
TEST_F(GvcpTest, WriteValueEncodings) {
  ASSERT_TRUE(device.set_reg<float>(0x10000044, 1.5f, 2000));
  ASSERT_TRUE(device.set_reg<int>(0x10000044, -1, 2000));
  ASSERT_TRUE(device.set_reg<unsigned short>(0x10000044, 0x1234, 2000));
  ASSERT_TRUE(device.set_reg<unsigned int>(0x10000044, 0x89ABCDEF, 2000));
  const uint32_t expected[] = {0x3FC00000, 0xFFFFFFFF, 0x00001234, 0x89ABCDEF};
  const std::vector<std::string> got = peer.Received();
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), 16u);
    // Command 0x0082 (write register) with a payload length of 8: the address at offset 8, then
    // the value at offset 12.
    EXPECT_EQ(got[i].substr(0, 6), std::string({0x42, 0x01, 0x00, static_cast<char>(0x82), 0x00, 0x08}));
    EXPECT_EQ(Be32At(got[i], 8), 0x10000044u);
    EXPECT_EQ(Be32At(got[i], 12), expected[i]) << i;
    if (i > 0) {
      // Ids rise by one per exchange; the cast keeps the comparison in 16 bits, so a wrap from
      // 0xFFFF to 0 still matches.
      EXPECT_EQ(RequestIdOf(got[i]), static_cast<uint16_t>(RequestIdOf(got[i - 1]) + 1));
    }
  }
}

// --- try counts of the retrying path -------------------------------------------------------------

struct TryCase {
  const char* name;
  bool write;
  int timeout_ms;
  // The number of identical requests the peer must receive before the call gives up.
  size_t tries;
};

class RetryCountTest : public GvcpTest, public ::testing::WithParamInterface<TryCase> {};

// Every try is answered with a wrong acknowledge id, which makes the next try go out at once.
TEST_P(RetryCountTest, SameRequestForEveryTry) {
  const TryCase& c = GetParam();
  Access::SetResend(device, true);
  // The acknowledge code and the id are both off by one, so every try fails at once and the count
  // does not depend on how long each try waits.
  peer.AnswerAll([](const std::string& r) { return Ack(0, Be16At(r, 2) + 1, RequestIdOf(r) + 1, Be32(7)); });
  unsigned int value = 5;
  const bool ok = c.write ? device.set_reg<unsigned int>(0x10000044, 1, c.timeout_ms)
                          : device.get_reg<unsigned int>(0x10000044, value, c.timeout_ms);
  EXPECT_FALSE(ok);
  // A failed read leaves the output argument as it was.
  EXPECT_EQ(value, 5u);
  const std::vector<std::string> got = peer.Received();
  ASSERT_EQ(got.size(), c.tries);
  for (const std::string& r : got) EXPECT_EQ(r, got[0]);
}

// The expected counts follow the time-out divided by 300, rounded down, with at least one try for
// a write and at least two for a read. For example, 4000 / 300 gives 13 and 599 / 300 gives 1,
// while a read of 400, 0 or -20 ms still makes 2 tries.
INSTANTIATE_TEST_SUITE_P(Gvcp, RetryCountTest,
                         ::testing::Values(TryCase{"read_400", false, 400, 2}, TryCase{"read_2000", false, 2000, 6},
                                           TryCase{"read_0", false, 0, 2}, TryCase{"read_negative", false, -20, 2},
                                           TryCase{"write_10", true, 10, 1}, TryCase{"write_301", true, 301, 1},
                                           TryCase{"write_599", true, 599, 1}, TryCase{"write_600", true, 600, 2},
                                           TryCase{"write_2000", true, 2000, 6},
                                           TryCase{"write_4000", true, 4000, 13}),
                         [](const ::testing::TestParamInfo<TryCase>& i) { return std::string(i.param.name); });

// --- waits ---------------------------------------------------------------------------------------

TEST_F(GvcpTest, RetryingTriesWaitAtMost300MsOrTheShorterWriteTimeout) {
  // With no answers, a 400 ms read makes two tries of 300 ms each, so at least about 600 ms pass;
  // the lower bound of 590 allows for timer slack.
  Access::SetResend(device, true);
  peer.DropAll();
  unsigned int value = 0;
  auto start = Clock::now();
  EXPECT_FALSE(device.get_reg<unsigned int>(0x10000044, value, 400));
  const int64_t read_ms = MsSince(start);
  EXPECT_EQ(peer.ReceivedCount(), 2u);
  EXPECT_GE(read_ms, 590);
  EXPECT_LT(read_ms, 1500);

  // An answer 150 ms late misses a one-try write of 10 ms and meets one of 301 ms (one 300 ms try).
  peer.SetHandler([](const std::string& r, size_t) {
    return std::vector<GvcpFakePeer::Reply>{{AckFor(r, 0), 150}};
  });
  peer.ClearReceived();
  EXPECT_FALSE(device.set_reg<unsigned int>(0x10000044, 1, 10));
  EXPECT_EQ(peer.ReceivedCount(), 1u);
  // Waits until the late reply to the first write has gone out, so that it cannot arrive during
  // the counted second write.
  ASSERT_TRUE(peer.WaitSent(1, kWait));
  peer.ClearReceived();
  // 301 ms gives one try of at most 300 ms, which the 150 ms answer meets.
  EXPECT_TRUE(device.set_reg<unsigned int>(0x10000044, 1, 301));
  EXPECT_EQ(peer.ReceivedCount(), 1u);
}

// A negative write time-out waits nothing on either path (as an unsigned wait it would be weeks).
TEST_F(GvcpTest, NegativeWriteTimeoutWaitsNothing) {
  // Nothing is answered, so each path can only return by its own time-out.
  peer.DropAll();
  for (bool retrying : {false, true}) {
    Access::SetResend(device, retrying);
    const auto start = Clock::now();
    EXPECT_FALSE(device.set_reg<unsigned int>(0x10000044, 1, -5)) << retrying;
    EXPECT_LT(MsSince(start), 1000) << retrying;
  }
  // Each path still sends its request once, so two requests arrive in total.
  EXPECT_TRUE(peer.WaitReceived(2, kWait));
  EXPECT_EQ(peer.ReceivedCount(), 2u);
}

// SetResend is not called here, so the read goes through the single path. The reply comes 700 ms
// late, past the caller's 400 ms, yet the read still succeeds.
TEST_F(GvcpTest, SinglePathReadWaits2000MsWhateverTheCallerAsks) {
  peer.registers[0x10000044] = 9;
  peer.SetHandler([](const std::string& r, size_t) {
    return std::vector<GvcpFakePeer::Reply>{{AckFor(r, 0, Be32(9)), 700}};
  });
  unsigned int value = 0;
  EXPECT_TRUE(device.get_reg<unsigned int>(0x10000044, value, 400));
  EXPECT_EQ(value, 9u);
}

TEST_F(GvcpTest, SinglePathWriteWaitsTheCallersTimeoutThenDrainsTheLateAck) {
  testutil::LogCapture log;
  peer.SetHandler([](const std::string& r, size_t index) {
    // Only the first request is answered late, at 600 ms; later requests are answered at once.
    return std::vector<GvcpFakePeer::Reply>{{AckFor(r, 0), index == 0 ? 600 : 0}};
  });
  const auto start = Clock::now();
  EXPECT_FALSE(device.set_reg<unsigned int>(0x10000044, 1, 300));
  EXPECT_LT(MsSince(start), 550);
  EXPECT_TRUE(Access::NeedClean(device));
  EXPECT_TRUE(log.Has('D', "set_reg " + peer.ip() + " request WRITEREG_CMD timeout, reg_addr: QZ_BOOL_ENABLE_RESEND("));
  // Waits until the late acknowledge has been sent, so that it sits in the socket before the
  // second write drains it.
  ASSERT_TRUE(peer.WaitSent(1, kWait));

  // The late acknowledge of the first write is drained unread; the second write gets its own.
  EXPECT_TRUE(device.set_reg<unsigned int>(0x10000044, 2, 300));
  EXPECT_FALSE(Access::NeedClean(device));
  EXPECT_EQ(log.Count('I', "clean buffer recv num:8"), 1) << log.Since();
}

TEST_F(GvcpTest, NoDrainAfterAGoodExchange) {
  testutil::LogCapture log;
  // Each acknowledge is followed by a stray copy; after a good exchange nothing drains it, so the
  // next exchange reads the stray datagram and fails its id check.
  peer.SetHandler([](const std::string& r, size_t) {
    // Every request gets two identical acknowledges back to back.
    return std::vector<GvcpFakePeer::Reply>{{AckFor(r, 0), 0}, {AckFor(r, 0), 0}};
  });
  ASSERT_TRUE(device.set_reg<unsigned int>(0x10000044, 1, 300));
  // Waits until the stray copy has been sent, so that the next write is sure to read it first.
  ASSERT_TRUE(peer.WaitSent(2, kWait));
  // The stray copy carries the previous request's id, so the id check rejects it and the write
  // fails.
  EXPECT_FALSE(device.set_reg<unsigned int>(0x10000044, 2, 300));
  EXPECT_EQ(log.Count('I', "clean buffer recv num:"), 0);
  EXPECT_TRUE(log.Has('D', "set_reg recv WRITEREG_ACK failed, reg_addr: QZ_BOOL_ENABLE_RESEND("));
  EXPECT_TRUE(log.Has('D', " header->ackId:"));
}

// --- acknowledge checks --------------------------------------------------------------------------

TEST_F(GvcpTest, Status8001IsSuccessOnBothPaths) {
  // 0x8001 in the status field is accepted as success, and the value 3 is still decoded.
  peer.AnswerAll([](const std::string& r) { return AckFor(r, 0x8001, Be32(3)); });
  for (bool retrying : {false, true}) {
    Access::SetResend(device, retrying);
    unsigned int value = 0;
    EXPECT_TRUE(device.get_reg<unsigned int>(0x10000044, value, 2000)) << retrying;
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(device.set_reg<int>(0x10000044, 3, 2000)) << retrying;
  }
}

TEST_F(GvcpTest, StatusErrorEndsTheRetryingReadAfterOneDatagram) {
  testutil::LogCapture log;
  Access::SetResend(device, true);
  // An error status ends the exchange: the retrying read sends a single request and leaves the
  // value at 11.
  peer.AnswerAll([](const std::string& r) { return AckFor(r, 0x8006, Be32(3)); });
  unsigned int value = 11;
  EXPECT_FALSE(device.get_reg<unsigned int>(0x10000044, value, 2000));
  EXPECT_EQ(value, 11u);
  EXPECT_EQ(peer.ReceivedCount(), 1u);
  EXPECT_EQ(log.Count('D', "send_get_req_once recv READREG_ACK rsp header status error, status:0x00008006"), 1);
  // 32774 is 0x8006 printed in decimal.
  EXPECT_EQ(log.Count('D', " rsp_code:32774 recv rsp status not match.."), 1);
  EXPECT_TRUE(log.Has('D', "get_reg reg_addr: QZ_BOOL_ENABLE_RESEND("));

  // The same for a write: the primitive's line with the status, then the caller's.
  log.Mark();
  EXPECT_FALSE(device.set_reg<unsigned int>(0x10000044, 1, 2000));
  // The count includes the earlier read, so the write adds one request.
  EXPECT_EQ(peer.ReceivedCount(), 2u);
  EXPECT_EQ(log.Count('D', "send_set_req_once recv WRITEREG_ACK failed, header->status:0x00008006"), 1);
  EXPECT_EQ(log.Count('D', " recv rsp status not match.."), 1);
}

TEST_F(GvcpTest, WrongIdOrCodeIsRetriedWithTheSameRequest) {
  Access::SetResend(device, true);
  const struct {
    const char* name;
    bool wrong_id;
  } cases[] = {{"ack id", true}, {"ack code", false}};
  for (const auto& c : cases) {
    peer.ClearReceived();
    const bool wrong_id = c.wrong_id;
    // Requests at even indexes get the bad acknowledge and those at odd indexes the good one. The
    // first try therefore fails, and the second, identical try succeeds with 42.
    peer.SetHandler([wrong_id](const std::string& r, size_t index) {
      const uint16_t id = RequestIdOf(r);
      // The good read acknowledge uses code 0x0081, so 0x0083 counts as a wrong code here.
      const std::string bad = wrong_id ? Ack(0, 0x0081, static_cast<uint16_t>(id + 1), Be32(1))
                                       : Ack(0, 0x0083, id, Be32(1));
      const std::string good = Ack(0, 0x0081, id, Be32(42));
      return std::vector<GvcpFakePeer::Reply>{{(index % 2 == 0) ? bad : good, 0}};
    });
    unsigned int value = 0;
    EXPECT_TRUE(device.get_reg<unsigned int>(0x10000044, value, 2000)) << c.name;
    EXPECT_EQ(value, 42u) << c.name;
    const std::vector<std::string> got = peer.Received();
    ASSERT_EQ(got.size(), 2u) << c.name;
    EXPECT_EQ(got[0], got[1]) << c.name;
  }
}

TEST_F(GvcpTest, SinglePathChecksEachFieldOnce) {
  testutil::LogCapture log;
  const struct {
    const char* name;
    bool short_reply;
    uint16_t status;
    uint16_t code;
    int id_delta;
    const char* line;
  } cases[] = {
      {"short", true, 0, 0x0081, 0, " recvlen:7"},
      {"code", false, 0, 0x0083, 0, " header->acknowledge:131"},
      {"id", false, 0, 0x0081, 1, " ackId:"},
      {"status", false, 0x8006, 0x0081, 0, " header->status:0x00008006"},
  };
  // Each case breaks one field: 7 bytes is shorter than the 8-byte header, 131 is 0x0083, and the
  // id and status are wrong in turn. In every case the single path sends one request and fails.
  for (const auto& c : cases) {
    log.Mark();
    peer.ClearReceived();
    peer.AnswerAll([&c](const std::string& r) {
      const std::string a = Ack(c.status, c.code, static_cast<uint16_t>(RequestIdOf(r) + c.id_delta), Be32(1));
      return c.short_reply ? a.substr(0, 7) : a;
    });
    unsigned int value = 17;
    EXPECT_FALSE(device.get_reg<unsigned int>(0x10000044, value, 2000)) << c.name;
    EXPECT_EQ(value, 17u);
    EXPECT_EQ(peer.ReceivedCount(), 1u) << c.name;
    EXPECT_TRUE(log.Has('D', std::string("get_reg recv READREG_ACK failed, reg_addr: QZ_BOOL_ENABLE_RESEND(")))
        << c.name;
    EXPECT_TRUE(log.Has('D', c.line)) << c.name;
  }
}

TEST_F(GvcpTest, ReadLengthsZeroSixAndShortPayload) {
  const struct {
    const char* name;
    uint16_t length;
    size_t payload_bytes;
    bool ok;
  } cases[] = {{"zero", 0, 0, true}, {"six", 6, 6, false}, {"announces more than sent", 8, 4, false}};
  for (bool retrying : {false, true}) {
    Access::SetResend(device, retrying);
    for (const auto& c : cases) {
      peer.AnswerAll([&c](const std::string& r) {
        // The length field is overwritten after AckFor builds the acknowledge, so it can disagree
        // with the bytes actually sent.
        std::string a = AckFor(r, 0, std::string(c.payload_bytes, '\x01'));
        SetBe16(a, 4, c.length);
        return a;
      });
      unsigned int value = 23;
      EXPECT_EQ(device.get_reg<unsigned int>(0x10000044, value, 400), c.ok) << c.name << " " << retrying;
      // Even the accepted zero-length case leaves the value at 23, since there is no payload to
      // decode.
      EXPECT_EQ(value, 23u) << c.name;
    }
  }
}

// --- value decoding ------------------------------------------------------------------------------

struct DecodeCase {
  int device_type;
  unsigned int address;
  uint32_t word;
  float as_float;
  uint32_t as_unsigned;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// The cases show type 4002 treating the listed registers as signed fixed point over 128. For
// example, 0xFFFFF380 is -3200, and -3200 / 128 gives -25.0. The unsigned read keeps the integer
// part cut toward zero: 1.5625 gives 1 and 0.5 gives 0. Other registers, and other device types,
// hand the word through as its raw bits.
TEST_P(DecodeTest, FixedPointRegistersOfType4002) {
  const DecodeCase& c = GetParam();
  GvcpFakePeer peer;
  SQAPI::DeviceGige device(c.device_type, 0);
  // Each case needs its own device type, so it connects its own device to its own peer instead of
  // using the fixture's.
  ASSERT_TRUE(Access::Connect(device, peer.ip(), GvcpFakePeer::kPort));
  peer.registers[c.address] = c.word;
  float f = 0;
  unsigned int u = 0;
  ASSERT_TRUE(device.get_reg<float>(c.address, f, 2000));
  ASSERT_TRUE(device.get_reg<unsigned int>(c.address, u, 2000));
  // Bit patterns are compared, so that a reinterpreted word that is not a number compares too.
  uint32_t f_bits = 0;
  uint32_t expected_bits = 0;
  std::memcpy(&f_bits, &f, sizeof f);
  std::memcpy(&expected_bits, &c.as_float, sizeof f);
  EXPECT_EQ(f_bits, expected_bits) << f << " vs " << c.as_float;
  EXPECT_EQ(u, c.as_unsigned);
}

// Reinterprets a word as a float, giving the expected value where no conversion applies.
float Bits(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Gvcp, DecodeTest,
    ::testing::Values(DecodeCase{4002, 0x10002038, 0xFFFFF380, -25.0f, 0xFFFFFFE7},
                      DecodeCase{4002, 0x10002038, 200, 1.5625f, 1},
                      DecodeCase{4002, 0x10002034, 256, 2.0f, 2},
                      DecodeCase{4002, 0x10007030, 0xFFFFFF00, -2.0f, 0xFFFFFFFE},  // feature 2103
                      DecodeCase{4002, 0x10007034, 640, 5.0f, 5},                   // feature 2104
                      DecodeCase{4002, 0x10002230, 64, 0.5f, 0},                    // feature 2105
                      DecodeCase{4002, 0x10000044, 200, Bits(200), 200},
                      DecodeCase{2002, 0x10002038, 0xFFFFF380, Bits(0xFFFFF380), 0xFFFFF380},
                      DecodeCase{0, 0x10002038, 0x3FC00000, 1.5f, 0x3FC00000}));

// --- repeat-limited lines ------------------------------------------------------------------------

TEST_F(GvcpTest, RepeatLimitedFailureLines) {
  testutil::LogCapture log;
  const std::string text = "set_reg recv WRITEREG_ACK failed, reg_addr: QZ_BOOL_ENABLE_RESEND(";
  // 0x0081 (129) is the read acknowledge code, so a write rejects it.
  const auto wrong_code = [](const std::string& r) { return Ack(0, 0x0081, RequestIdOf(r), ""); };
  const auto good = [](const std::string& r) { return AckFor(r, 0); };

  // A pass first, so that no failure of an earlier test in this process is still counted.
  peer.AnswerAll(good);
  ASSERT_TRUE(device.set_reg<unsigned int>(0x10000044, 1, 300));
  log.Mark();

  peer.AnswerAll(wrong_code);
  EXPECT_FALSE(device.set_reg<unsigned int>(0x10000044, 1, 300));
  EXPECT_FALSE(device.set_reg<unsigned int>(0x10000044, 1, 300));
  // The first failure of a run writes both a debug and an error line; the second failure adds only
  // a debug line.
  EXPECT_EQ(log.Count('D', text), 2);
  EXPECT_EQ(log.Count('E', text), 1);
  peer.AnswerAll(good);
  EXPECT_TRUE(device.set_reg<unsigned int>(0x10000044, 1, 300));
  EXPECT_EQ(log.Count('E', text), 2);
  // The line at the pass is built from the values of the passing exchange.
  EXPECT_EQ(log.Count('E', ", header->acknowledge:131 2"), 1) << log.Since();
  EXPECT_EQ(log.Count('D', text), 2);

  // One failure, then a pass: nothing at the pass.
  log.Mark();
  peer.AnswerAll(wrong_code);
  EXPECT_FALSE(device.set_reg<unsigned int>(0x10000044, 1, 300));
  peer.AnswerAll(good);
  EXPECT_TRUE(device.set_reg<unsigned int>(0x10000044, 1, 300));
  // A run of one failure writes no extra line at the pass.
  EXPECT_EQ(log.Count('E', text), 1);
  EXPECT_EQ(log.Count('D', text), 1);
}

// Lines written through the repeat limit name the channel's own file and line, not the helper's.
TEST_F(GvcpTest, RepeatLimitedLinesNameTheChannelsFileAndLine) {
  testutil::LogCapture log;
  const auto place_of = [&](char level, const std::string& text) {
    for (const std::string& l : testutil::Lines(log.Since())) {
      // The second character of a log line is its level letter.
      if (l.size() > 1 && l[1] == level && l.find(text) != std::string::npos) return l;
    }
    return std::string();
  };
  // Matches a bracketed D or E prefix followed by the channel file's name and a line number.
  const std::regex channel_place(R"(^\[[DE][^\]]+\] device_gige_gvcp\.cpp \d+ .*)");

  Access::SetResend(device, true);
  unsigned int value = 0;
  peer.Serve();  // a pass first, so that no failure of an earlier test is still counted
  ASSERT_TRUE(device.get_reg<unsigned int>(0x10000044, value, 400));
  log.Mark();
  peer.DropAll();
  EXPECT_FALSE(device.get_reg<unsigned int>(0x10000044, value, 400));
  for (char level : {'D', 'E'}) {
    const std::string line = place_of(level, " recv rsp msg timeout..");
    EXPECT_TRUE(std::regex_match(line, channel_place)) << line << "\n" << log.Since();
  }

  log.Mark();
  Access::SetResend(device, false);
  peer.AnswerAll([](const std::string& r) { return Ack(0, 0x0083, RequestIdOf(r), Be32(1)); });
  EXPECT_FALSE(device.get_reg<unsigned int>(0x10000044, value, 400));
  const std::string line = place_of('D', "get_reg recv READREG_ACK failed, reg_addr:");
  EXPECT_TRUE(std::regex_match(line, channel_place)) << line << "\n" << log.Since();
  // The repeat-limit helper's own file must never appear as the place of a line.
  EXPECT_EQ(log.Since().find("repeat_log.cpp"), std::string::npos) << log.Since();
  peer.Serve();
  EXPECT_TRUE(device.get_reg<unsigned int>(0x10000044, value, 400));
}

TEST_F(GvcpTest, EachTemplateInstanceCountsOnItsOwn) {
  testutil::LogCapture log;
  peer.Serve();
  ASSERT_TRUE(device.set_reg<int>(0x10000044, 1, 300));
  ASSERT_TRUE(device.set_reg<float>(0x10000044, 1, 300));
  log.Mark();
  // 0x0081 is a wrong code for a write acknowledge, so both writes fail.
  peer.AnswerAll([](const std::string& r) { return Ack(0, 0x0081, RequestIdOf(r), ""); });
  EXPECT_FALSE(device.set_reg<int>(0x10000044, 1, 300));
  EXPECT_FALSE(device.set_reg<float>(0x10000044, 1, 300));
  // The int and float writes keep separate failure counts, so each writes its own first-failure
  // error line.
  EXPECT_EQ(log.Count('E', ", header->acknowledge:129"), 2);
  peer.Serve();
  EXPECT_TRUE(device.set_reg<int>(0x10000044, 1, 300));
  EXPECT_TRUE(device.set_reg<float>(0x10000044, 1, 300));
}

// --- serialised exchanges ------------------------------------------------------------------------

TEST_F(GvcpTest, ExchangesOfSeveralThreadsDoNotCross) {
  for (bool retrying : {false, true}) {
    Access::SetResend(device, retrying);
    peer.SetHandler([](const std::string& r, size_t) {
      // The peer answers each read with the low byte of the requested address after 2 ms. The
      // address a thread asks for must therefore come back as its value.
      return std::vector<GvcpFakePeer::Reply>{{AckFor(r, 0, Be32(Be32At(r, 8) & 0xFF)), 2}};
    });
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (unsigned t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 10; ++i) {
          unsigned int value = 0;
          // Thread t reads address 0x10000000 + 4t and expects 4t, whose low byte is 0, 4, 8 or
          // 12. A reply handed to the wrong thread gives a wrong value and counts as a failure.
          if (!device.get_reg<unsigned int>(0x10000000 + t * 4, value, 2000) || value != t * 4) ++failures;
        }
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures, 0) << retrying;
  }
}

}  // namespace
