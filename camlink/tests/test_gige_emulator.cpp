// SQAPI::DeviceGige against the camera emulator, with tshark watching the loopback traffic: request
// ids from the first request of the process, datagrams that decode as GVCP both ways, the retrying
// path's try counts under drops, status errors and wrong acknowledge ids, memory round trips.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "gige_emulator_fixture.h"
#include "gvcp_codec.h"
#include "log_capture.h"

namespace {

using Access = SQAPI::DeviceGigeTestAccess;
using namespace std::chrono_literals;
using testutil::EmulatedCamera;
using testutil::GvcpCapture;
using testutil::kGvcpPort;
using testutil::Packet;

std::string Hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", v);
  return text;
}

// Runs first in its process: the first header of the process carries id 1. Every request and every
// answer decodes as GVCP, ids follow one by one and each answer carries its request's id.
TEST(GigeEmulator, RequestIdsFromOneAndEveryDatagramDecodesAsGvcp) {
  if (gvcp_req_id.load() != 0) GTEST_SKIP() << "needs a process of its own (ctest runs each test alone)";
  EmulatedCamera camera;
  ASSERT_TRUE(camera.ready()) << camera.output();
  GvcpCapture capture(camera.ip());
  ASSERT_TRUE(capture.started());

  SQAPI::DeviceGige device(0, 0);
  ASSERT_TRUE(Access::Connect(device, camera.ip(), kGvcpPort));
  unsigned int value = 0;
  ASSERT_TRUE(device.set_reg<unsigned int>(0x0A00, 2, 2000));                   // id 1: take control
  ASSERT_TRUE(device.get_reg<unsigned int>(0x0A00, value, 2000));               // id 2
  EXPECT_EQ(value, 2u);
  char text[32];
  unsigned short received = 0;
  ASSERT_TRUE(device.get_mem(0x88, 32, text, received, false));                 // id 3
  std::vector<char> block(3073, 'u');
  ASSERT_TRUE(device.set_mem(0x1005C000, block.data(), 3072));                  // id 4: 3084 bytes
  EXPECT_FALSE(device.set_mem(0x1005C000, block.data(), 3073));                 // refused, no datagram
  std::map<unsigned int, unsigned int> list;
  for (unsigned i = 0; i < 67; ++i) list[0x10010000 + 4 * i] = i;
  device.set_reg_list(list);                                                    // id 5: 544 bytes
  list[0x10020000] = 1;
  EXPECT_FALSE(device.set_reg_list(list));                                      // refused, no datagram
  Access::SetResend(device, true);
  ASSERT_TRUE(device.get_reg<unsigned int>(0x10007000, value, 2000));           // id 6
  std::vector<char> capability(2000);
  ASSERT_TRUE(device.get_mem(0x10008D28, 2000, capability.data(), received, false));  // id 7
  ASSERT_TRUE(device.set_reg<float>(0x10000044, 1.0f, 400));                    // id 8

  const std::vector<Packet> packets = capture.Stop(16);
  ASSERT_EQ(packets.size(), 16u);
  const char* commands[] = {"0x0082", "0x0080", "0x0084", "0x0086", "0x0082", "0x0080", "0x0084", "0x0082"};
  for (size_t i = 0; i < packets.size(); ++i) {
    const Packet& p = packets[i];
    const unsigned id = static_cast<unsigned>(i / 2 + 1);
    EXPECT_FALSE(p.malformed) << i;
    EXPECT_TRUE(p.expert_severity.empty()) << i << " " << p.expert_severity;
    EXPECT_EQ(p.req_id, Hex4(id)) << i;
    if (i % 2 == 0) {
      EXPECT_FALSE(p.from_camera) << i;
      EXPECT_EQ(p.command, commands[i / 2]) << i;
    } else {
      EXPECT_TRUE(p.from_camera) << i;
      EXPECT_TRUE(p.command.empty()) << i;
      EXPECT_EQ(p.ack, Hex4(std::strtoul(commands[i / 2], nullptr, 16) + 1)) << i;
      EXPECT_FALSE(p.status.empty()) << i;
    }
  }
  EXPECT_EQ(packets[6].udp_length, 8 + 3084);
  EXPECT_EQ(packets[8].udp_length, 8 + 544);
}

// --- the retrying path against a camera that stops answering --------------------------------------

struct DropCase {
  const char* name;
  bool write;
  int timeout_ms;
  size_t datagrams;
};

class GigeEmulatorDrops : public ::testing::TestWithParam<DropCase> {};

// The first request is answered, every later one is lost. Each call sends its request once per try,
// with one request id, and logs the time-out line at DEBUG every time, at ERROR only for the first
// failure of the run.
TEST_P(GigeEmulatorDrops, OneRequestIdForAllTriesAndTheTimeoutLine) {
  const DropCase& c = GetParam();
  EmulatedCamera camera(R"({"faults": [{"command": "ANY", "action": "drop", "skip": 1}]})");
  ASSERT_TRUE(camera.ready()) << camera.output();
  testutil::LogCapture log;
  SQAPI::DeviceGige device(0, 0);
  ASSERT_TRUE(Access::Connect(device, camera.ip(), kGvcpPort));
  Access::SetResend(device, true);
  unsigned int value = 0;
  const auto call = [&] {
    return c.write ? device.set_reg<unsigned int>(0x0A00, 2, c.timeout_ms)
                   : device.get_reg<unsigned int>(0x0A00, value, c.timeout_ms);
  };
  ASSERT_TRUE(call());  // answered: no failure of an earlier run is counted at the site any more
  log.Mark();

  EXPECT_FALSE(call());
  std::vector<std::string> drops = camera.WaitEvents("fault", c.datagrams);
  ASSERT_EQ(drops.size(), c.datagrams);
  const std::string first_id = drops[0].substr(drops[0].find("\"req_id\""), 14);
  for (const std::string& d : drops) EXPECT_NE(d.find(first_id), std::string::npos) << d;

  EXPECT_FALSE(call());
  drops = camera.WaitEvents("fault", 2 * c.datagrams);
  EXPECT_EQ(drops.size(), 2 * c.datagrams);
  const std::string line = std::string(c.write ? "set_reg" : "get_reg") + " reg_addr: CTRL_REG_ADDR(";
  EXPECT_EQ(log.Count('D', line), 2);
  EXPECT_EQ(log.Count('E', line), 1);
  EXPECT_EQ(log.Count('D', " recv rsp msg timeout.."), 2);
}

INSTANTIATE_TEST_SUITE_P(Gvcp, GigeEmulatorDrops,
                         ::testing::Values(DropCase{"read_400", false, 400, 2}, DropCase{"read_2000", false, 2000, 6},
                                           DropCase{"write_600", true, 600, 2}, DropCase{"write_10", true, 10, 1}),
                         [](const ::testing::TestParamInfo<DropCase>& i) { return std::string(i.param.name); });

// --- status errors and wrong acknowledges -------------------------------------------------------

TEST(GigeEmulator, StatusErrorGivesOneDatagramFalseAndBothLines) {
  EmulatedCamera camera(R"({"faults": [{"command": "READREG", "action": "status", "status": "0x8006"}]})");
  ASSERT_TRUE(camera.ready()) << camera.output();
  testutil::LogCapture log;
  SQAPI::DeviceGige device(0, 0);
  ASSERT_TRUE(Access::Connect(device, camera.ip(), kGvcpPort));
  Access::SetResend(device, true);
  unsigned int value = 77;
  EXPECT_FALSE(device.get_reg<unsigned int>(0x10007000, value, 2000));
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(camera.WaitEvents("fault", 1).size(), 1u);
  EXPECT_EQ(log.Count('D', "send_get_req_once recv READREG_ACK rsp header status error, status:0x00008006"), 1);
  EXPECT_EQ(log.Count('D', "get_reg reg_addr: CAMERA_TYPE_REG("), 1);
  EXPECT_EQ(log.Count('D', " rsp_code:32774 recv rsp status not match.."), 1);
}

TEST(GigeEmulator, WrongAcknowledgeThenGoodOneGivesTrueAfterTwoDatagrams) {
  for (const char* action : {"wrong_ack_id", "wrong_ack_code"}) {
    EmulatedCamera camera(std::string(R"({"faults": [{"command": "READREG", "action": ")") + action +
                          R"(", "times": 1}], "registers": {"0x10000044": 5}})");
    ASSERT_TRUE(camera.ready()) << camera.output();
    SQAPI::DeviceGige device(0, 0);
    ASSERT_TRUE(Access::Connect(device, camera.ip(), kGvcpPort));
    Access::SetResend(device, true);
    unsigned int value = 0;
    EXPECT_TRUE(device.get_reg<unsigned int>(0x10000044, value, 2000)) << action;
    EXPECT_EQ(value, 5u) << action;
    // The second try repeats the request id: the camera answers it from its saved acknowledge.
    EXPECT_EQ(camera.WaitEvents("fault", 1).size(), 1u) << action;
    EXPECT_EQ(camera.WaitEvents("retransmission", 1).size(), 1u) << action;
  }
}

// --- memory round trips --------------------------------------------------------------------------

TEST(GigeEmulator, MemoryAreasAndSensorRegistersRoundTrip) {
  EmulatedCamera camera;
  ASSERT_TRUE(camera.ready()) << camera.output();
  SQAPI::DeviceGige device(0, 0);
  ASSERT_TRUE(Access::Connect(device, camera.ip(), kGvcpPort));
  ASSERT_TRUE(device.set_reg<unsigned int>(0x0A00, 2, 2000));
  for (bool retrying : {false, true}) {
    Access::SetResend(device, retrying);
    std::vector<unsigned char> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 13 + retrying);
    unsigned char* data = bytes.data();
    unsigned int size = 3000;
    ASSERT_TRUE(device.oper_custom_mem(1, 0x1F448, &data, size, true)) << retrying;
    unsigned char* back = nullptr;
    ASSERT_TRUE(device.oper_custom_mem(0, 0x1F448, &back, size, true)) << retrying;
    EXPECT_EQ(std::vector<unsigned char>(back, back + size), bytes) << retrying;

    unsigned char* sdk = nullptr;
    unsigned int two = 2;
    ASSERT_TRUE(device.oper_custom_mem(0, 0, &sdk, two, false)) << retrying;

    unsigned int address = 0x30;
    unsigned int value = 0x1234 + retrying;
    ASSERT_TRUE(device.oper_custom_reg(1, 1, address, value)) << retrying;
    unsigned int read = 0;
    ASSERT_TRUE(device.oper_custom_reg(1, 0, address, read)) << retrying;
  }
}

// --- the command-line program ----------------------------------------------------------------------

TEST(GigeEmulator, CommandLineToolDrivesTheOperations) {
  EmulatedCamera camera;
  ASSERT_TRUE(camera.ready()) << camera.output();
  testutil::ChildProcess tool({GIGE_REG_TOOL, "--ip", camera.ip(), "--resend", "writereg", "0x0A00", "2",
                               "readreg", "0x10007000", "writemem", "0x1005C000", "48656c6c6f", "readmem",
                               "0x1005C000", "5", "usermem", "write", "1472", "aabb", "usermem", "read", "1472", "2",
                               "writeregs", "0x10000048=1,0x1000004C=0x20", "sensorreg", "write", "1", "0x20", "0x1234",
                               "sensorreg", "read", "1", "0x20",
                               "writereg", "0x10002038", "1", "regname", "0x10000044", "done"});
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.WaitForText("unknown command: done", 20s)) << tool.AllText();
  const std::string out = tool.AllText();
  for (const char* line : {"writereg 0x00000a00 ok", "readreg 0x10007000 ok 0x00000016 (22)",
                           "writemem 0x1005c000 ok", "readmem 0x1005c000 ok 48656c6c6f", "usermem 0x000005c0 ok\n",
                           "usermem 0x000005c0 ok aabb", "writeregs 0x10000048 ok 2 registers",
                           "sensorreg 0x00000020 ok 0x00001234 (4660)",
                           // a read-only register refuses the write
                           "writereg 0x10002038 failed", "regname 0x10000044 \" QZ_BOOL_ENABLE_RESEND(0x10000044) \""}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
}

}  // namespace
