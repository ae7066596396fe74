// Device memory, register lists, the register operation, sensor registers and the custom memory
// areas of SQAPI::DeviceGige against a scripted camera on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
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
using testutil::SetBe16;

// Base device addresses of the two custom memory areas: area 1 writes land at kUserData plus the
// start offset, and area 0 reads come from kSdkData plus the offset, as the area tests below
// check.
constexpr uint32_t kUserData = 0x1005C000;
constexpr uint32_t kSdkData = 0x1000B178;

// A READMEM acknowledge of request with n data bytes (value b) and the given address.
std::string MemAck(const std::string& request, size_t n, uint32_t address, char b = 'x') {
  // Status 0; the payload is the big-endian address the device compares with its request, then n
  // copies of b, so the whole acknowledge is 8 header bytes + 4 + n.
  return AckFor(request, 0, Be32(address) + std::string(n, b));
}

using MemoryTest = testutil::GigeDeviceTest;

// --- get_mem -------------------------------------------------------------------------------------

TEST_F(MemoryTest, ReadRequestLayoutAndData) {
  // Bytes 0x88..0xA7 become 'A'..'Z' then 'A'..'F', so the first six read back as "ABCDEF".
  for (uint32_t i = 0; i < 32; ++i) peer.memory[0x88 + i] = static_cast<uint8_t>('A' + i % 26);
  char out[32] = {};
  unsigned short received = 0;
  ASSERT_TRUE(device.get_mem(0x88, 32, out, received, false));
  EXPECT_EQ(received, 32);
  EXPECT_EQ(std::string(out, 6), "ABCDEF");
  const std::string r = peer.Received().at(0);
  ASSERT_EQ(r.size(), 16u);
  // GVCP header: key 0x42, flag 0x01 (acknowledge wanted), command 0x0084 and payload length 8;
  // bytes 6-7 hold the request id and are not checked.
  EXPECT_EQ(r.substr(0, 6), std::string({0x42, 0x01, 0x00, static_cast<char>(0x84), 0x00, 0x08}));
  EXPECT_EQ(Be32At(r, 8), 0x88u);
  // The payload is the address, a reserved zero half-word, then the byte count; 8 + 8 gives the
  // 16-byte request.
  EXPECT_EQ(Be16At(r, 12), 0);
  EXPECT_EQ(Be16At(r, 14), 32);
}

// A 2000-byte block fits only a receive of count + 12 bytes: the capability text always gets one,
// another block only when the caller asks.
TEST_F(MemoryTest, ExactReceiveSizeForTheLargeTextBlocks) {
  // The retrying path is the one whose receive size depends on the address.
  Access::SetResend(device, true);
  peer.AnswerAll([](const std::string& r) { return MemAck(r, 2000, Be32At(r, 8)); });
  std::vector<char> out(2000);
  unsigned short received = 0;
  // Each acknowledge is 8 + 4 + 2000 = 2012 bytes. The first two addresses pass with exact false.
  // 0x10008000 passes only when the caller sets exact, so the default receive is too small for it.
  const struct {
    uint32_t address;
    bool exact;
    bool ok;
  } cases[] = {{0x10008D28, false, true}, {0x1002B1B8, false, true}, {0x10008000, false, false},
               {0x10008000, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(device.get_mem(c.address, 2000, out.data(), received, c.exact), c.ok) << std::hex << c.address;
  }
}

TEST_F(MemoryTest, FewerBytesAreFineMoreOrAnotherAddressFail) {
  // Every case runs on the plain path and on the retrying path, which check the acknowledge the
  // same way.
  for (bool retrying : {false, true}) {
    Access::SetResend(device, retrying);
    // With 16 bytes asked for at 0x88: 10 or 16 bytes come back as success, 17 bytes fail, and an
    // echoed address 4 too high fails.
    const struct {
      const char* name;
      size_t sent;
      int address_delta;
      bool ok;
    } cases[] = {{"fewer", 10, 0, true}, {"exact", 16, 0, true}, {"more", 17, 0, false}, {"address", 16, 4, false}};
    for (const auto& c : cases) {
      peer.AnswerAll([&c](const std::string& r) { return MemAck(r, c.sent, Be32At(r, 8) + c.address_delta); });
      char out[16] = {};
      // Starts at 99 so a passing read must overwrite it with the count that actually arrived.
      unsigned short received = 99;
      EXPECT_EQ(device.get_mem(0x88, 16, out, received, false), c.ok) << c.name << retrying;
      if (c.ok) {
        EXPECT_EQ(received, c.sent) << c.name;
      }
    }
    // An acknowledge announcing more data than it carries.
    peer.AnswerAll([](const std::string& r) {
      std::string a = MemAck(r, 4, Be32At(r, 8));
      // The length field at offset 4 is set to 20 (address + 16 data bytes) while only 4 data
      // bytes follow.
      SetBe16(a, 4, 4 + 16);
      return a;
    });
    char out[16] = {};
    unsigned short received = 0;
    EXPECT_FALSE(device.get_mem(0x88, 16, out, received, false)) << retrying;
  }
}

// The failure line reports the bytes that came, not the length the acknowledge announced, and names
// the memory code's own file.
TEST_F(MemoryTest, ShortAcknowledgeReportsTheBytesReceived) {
  testutil::LogCapture log;
  // A pass on each path first, so that no failure of an earlier test is still counted; and after.
  const auto pass_both = [&] {
    peer.Serve();
    for (bool retrying : {false, true}) {
      Access::SetResend(device, retrying);
      char out[4] = {};
      unsigned short received = 0;
      EXPECT_TRUE(device.get_mem(0x88, 4, out, received, false));
    }
  };
  pass_both();
  peer.AnswerAll([](const std::string& r) {
    std::string ack = MemAck(r, 3, Be32At(r, 8));
    SetBe16(ack, 4, 4 + 32);  // announces 32 data bytes, carries 3
    return ack;
  });
  for (bool retrying : {false, true}) {
    Access::SetResend(device, retrying);
    log.Mark();
    char out[32] = {};
    unsigned short received = 0;
    EXPECT_FALSE(device.get_mem(0x88, 32, out, received, false)) << retrying;
    // need_datalen is the 32 the caller asked for; recv_datalen is the 3 bytes present, not the 32
    // the length field claims.
    EXPECT_TRUE(log.Has('E', " need_datalen:32 recv_datalen:3")) << log.Since();
    EXPECT_FALSE(log.Has('E', "recv_datalen:32")) << log.Since();
    // The debug line's source tag carries the file name of the memory code.
    EXPECT_TRUE(log.Has('D', "] device_gige_memory.cpp ")) << log.Since();
  }
  pass_both();
}

TEST_F(MemoryTest, ReadRefusesNoCountOrNoBuffer) {
  testutil::LogCapture log;
  char out[4];
  unsigned short received = 0;
  // A zero count and a null buffer are both refused before anything is sent, each with its own
  // error line.
  EXPECT_FALSE(device.get_mem(0x88, 0, out, received, false));
  EXPECT_FALSE(device.get_mem(0x88, 4, nullptr, received, false));
  EXPECT_EQ(peer.ReceivedCount(), 0u);
  EXPECT_EQ(log.Count('E', "get_mem failed, input param illegal"), 2);
}

TEST_F(MemoryTest, RetryingPathKeepsTheLastStatus) {
  Access::SetResend(device, true);
  // Every request gets status 0x8006 with a 4-byte payload.
  peer.AnswerAll([](const std::string& r) { return AckFor(r, 0x8006, Be32(0)); });
  char out[4];
  unsigned short received = 0;
  EXPECT_FALSE(device.get_mem(0x88, 4, out, received, false));
  // A status error ends the retrying path after one request; it does not resend.
  EXPECT_EQ(peer.ReceivedCount(), 1u);
  // The device keeps the failing status until the next successful read resets it to 0.
  EXPECT_EQ(Access::LastErrorCode(device), 0x8006);
  peer.Serve();
  EXPECT_TRUE(device.get_mem(0x88, 4, out, received, false));
  EXPECT_EQ(Access::LastErrorCode(device), 0);
}

// --- set_mem -------------------------------------------------------------------------------------

TEST_F(MemoryTest, WriteOf3072BytesIsOneDatagramLargerOrEmptyIsRefused) {
  testutil::LogCapture log;
  // One spare byte so the 3073-byte call points at real memory.
  std::vector<char> data(3073, 'd');
  ASSERT_TRUE(device.set_mem(0x1005C000, data.data(), 3072));
  const std::vector<std::string> got = peer.Received();
  ASSERT_EQ(got.size(), 1u);
  // 3084 = 8 header + 4 address + 3072 data: the largest write fits in one datagram.
  ASSERT_EQ(got[0].size(), 3084u);
  // 0x0086 is the WRITEMEM command; the length 3076 is address plus data.
  EXPECT_EQ(Be16At(got[0], 2), 0x0086);
  EXPECT_EQ(Be16At(got[0], 4), 3076);
  EXPECT_EQ(Be32At(got[0], 8), 0x1005C000u);
  EXPECT_EQ(got[0].substr(12), std::string(3072, 'd'));

  // One byte too many, a zero length and a null buffer are all refused without sending, so the
  // count stays at one datagram.
  EXPECT_FALSE(device.set_mem(0x1005C000, data.data(), 3073));
  EXPECT_FALSE(device.set_mem(0x1005C000, data.data(), 0));
  EXPECT_FALSE(device.set_mem(0x1005C000, nullptr, 4));
  EXPECT_EQ(peer.ReceivedCount(), 1u);
  EXPECT_EQ(log.Count('E', "set_mem failed, input param illegal"), 3);
}

// The acknowledge's 4-byte payload carries the index at offset 2. For a 16-byte write, 0 and 16
// are accepted and 17 is refused on both paths.
TEST_F(MemoryTest, WriteIndexMayBeLowerNotHigher) {
  char data[16] = {};
  for (bool retrying : {false, true}) {
    Access::SetResend(device, retrying);
    const struct {
      uint16_t index;
      bool ok;
    } cases[] = {{0, true}, {16, true}, {17, false}};
    for (const auto& c : cases) {
      peer.AnswerAll([&c](const std::string& r) {
        std::string p(4, '\0');
        SetBe16(p, 2, c.index);
        return AckFor(r, 0, p);
      });
      EXPECT_EQ(device.set_mem(0x1005C000, data, 16), c.ok) << c.index << " " << retrying;
    }
  }
}

// The single answer comes 450 ms after each request.
TEST_F(MemoryTest, RetryingWriteWaits200MsATryOr10sForTheApplicationCommandBlock) {
  Access::SetResend(device, true);
  peer.SetHandler([](const std::string& r, size_t) {
    return std::vector<GvcpFakePeer::Reply>{{AckFor(r, 0, std::string(4, '\0')), 450}};
  });
  char data[8] = {};
  auto start = Clock::now();
  // 0x1002D5F0 gets the 10 s wait, so one request is enough and the call lasts at least the 450 ms
  // delay.
  EXPECT_TRUE(device.set_mem(0x1002D5F0, data, 8));
  EXPECT_EQ(peer.ReceivedCount(), 1u);
  EXPECT_GE(MsSince(start), 440);

  // 200 ms tries: the third try is out before the answer of the first (same request id) arrives,
  // and that late answer is accepted.
  peer.ClearReceived();
  // At 0x1005C000 the tries go out at 0, 200 and 400 ms. The answer to the first arrives at 450 ms
  // and is taken because all three tries share one request id.
  EXPECT_TRUE(device.set_mem(0x1005C000, data, 8));
  EXPECT_TRUE(peer.WaitReceived(3, std::chrono::milliseconds(3000)));
  const std::vector<std::string> got = peer.Received();
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(got.front(), got.back());
}

// --- set_reg_list --------------------------------------------------------------------------------

TEST_F(MemoryTest, RegisterListOf67IsOne544ByteDatagram68IsRefused) {
  testutil::LogCapture log;
  std::map<unsigned int, unsigned int> list;
  // Entries are inserted from 67 down to 1, but the map orders them by address, so the datagram
  // lists them ascending.
  for (unsigned i = 67; i > 0; --i) list[0x10000000 + 4 * i] = i;
  ASSERT_TRUE(device.set_reg_list(list));
  std::vector<std::string> got = peer.Received();
  ASSERT_EQ(got.size(), 1u);
  // 544 = 8 header + 67 pairs of 8 bytes; the length field holds the 536 bytes of pairs.
  ASSERT_EQ(got[0].size(), 544u);
  EXPECT_EQ(Be16At(got[0], 4), 67 * 8);
  for (unsigned i = 1; i <= 67; ++i) {
    // Pair i sits at offset 8i, because the header fills the first 8 bytes and i starts at 1.
    EXPECT_EQ(Be32At(got[0], 8 * i), 0x10000000 + 4 * i);
    EXPECT_EQ(Be32At(got[0], 8 * i + 4), i);
  }
  // The peer applied the writes, checked here on the last pair.
  EXPECT_EQ(peer.registers[0x10000000 + 4 * 67], 67u);

  // A 68th entry is refused before sending, so the received count stays at 1.
  list[0x10001000] = 1;
  EXPECT_FALSE(device.set_reg_list(list));
  EXPECT_EQ(peer.ReceivedCount(), 1u);
  EXPECT_EQ(log.Count('E', " set_reg_list once set max reg num is 67, but now recv set regsize:68"), 1);

  // An empty list still goes out, with length 0 and zero bytes after the header.
  ASSERT_TRUE(device.set_reg_list({}));
  got = peer.Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].size(), 544u);
  EXPECT_EQ(Be16At(got[1], 4), 0);
  EXPECT_EQ(got[1].substr(8), std::string(536, '\0'));
}

TEST_F(MemoryTest, RegisterListChecksOnBothPaths) {
  testutil::LogCapture log;
  // An acknowledge with status 0x8006 and no payload fails both paths, one request each. The plain
  // path logs the code and the retrying path logs the status mismatch.
  peer.AnswerAll([](const std::string& r) { return AckFor(r, 0x8006); });
  EXPECT_FALSE(device.set_reg_list({{0x10000048, 1}}));
  EXPECT_TRUE(log.Has('D', "set_reg_list recv WRITEREG_ACK list failed, rsp_code:0x00008006"));
  Access::SetResend(device, true);
  EXPECT_FALSE(device.set_reg_list({{0x10000048, 1}}));
  EXPECT_EQ(peer.ReceivedCount(), 2u);
  EXPECT_TRUE(log.Has('D', "set_reg_list reg_list_size:1 reqId:"));
  EXPECT_TRUE(log.Has('D', " recv rsp status not match.."));
}

// --- sensor registers ----------------------------------------------------------------------------

TEST_F(MemoryTest, SensorRegisterReadAndWrite) {
  // A read sends one WRITEREG of two pairs: sensor type 2 to 0x10000048 and the sensor address to
  // 0x1000004C. It then sends a READREG (0x0080) of 0x10000050, whose answer becomes value.
  peer.registers[0x10000050] = 0xBEEF;
  unsigned int address = 0x1234;
  unsigned int value = 0;
  ASSERT_TRUE(device.oper_custom_reg(2, 0, address, value));
  EXPECT_EQ(value, 0xBEEFu);
  std::vector<std::string> got = peer.Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Be16At(got[0], 4), 16);
  EXPECT_EQ(Be32At(got[0], 8), 0x10000048u);
  EXPECT_EQ(Be32At(got[0], 12), 2u);
  EXPECT_EQ(Be32At(got[0], 16), 0x1000004Cu);
  EXPECT_EQ(Be32At(got[0], 20), 0x1234u);
  EXPECT_EQ(Be16At(got[1], 2), 0x0080);
  EXPECT_EQ(Be32At(got[1], 8), 0x10000050u);

  peer.ClearReceived();
  value = 0x55;
  // A write is one WRITEREG of three pairs (length 24); the third pair, at offset 24, stores value
  // at 0x10000050.
  ASSERT_TRUE(device.oper_custom_reg(3, 1, address, value));
  got = peer.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Be16At(got[0], 4), 24);
  EXPECT_EQ(Be32At(got[0], 24), 0x10000050u);
  EXPECT_EQ(Be32At(got[0], 28), 0x55u);
}

TEST_F(MemoryTest, SensorRegisterRefusesBadArguments) {
  testutil::LogCapture log;
  unsigned int address = 1;
  unsigned int value = 0;
  // Sensor types outside 0..3 and operations outside 0..1 are refused without traffic, each with
  // an error line naming the bad argument.
  EXPECT_FALSE(device.oper_custom_reg(4, 0, address, value));
  EXPECT_FALSE(device.oper_custom_reg(-1, 0, address, value));
  EXPECT_FALSE(device.oper_custom_reg(0, 2, address, value));
  EXPECT_FALSE(device.oper_custom_reg(0, -1, address, value));
  EXPECT_EQ(peer.ReceivedCount(), 0u);
  EXPECT_EQ(log.Count('E', " input param illegal, sensor_type:4"), 1);
  EXPECT_EQ(log.Count('E', " input param illegal, sensor_type:-1"), 1);
  EXPECT_EQ(log.Count('E', " input param illegal, write_or_read:2"), 1);
}

// --- operate_register ----------------------------------------------------------------------------

TEST_F(MemoryTest, OperateRegisterCodes) {
  testutil::LogCapture log;
  peer.registers[0x1000701C] = 3;
  unsigned int value = 0;
  // While reconnecting, the call answers QZ_E_RECONNECTING before any I/O and logs the register by
  // name.
  Access::SetReconnecting(device, true);
  EXPECT_EQ(device.operate_register(0x10000044, value, true), QZ_E_RECONNECTING);
  EXPECT_TRUE(log.Has('D', " is reconnecting when reg_addr: QZ_BOOL_ENABLE_RESEND("));
  Access::SetReconnecting(device, false);
  // These two registers answer QZ_E_DEVICE_NEED_UPDATE without traffic until SetAvoidIoResult is
  // set. After that they are read and written on the device.
  EXPECT_EQ(device.operate_register(0x1000701C, value, true), QZ_E_DEVICE_NEED_UPDATE);
  EXPECT_EQ(device.operate_register(0x10000070, value, false), QZ_E_DEVICE_NEED_UPDATE);
  EXPECT_EQ(peer.ReceivedCount(), 0u);

  Access::SetAvoidIoResult(device, true);
  EXPECT_EQ(device.operate_register(0x1000701C, value, true), QZ_SUCCESS);
  EXPECT_EQ(value, 3u);
  value = 9;
  EXPECT_EQ(device.operate_register(0x10000070, value, false), QZ_SUCCESS);
  EXPECT_EQ(peer.registers[0x10000070], 9u);

  // A status error answers QZ_E_NETWORK_ERROR for reads and writes alike.
  peer.AnswerAll([](const std::string& r) { return AckFor(r, 0x8006); });
  EXPECT_EQ(device.operate_register(0x10000044, value, true), QZ_E_NETWORK_ERROR);
  EXPECT_TRUE(log.Has('D', " get register from dev failed, reg_addr: QZ_BOOL_ENABLE_RESEND("));
  EXPECT_EQ(device.operate_register(0x10000044, value, false), QZ_E_NETWORK_ERROR);
}

// --- custom memory areas -------------------------------------------------------------------------

TEST_F(MemoryTest, AreaWriteIsCutInPiecesAndBoundedByTheArea) {
  testutil::LogCapture log;
  std::vector<unsigned char> bytes(3000);
  // Byte i is i*7 truncated to 8 bits, so misplaced pieces show up as wrong bytes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  unsigned char* data = bytes.data();
  unsigned int size = 3000;
  // 0x1FF00 + 3000 = 133816 runs past the 131072-byte area, so the write is refused without
  // traffic.
  EXPECT_FALSE(device.oper_custom_mem(1, 0x1FF00, &data, size, true));
  EXPECT_EQ(peer.ReceivedCount(), 0u);
  EXPECT_EQ(log.Count('E', " input param illegal, write data_size or start_addr illegal"), 1);

  // 0x1F448 + 3000 = 131072 ends exactly at the area's end and is accepted.
  ASSERT_TRUE(device.oper_custom_mem(1, 0x1F448, &data, size, true));
  const std::vector<std::string> got = peer.Received();
  ASSERT_EQ(got.size(), 3u);
  const uint32_t first = kUserData + 0x1F448;
  // The 3000 bytes go out as 1472 + 1472 + 56; each datagram's address advances by 1472, and its
  // size is 12 + length.
  const size_t lengths[] = {1472, 1472, 56};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Be32At(got[i], 8), first + 1472 * i);
    EXPECT_EQ(got[i].size(), 12 + lengths[i]);
  }
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(peer.memory[first + static_cast<uint32_t>(i)], bytes[i]) << i;

  // A zero size, a null data pointer, area 2, and area 0 at 0x20001 with size 0 are all refused,
  // and no datagram follows the three above.
  unsigned int empty = 0;
  EXPECT_FALSE(device.oper_custom_mem(1, 0, &data, empty, false));
  EXPECT_FALSE(device.oper_custom_mem(1, 0, nullptr, size, false));
  EXPECT_FALSE(device.oper_custom_mem(2, 0, &data, size, false));
  EXPECT_FALSE(device.oper_custom_mem(0, 0x20001, &data, empty, false));
  EXPECT_EQ(peer.ReceivedCount(), 3u);
}

TEST_F(MemoryTest, AreaReadOfWholePiecesAndAFailedFirstPiece) {
  // 3 × 1472 bytes, patterned i % 251 so that piece boundaries do not line up with the pattern.
  for (uint32_t i = 0; i < 1472 * 3; ++i) peer.memory[kSdkData + i] = static_cast<uint8_t>(i % 251);
  unsigned char* data = nullptr;
  unsigned int size = 1472 * 3;
  ASSERT_TRUE(device.oper_custom_mem(0, 0, &data, size, false));
  ASSERT_EQ(peer.ReceivedCount(), 3u);
  // The read hands back a pointer to the device's own SDK buffer instead of filling one the caller
  // passed.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data, Access::SdkDataBuffer(device));
  for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(data[i], i % 251) << i;

  // The first piece fails: every piece is still asked for, and the call fails.
  testutil::LogCapture log;
  peer.ClearReceived();
  // Only the first request (index 0) gets a status error; the others get full 1472-byte answers.
  peer.SetHandler([](const std::string& r, size_t index) {
    return std::vector<GvcpFakePeer::Reply>{{index == 0 ? AckFor(r, 0x8006, Be32(0)) : MemAck(r, 1472, Be32At(r, 8)), 0}};
  });
  unsigned char* kept = data;
  EXPECT_FALSE(device.oper_custom_mem(0, 0, &data, size, false));
  EXPECT_EQ(peer.ReceivedCount(), 3u);
  // The failed call leaves the caller's pointer where the last good read put it.
  EXPECT_EQ(data, kept);
  EXPECT_EQ(log.Count('E', " get_mem custom_addr failed"), 1);
}

// Reads are bounded like writes: the caller's size never reaches past the 128 KiB area.
TEST_F(MemoryTest, AreaReadStaysInsideTheArea) {
  testutil::LogCapture log;
  unsigned char* data = nullptr;
  // 0x1FF00 + 0x100 ends exactly at 0x20000 (one request). 0x20000 with size 0 passes with none. 1
  // + 0xFFFFFFFF wraps to 0 in 32 bits and is still refused.
  const struct {
    unsigned int start;
    unsigned int size;
    bool ok;
    size_t requests;
  } cases[] = {{0x1FF00, 0x100, true, 1},  {0x1FF00, 0x101, false, 0}, {0, 0x20001, false, 0},
               {0, 0xFFFFFFFF, false, 0},  {0x20000, 0, true, 0},      {1, 0xFFFFFFFF, false, 0}};
  for (const auto& c : cases) {
    peer.ClearReceived();
    unsigned int size = c.size;
    EXPECT_EQ(device.oper_custom_mem(0, c.start, &data, size, true), c.ok) << c.start << " " << c.size;
    EXPECT_EQ(peer.ReceivedCount(), c.requests) << c.start << " " << c.size;
  }
  // Each of the four refusals logs one line.
  EXPECT_EQ(log.Count('E', " input param illegal, read data_size or start_addr illegal"), 4);
}

}  // namespace
