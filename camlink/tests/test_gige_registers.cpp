// The feature-id to register map, the register names and the GVCP command header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "device_gige.h"
#include "gige_registers.h"
#include "gvcp_codec.h"
#include "log_capture.h"
#include "qz_camera_api.h"
#include "wire_bytes.h"

namespace {

using SQAPI::DeviceGige;
using SQAPI::feature_register_map;

// Cast through unsigned char because std::toupper on a negative char value is undefined;
// upper-casing lets the expectations ignore the case of names and hex digits.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Copies the returned text into a std::string, so each comparison holds its own text.
std::string NameOf(unsigned int address) { return DeviceGige::get_regname(address); }

TEST(FeatureRegisterMap, HoldsEveryFeatureOnceWithItsRuns) {
  // There are 146 entries but only 144 distinct addresses: two addresses each serve two feature
  // ids (3016 and 1077 share 0x1000003C, and 3106 and 1737 share 0x10002094).
  EXPECT_EQ(feature_register_map.size(), 146u);
  std::set<uint32_t> addresses;
  for (const auto& e : feature_register_map) addresses.insert(e.second);
  EXPECT_EQ(addresses.size(), 144u);

  struct Run {
    int first_id;
    int count;
    uint32_t first_address;
  };
  // Each run is a block of consecutive feature ids on consecutive 32-bit registers 4 bytes apart.
  // For example, id 1728 is the ninth of the run from 1720, so it sits at 0x1000220C + 4*8 =
  // 0x1000222C.
  const Run runs[] = {{106, 3, 0x100020BC}, {1702, 3, 0x100020E4}, {1711, 3, 0x10002200},
                      {1720, 9, 0x1000220C}, {1730, 6, 0x100000B4}};
  for (const Run& r : runs) {
    for (int i = 0; i < r.count; ++i) {
      uint32_t address = 0;
      // ASSERT stops at the first id missing from the map; the id is streamed so the failure names
      // it.
      ASSERT_TRUE(SQAPI::FindFeatureRegister(r.first_id + i, address)) << r.first_id + i;
      EXPECT_EQ(address, r.first_address + 4u * static_cast<uint32_t>(i)) << r.first_id + i;
    }
  }
}

TEST(FeatureRegisterMap, SharedBootstrapAndMissingEntries) {
  const struct {
    int id;
    uint32_t address;
  } cases[] = {{1019, 0x00000670}, {3016, 0x1000003C}, {1077, 0x1000003C}, {3106, 0x10002094},
               {1737, 0x10002094}, {100, 0x1000201C},  {5102, 0x10000040}, {2105, 0x10002230}};
  for (const auto& c : cases) {
    uint32_t address = 0;
    ASSERT_TRUE(SQAPI::FindFeatureRegister(c.id, address)) << c.id;
    EXPECT_EQ(address, c.address) << c.id;
  }
  // For these ids the lookup must fail and leave the out-parameter untouched, which the 0xDEADBEEF
  // sentinel checks.
  for (int id : {1004, 1067, 1068, 3023, 3122}) {
    uint32_t address = 0xDEADBEEF;
    EXPECT_FALSE(SQAPI::FindFeatureRegister(id, address)) << id;
    EXPECT_EQ(address, 0xDEADBEEFu);
  }
}

// The 144 distinct feature addresses minus the six left unnamed in the next test give the 138.
TEST(RegisterNames, TableHoldsTheNamedRegisters) {
  // 138 registers of the feature map and 63 others.
  EXPECT_EQ(SQAPI::RegisterNameCount(), 201u);
}

TEST(RegisterNames, FeatureRegistersCarryTheFeatureName) {
  testutil::LogCapture log;
  // These addresses are in the feature map but have no name entry; 0x10000124 shows up again in
  // the decimal-fallback cases below.
  const std::set<uint32_t> unnamed = {0x10000124, 0x1000011C, 0x10007068, 0x1000706C, 0x10007070, 0x100020F4};
  for (const auto& e : feature_register_map) {
    // The two shared addresses can carry only one feature's name, so they are skipped here and
    // checked one by one after the loop.
    if (unnamed.count(e.second) != 0 || e.second == 0x1000003C || e.second == 0x10002094) continue;
    char hex[16];
    // The expected form is a leading space, the feature name, then "(0X", eight hex digits and
    // ")", then a trailing space.
    std::snprintf(hex, sizeof hex, "(0X%08X) ", e.second);
    EXPECT_EQ(Upper(NameOf(e.second)), Upper(std::string(" ") + GetFeatureString(e.first) + hex)) << e.first;
  }
  EXPECT_EQ(Upper(NameOf(0x1000003C)), " QZ_BOOL_ENABLE_2D_TO_DEPTH(0X1000003C) ");
  EXPECT_EQ(Upper(NameOf(0x10002094)), " QZ_BOOL_ENABLE_TOF_DEPTH_CALIBE(0X10002094) ");
  // A warning here would mean some feature address fell through to the unknown-address path.
  EXPECT_EQ(log.Count('W', "not found this regaddr"), 0);
}

TEST(RegisterNames, OtherRegistersValuesAndBlocks) {
  const struct {
    unsigned int address;
    const char* text;
  } cases[] = {
      {0x00000000, " STOP_STREAM_VALUE(0X00000000) "},
      {0x00000002, " CTRL_CHANNEL_PRI(0X00000002) "},
      {0x00000938, " HEART_TIME_REG(0X00000938) "},
      {0x00000D18, " GVSP_RECV_IP_REG(0X00000D18) "},
      {0x10000044, " QZ_BOOL_ENABLE_RESEND(0X10000044) "},
      {0x10000018, " QZ_BOOL_ENABLE_DHCP(0X10000018) "},
      {0x10000070, " Z7_OBSTACLE_MODE_REG(0X10000070) "},
      {0x10007048, " PRIVILEGE_REG(0X10007048) "},
      {0x1002D5F0, " APP_SET_CMD_ADDR(0X1002D5F0) "},
      {0x1007C000, " QZ_STRING_CUSTOM_ID(0X1007C000) "},
      {0x1007D800, " CAMERA_CALIB_ORI_PARAM_REG(0X1007D800) "},
  };
  // These are addresses outside the feature map: a plain value of 0, bootstrap registers, vendor
  // registers and the start addresses of memory blocks.
  for (const auto& c : cases) EXPECT_EQ(Upper(NameOf(c.address)), c.text);
}

TEST(RegisterNames, UnknownAddressWarnsAndGivesDecimal) {
  testutil::LogCapture log;
  // Inside a memory block but not at its start; a feature register without a name entry.
  const struct {
    unsigned int address;
    const char* text;
  } cases[] = {{0x10000120, "268435744"}, {0x10000124, "268435748"}, {0x1005C001, "268812289"}};
  for (const auto& c : cases) {
    // The log is marked before each case, so every address must produce exactly one warning of its
    // own.
    log.Mark();
    unsigned int address = c.address;
    EXPECT_STREQ(DeviceGige::get_regname(address), c.text);
    EXPECT_EQ(log.Count('W', std::string(" not found this regaddr, maybe is user custom addr, regaddr:") + c.text), 1);
  }
}

// The header is copied in host memory order; the expectations below read 0x42 as byte 0, so
// make_gvcp_header returns a value already laid out in wire order.
std::string HeaderBytes(uint64_t header) {
  std::string bytes(8, '\0');
  std::memcpy(&bytes[0], &header, 8);
  return bytes;
}

TEST(GvcpHeader, LayoutAndConsecutiveIds) {
  // gvcp_req_id is process-wide state shared with other tests; a counter of 0 still yields 1 for
  // the next header (see FreshCounterStartsAtOne).
  const uint16_t first = static_cast<uint16_t>(gvcp_req_id.load() == 0 ? 1 : gvcp_req_id.load());
  const std::string a = HeaderBytes(make_gvcp_header(0x0080, 4, 0x01));
  const std::string b = HeaderBytes(make_gvcp_header(0x0086, 0x0C04, 0x11));
  // The layout is 0x42, the flag byte, a big-endian 16-bit command, a 16-bit length and a 16-bit
  // request id.
  const std::string expected_a = {0x42, 0x01, 0x00, static_cast<char>(0x80), 0x00, 0x04,
                                  static_cast<char>(first >> 8), static_cast<char>(first & 0xFF)};
  EXPECT_EQ(a, expected_a);
  EXPECT_EQ(b.substr(0, 6), std::string({0x42, 0x11, 0x00, static_cast<char>(0x86), 0x0C, 0x04}));
  // Each header takes the next id, so the second header's id is one above the first's.
  EXPECT_EQ(gvcp::RequestId(b), static_cast<uint16_t>(first + 1));
}

TEST(GvcpHeader, WrapSkipsZeroAndFFFF) {
  // The counter is set just below the wrap: after 0xFFFD and 0xFFFE, the values 0xFFFF and 0 are
  // skipped, so the next ids are 1 and 2.
  gvcp_req_id = 0xFFFD;
  const uint16_t ids[] = {gvcp::RequestId(HeaderBytes(make_gvcp_header(0x80, 4, 1))),
                          gvcp::RequestId(HeaderBytes(make_gvcp_header(0x80, 4, 1))),
                          gvcp::RequestId(HeaderBytes(make_gvcp_header(0x80, 4, 1))),
                          gvcp::RequestId(HeaderBytes(make_gvcp_header(0x80, 4, 1)))};
  EXPECT_EQ(ids[0], 0xFFFD);
  EXPECT_EQ(ids[1], 0xFFFE);
  EXPECT_EQ(ids[2], 1);
  EXPECT_EQ(ids[3], 2);
}

TEST(GvcpHeader, FreshCounterStartsAtOne) {
  gvcp_req_id = 0;
  EXPECT_EQ(gvcp::RequestId(HeaderBytes(make_gvcp_header(0x80, 4, 1))), 1);
  EXPECT_EQ(gvcp::RequestId(HeaderBytes(make_gvcp_header(0x80, 4, 1))), 2);
}

TEST(GvcpAck, ChecksInOrder) {
  // The builder writes big-endian status at offset 0, answer code at 2 and request id at 6; bytes
  // 4 and 5 stay zero.
  const auto ack = [](uint16_t status, uint16_t code, uint16_t id) {
    std::string a(8, '\0');
    wire::PutBe16(a, 0, status);
    wire::PutBe16(a, 2, code);
    wire::PutBe16(a, 6, id);
    return a;
  };
  const struct {
    std::string reply;
    gvcp::AckCheck result;
  } cases[] = {
      {"", gvcp::kAckArrived},
      {std::string(7, '\0'), gvcp::kAckSize},
      {ack(0x8006, 0x0083, 7), gvcp::kAckCode},
      {ack(0x8006, 0x0081, 8), gvcp::kAckId},
      {ack(0x8006, 0x0081, 7), gvcp::kAckStatus},
      {ack(0x8001, 0x0081, 7), gvcp::kAckChecks},
      {ack(0x0000, 0x0081, 7), gvcp::kAckChecks},
  };
  for (const auto& c : cases) {
    gvcp::AckHeader header;
    // Each reply fails one check while the later fields are also wrong; for example, the 0x0083
    // reply also carries status 0x8006 but is reported as kAckCode. This pins the check order:
    // arrival, size, code, id, status. Statuses 0x8001 and 0 both pass every check.
    EXPECT_EQ(gvcp::CheckAck(c.reply, 0x0081, 7, header), c.result) << c.reply.size();
  }
  // A status is shown as "0x" followed by eight hex digits.
  EXPECT_EQ(gvcp::StatusText(0x8006), "0x00008006");
}

}  // namespace
