// The PTP messages byte for byte, the DELAY_REQ parser and the master's construction rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ptp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies count bytes from offset from into a vector so gtest can compare and print a whole field
// at once; the caller keeps from + count inside the buffer.
Bytes Slice(const uint8_t* buf, size_t from, size_t count) { return Bytes(buf + from, buf + from + count); }

// Reads a big-endian 16-bit field, the byte order every multi-byte PTP field uses here.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A local address that no adapter of the test host carries, so the clock identity is the fallback one.
constexpr const char* kNoSuchAddress = "198.51.100.23";

TEST(PtpTimestamp, FromTicks) {
  // At 100 ns per tick, 17000000001234567 ticks split into 1700000000 whole seconds and 1234567
  // ticks left over, which are 123456700 ns.
  const PtpTimestamp t = PtpTimestampFromTicks(17000000001234567LL);
  EXPECT_EQ(t.seconds, 1700000000);
  EXPECT_EQ(t.na_seconds, 123456700);
  // As written on the wire: 00 00 65 53 F1 00, then 07 5B CC BC (checked in the FOLLOW_UP below).
}

TEST(PtpClockIdentity, FromMac) {
  // The identity is the six MAC bytes in hex with FFFE inserted after the third byte; text that is
  // not six hex pairs gives an empty identity.
  EXPECT_EQ(PtpClockIdentityFromMac("00:1a:2b:3c:4d:5e"), "001a2bFFFE3c4d5e");
  EXPECT_EQ(PtpClockIdentityFromMac("00:00:00:00:00:00"), "000000FFFE000000");
  EXPECT_EQ(PtpClockIdentityFromMac(""), "");
  EXPECT_EQ(PtpClockIdentityFromMac("00:1a:2b"), "");
  EXPECT_EQ(PtpClockIdentityFromMac("zz:1a:2b:3c:4d:5e"), "");
}

struct HeaderCase {
  const char* name;
  size_t length;
  uint8_t type;
  uint16_t flags;
  uint8_t control;
};

TEST(PtpMessages, CommonHeaderOfEveryMessage) {
  Ptp ptp(kNoSuchAddress, 5);
  // Each row gives the message type, the total length expected in bytes 2..3, the flags field and
  // the control byte for that builder.
  const HeaderCase cases[] = {{"SYNC", 44, 0, 0x0200, 0},
                              {"FOLLOW_UP", 44, 8, 0x0000, 2},
                              {"DELAY_RESP", 54, 9, 0x0200, 3},
                              {"ANNOUNCE", 64, 11, 0x0008, 5}};
  const PtpTimestamp t{1700000000, 123456700};
  for (const HeaderCase& c : cases) {
    uint8_t buf[64];
    // Filling with 0xEE first lets the last check see whether the builder wrote any byte past the
    // message length.
    std::memset(buf, 0xEE, sizeof buf);
    const uint16_t seq = 0xBEEF;
    if (c.type == 0) ptp.pack_sync(buf, 23, seq);
    if (c.type == 8) ptp.pack_follow_up(buf, 23, seq, t);
    if (c.type == 9) ptp.pack_delay_resp(buf, 23, seq, 7, 0x0102030405060708ull, t);
    if (c.type == 11) ptp.pack_announce(buf, 23, seq);
    // Bytes 0..33 are the common header: type, version 2, length, domain 10, a zero byte, flags,
    // zeroed correction and reserved bytes, clock identity, port number, sequence id, control byte
    // and the interval byte, which is 5 here from the constructor.
    EXPECT_EQ(buf[0], c.type) << c.name;
    EXPECT_EQ(buf[1], 2) << c.name;
    EXPECT_EQ(Be16(buf + 2), c.length) << c.name;
    EXPECT_EQ(buf[4], 10) << c.name;
    EXPECT_EQ(buf[5], 0) << c.name;
    EXPECT_EQ(Be16(buf + 6), c.flags) << c.name;
    EXPECT_EQ(Slice(buf, 8, 12), Bytes(12, 0)) << c.name;  // correction and reserved
    // The fallback identity is zero apart from FF FE in bytes 23..24.
    EXPECT_EQ(Slice(buf, 20, 8), (Bytes{0, 0, 0, 0xFF, 0xFE, 0, 0, 0})) << c.name;
    EXPECT_EQ(Be16(buf + 28), 23) << c.name;
    EXPECT_EQ(Be16(buf + 30), seq) << c.name;
    EXPECT_EQ(buf[32], c.control) << c.name;
    EXPECT_EQ(buf[33], 5) << c.name;
    // The builder writes exactly the message's bytes.
    if (c.length < sizeof buf) {
      // ANNOUNCE fills the whole 64-byte buffer, so only the shorter messages are checked for a
      // written byte past their end.
      EXPECT_EQ(buf[c.length], 0xEE) << c.name;
    }
  }
}

TEST(PtpMessages, Bodies) {
  Ptp ptp("10.0.0.100", 5);
  // Same tick count as the first test, so the ten wire bytes are its 48-bit seconds followed by
  // its 32-bit nanoseconds, both big-endian.
  const PtpTimestamp t = PtpTimestampFromTicks(17000000001234567LL);
  const Bytes wire_time{0x00, 0x00, 0x65, 0x53, 0xF1, 0x00, 0x07, 0x5B, 0xCC, 0xBC};
  uint8_t follow[44];
  ptp.pack_follow_up(follow, ptp.port_number(), 3, t);
  EXPECT_EQ(Slice(follow, 34, 10), wire_time);
  // Port number 100 (0x64) comes from the last octet of 10.0.0.100.
  EXPECT_EQ(Slice(follow, 28, 2), (Bytes{0x00, 0x64}));

  uint8_t resp[54];
  ptp.pack_delay_resp(resp, ptp.port_number(), 0x1234, 0xABCD, 0x1122334455667788ull, t);
  EXPECT_EQ(Slice(resp, 34, 10), wire_time);
  // DELAY_RESP bytes 44..53 hold the requester's 8-byte identity and then its 16-bit port, copied
  // from the arguments in that order.
  EXPECT_EQ(Slice(resp, 44, 10), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xAB, 0xCD}));
  EXPECT_EQ(Be16(resp + 30), 0x1234);

  uint8_t announce[64];
  ptp.pack_announce(announce, ptp.port_number(), 1);
  EXPECT_EQ(Slice(announce, 44, 4), (Bytes{0, 0, 0, 96}));  // utc offset, reserved, priority1
  EXPECT_EQ(Slice(announce, 48, 4), (Bytes{0, 0, 0, 0x64}));
  EXPECT_EQ(announce[52], 91);
  EXPECT_EQ(Slice(announce, 53, 8), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x64}));
  EXPECT_EQ(Slice(announce, 61, 3), (Bytes{0, 0, 0}));
  // SYNC and ANNOUNCE carry the host clock of the moment they are built.
  uint8_t sync[44];
  ptp.pack_sync(sync, ptp.port_number(), 2);
  for (const uint8_t* m : {static_cast<const uint8_t*>(sync), static_cast<const uint8_t*>(announce)}) {
    int64_t seconds = 0;
    // Rebuilds the 48-bit seconds from bytes 34..39 and allows 2 s of slack against the host
    // clock, then checks that the nanoseconds in 40..43 stay below one second.
    for (int i = 0; i < 6; ++i) seconds = (seconds << 8) | m[34 + i];
    EXPECT_LE(std::abs(seconds - PtpNow().seconds), 2);
    EXPECT_LT(Be16(m + 40) << 16 | Be16(m + 42), 1000000000);
  }
}

TEST(PtpMaster, HostIdAndIntervalFromConstruction) {
  // Each case pairs an address text with the port number and interval byte the constructor must
  // derive; an interval of zero or below becomes 2, and a last octet over 65535 keeps only its low
  // 16 bits.
  const struct {
    const char* ip;
    int interval;
    uint16_t port_number;
    uint8_t interval_byte;
  } cases[] = {{"192.168.1.23", 5, 23, 5}, {"noaddress", 5, 28, 5}, {"10.0.0.5x", 5, 5, 5},
               {"10.0.0.7", 0, 7, 2},     {"10.0.0.7", -3, 7, 2},   {"10.0.0.70000", 3, 70000 & 0xFFFF, 3}};
  for (const auto& c : cases) {
    // The constructor takes the interval as a char.
    Ptp ptp(c.ip, static_cast<char>(c.interval));
    uint8_t buf[64];
    ptp.pack_announce(buf, ptp.port_number(), 0);
    EXPECT_EQ(Be16(buf + 28), c.port_number) << c.ip;
    EXPECT_EQ(buf[33], c.interval_byte) << c.ip;
  }
  uint8_t buf[64];
  Ptp ptp("192.168.1.23", 5);
  ptp.pack_announce(buf, ptp.port_number(), 0);
  EXPECT_EQ(Slice(buf, 53, 8), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x17}));
}

// Builds a request of the given length: type byte, version 2, a length field that always says 44,
// the domain, and bytes 20..31 (port identity and sequence id) set to their own index; a length
// under 5 keeps only that many header bytes.
Bytes DelayReq(uint8_t byte0, uint8_t domain, size_t length = 44) {
  Bytes m(length, 0);
  const uint8_t head[] = {byte0, 0x02, 0x00, 44, domain};
  std::memcpy(m.data(), head, std::min(length, sizeof head));
  for (size_t i = 20; i < 32 && i < length; ++i) m[i] = static_cast<uint8_t>(i);
  return m;
}

TEST(PtpMaster, ParsesOnlyDelayRequestsOfItsDomain) {
  Ptp ptp(kNoSuchAddress, 5);
  // Only the low nibble of byte 0 selects the type, so 0x11 still counts as a request; 24 bytes
  // are enough but 4 are not, and domain 11 is not the master's domain 10.
  const struct {
    const char* name;
    Bytes message;
    bool queued;
  } cases[] = {
      {"delay request", DelayReq(0x01, 10), true},
      {"transport specific 1", DelayReq(0x11, 10), true},
      {"24 bytes", DelayReq(0x01, 10, 24), true},
      {"other domain", DelayReq(0x01, 11), false},
      {"sync", DelayReq(0x00, 10), false},
      {"delay response", DelayReq(0x09, 10), false},
      {"4 bytes", DelayReq(0x01, 10, 4), false},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    ptp.parse_event_buffer(reinterpret_cast<const char*>(c.message.data()), static_cast<int>(c.message.size()), "");
    expected += c.queued ? 1 : 0;
    EXPECT_EQ(ptp.pending_delay_reqs(), expected) << c.name;
  }
  // A null buffer must be ignored without adding to the queue.
  ptp.parse_event_buffer(nullptr, 44, "");
  // The general port is never taken into account.
  const Bytes req = DelayReq(0x01, 10);
  // A DELAY_REQ arriving on the general port leaves the count unchanged.
  ptp.parse_general_buffer(reinterpret_cast<const char*>(req.data()), 44, "");
  EXPECT_EQ(ptp.pending_delay_reqs(), expected);
}

TEST(PtpMaster, DelayRequestQueueIsBounded) {
  Ptp ptp(kNoSuchAddress, 5);
  const Bytes req = DelayReq(0x01, 10);
  // With nothing draining the queue, 1000 valid requests stop growing it at the per-cycle limit.
  for (int i = 0; i < 1000; ++i) ptp.parse_event_buffer(reinterpret_cast<const char*>(req.data()), 44, "");
  EXPECT_EQ(ptp.pending_delay_reqs(), Ptp::kMaxDelayReqsPerCycle);
}

TEST(PtpMaster, StopBeforeStartAndTwice) {
  Ptp ptp(kNoSuchAddress, 5);
  // stop must tolerate a master that never started and a second call.
  ptp.stop();
  ptp.stop();
  SUCCEED();
}

}  // namespace
