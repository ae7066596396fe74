// SQAPI::DeviceGige opened against the camera emulator: control privilege in its three modes and its
// release, the record filled at open, the firmware check and the host time, feature values with the
// cache, device information, calibration, identity and address writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "datafuse_api.h"
#include "device_gige.h"
#include "device_gige_test_access.h"
#include "gige_emulator_fixture.h"
#include "gige_registers.h"
#include "log_capture.h"
#include "qz_camera_features.h"

namespace {

using Access = SQAPI::DeviceGigeTestAccess;
using testutil::EmulatedCamera;
using testutil::GvcpCapture;
using testutil::Packet;

constexpr const char* kLocal = "127.0.0.1";
constexpr uint32_t kControlRegister = 0x0A00;
constexpr uint32_t kAltControlRegister = 0x10007084;
constexpr uint32_t kPrivilegeRegister = 0x10007048;
constexpr uint32_t kExposureRegister = 0x1000209C;  // feature 1001

QZ_STATE Open(SQAPI::DeviceGige& device, const EmulatedCamera& camera) {
  int port = 3956;
  return device.open(camera.ip(), port, kLocal);
}

std::string Hex8(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Events of a kind that mention every one of the given texts.
std::vector<std::string> EventsWith(const EmulatedCamera& camera, const std::string& name,
                                    const std::vector<std::string>& texts) {
  return camera.Events(name, [&](const std::string& e) {
    for (const std::string& t : texts) {
      if (e.find(t) == std::string::npos) return false;
    }
    return true;
  });
}

// Registers the camera saw written with 0 (control given back), in order; waits for at least n.
std::vector<std::string> ZeroWrites(const EmulatedCamera& camera, size_t n = 0) {
  std::vector<std::string> addresses;
  const auto zero = [](const std::string& e) { return e.find("\"value\": 0,") != std::string::npos; };
  for (const std::string& e : camera.WaitEvents("register_written", n, zero)) {
    const size_t at = e.find("\"address\": \"");
    addresses.push_back(e.substr(at + 12, 10));
  }
  return addresses;
}

// The text of a WRITEMEM event's data.
std::string WrittenText(const std::string& event) {
  const size_t at = event.find("\"data_hex\": \"");
  if (at == std::string::npos) return {};
  const std::string hex = event.substr(at + 13, event.find('"', at + 13) - at - 13);
  std::string text;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

// An emulated camera, the SDK log of the test and a device for the camera. The device goes first,
// so that its close still reaches the camera.
class GigeDeviceTest : public ::testing::Test {
 protected:
  void Start(const std::string& scenario = "", int mode = 0) {
    camera = std::make_unique<EmulatedCamera>(scenario);
    ASSERT_TRUE(camera->ready()) << camera->output();
    device = std::make_unique<SQAPI::DeviceGige>(0, mode);
  }
  void StartOpen(const std::string& scenario = "", int mode = 0) {
    ASSERT_NO_FATAL_FAILURE(Start(scenario, mode));
    ASSERT_EQ(Open(*device, *camera), QZ_SUCCESS);
  }
  // The device aimed at the camera without an open.
  void StartConnected(const std::string& scenario = "") {
    ASSERT_NO_FATAL_FAILURE(Start(scenario));
    ASSERT_TRUE(Access::Connect(*device, camera->ip(), 3956));
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
  std::unique_ptr<SQAPI::DeviceGige> device;
};

class GigeDeviceOpen : public GigeDeviceTest {};
class GigeDeviceValues : public GigeDeviceTest {};
class GigeDeviceInfo : public GigeDeviceTest {};

// --- open and close ------------------------------------------------------------------------------

// The whole record comes from the camera; the host time goes out as one WRITEMEM of 19 characters.
// The processing library is not on this test's library path: the device layer opens all the same.
TEST_F(GigeDeviceOpen, FillsTheRecordWritesTheHostTimeAndReleasesControlAtClose) {
  ASSERT_NO_FATAL_FAILURE(
      Start(R"({"identity": {"serial": "emu-sn-1", "camera_id": "qzcam00000000abc", "model_code": 22},
                            "registers": {"0x10000120": 3, "0x10000064": "0x81"},
                            "memory": {"SDK_DATA_ADDR": {"hex": "0100"}}})"));
  EXPECT_FALSE(SQAPI::datafuse::Loaded()) << "this test process must run without the processing library";
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(Open(*device, *camera), QZ_SUCCESS);
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(Access::Opened(*device));

  SQAPI::DeviceInfo& info = Access::Info(*device);
  EXPECT_EQ(info.remoteip, camera->ip());
  EXPECT_EQ(info.localip, kLocal);
  EXPECT_EQ(info.port, 3956);
  EXPECT_EQ(info.device_type, 2003);
  EXPECT_EQ(info.serial_number, "EMU-SN-1");
  EXPECT_EQ(info.cameraid, "QZCAM00000000ABC");
  EXPECT_EQ(info.firmware_ver, "1.4.0.0_240315");
  EXPECT_EQ(info.algor_version, "2.3.1");
  EXPECT_EQ(info.mac.size(), 17u);
  EXPECT_EQ(info.handle, (uint64_t{info.mac_high} << 32) | info.mac_low);
  EXPECT_NE(info.handle, 0u);
  EXPECT_EQ(info.alt_ccp, 0);
  EXPECT_EQ(info.rgb_rotation, 3);
  EXPECT_FLOAT_EQ(info.tof_intr[0], 520.0f);
  EXPECT_FLOAT_EQ(info.tof_intr[4], -0.12f);
  EXPECT_FLOAT_EQ(info.rgb_intr[2], 640.5f);
  EXPECT_FLOAT_EQ(info.tof_rgb_extr[9], 25.0f);
  // Bits 0 and 7 of the status register: tofsensor at position 31, extend at position 24.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(info.system_status[i], (i == 31 || i == 24) ? 1 : 0) << i;
  EXPECT_TRUE(log.Has('I', " quality test  OK  apd check result  NO CHECK "));
  // 146 mapped ids less six commands, each read into the cache.
  EXPECT_EQ(Access::CacheSize(*device), 140u);
  unsigned int width = 0;
  EXPECT_TRUE(device->get_one_param(QZ_INT_3D_IMAGE_WIDTH, width, true));
  EXPECT_EQ(width, 640u);
  const SQAPI::DeviceVersionFlags* flags = device->get_version_flags();
  EXPECT_TRUE(flags->resend_req_enable && flags->support_preget_imagesize);
  EXPECT_FALSE(flags->dev_ver_lower);

  const std::vector<std::string> times = EventsWith(*camera, "memory_written", {"\"address\": \"0x1000B158\""});
  ASSERT_EQ(times.size(), 1u);
  EXPECT_NE(times[0].find("\"length\": 19"), std::string::npos) << times[0];
  const std::string text = WrittenText(times[0]);
  ASSERT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << text;
  std::tm tm{};
  ASSERT_NE(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr);
  tm.tm_isdst = -1;
  const std::time_t written = std::mktime(&tm);
  EXPECT_GE(written, before - 1);
  EXPECT_LE(written, after + 1);

  int port = 3956;
  EXPECT_EQ(device->open(camera->ip(), port, kLocal), QZ_SUCCESS);  // already open: nothing happens
  EXPECT_TRUE(device->close());
  EXPECT_EQ(camera->WaitEvents("privilege_released", 1).size(), 1u);
  EXPECT_EQ(ZeroWrites(*camera, 1), std::vector<std::string>{Hex8(kControlRegister)});
  EXPECT_FALSE(Access::Opened(*device));
  EXPECT_FALSE(Access::SocketOpen(*device));
  EXPECT_TRUE(device->close());
  EXPECT_TRUE(log.Has('W', " DeviceGige::close exit"));
}

// --- firmware versions ------------------------------------------------------------------------------

struct VersionCase {
  const char* name;
  const char* firmware;
  int model_code;
  QZ_STATE result;
  bool time_written;
  int device_type;
  int retry_count;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class GigeDeviceVersion : public GigeDeviceTest, public ::testing::WithParamInterface<VersionCase> {};

// An older or malformed firmware opens; a major version above V1 fails with -8 and gives control back.
TEST_P(GigeDeviceVersion, OpensOrRefusesAndWritesTheTimeOnlyWhenAccepted) {
  const VersionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(std::string(R"({"identity": {"firmware": ")") + c.firmware + R"(", "model_code": )" +
                                std::to_string(c.model_code) + "}}"));
  EXPECT_EQ(Open(*device, *camera), c.result);
  EXPECT_EQ(Access::Opened(*device), c.result == QZ_SUCCESS);
  EXPECT_EQ(EventsWith(*camera, "memory_written", {"\"address\": \"0x1000B158\""}).size(), c.time_written ? 1u : 0u);
  EXPECT_EQ(Access::Info(*device).device_type, c.device_type);
  EXPECT_EQ(Access::RetryCount(*device), c.retry_count);
  if (c.result == QZ_E_API_NEED_UPDATE) {
    EXPECT_TRUE(log.Has('E', std::string(" device firmware version is high, please upgrade the sdk version, device "
                                         "version:") +
                                 c.firmware));
    EXPECT_EQ(camera->WaitEvents("privilege_released", 1).size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gige, GigeDeviceVersion,
    ::testing::Values(VersionCase{"major_v2", "V2.0_230101", 22, QZ_E_API_NEED_UPDATE, false, 2003, 8},
                      VersionCase{"major_v1", "V1.3_230101", 22, QZ_SUCCESS, true, 2003, 8},
                      VersionCase{"major_v0", "V0.9_230101", 22, QZ_SUCCESS, false, 2003, 8},
                      VersionCase{"r5_older", "1.0.0.1_230715", 21, QZ_SUCCESS, true, 2002, 100},
                      VersionCase{"q6pro_keeps_its_clock", "1.4.0.0_240315", 5, QZ_SUCCESS, false, 1003, 8}),
    [](const ::testing::TestParamInfo<VersionCase>& i) { return std::string(i.param.name); });

// --- control privilege -----------------------------------------------------------------------------

struct PrivilegeCase {
  const char* name;
  int mode;
  const char* deny;  // JSON list of refused registers
  QZ_STATE result;
  int alt_ccp;
  std::vector<uint32_t> released;  // registers given back, in order
};

void PrintTo(const PrivilegeCase& c, std::ostream* os) { *os << c.name; }

class GigeDevicePrivilege : public GigeDeviceTest, public ::testing::WithParamInterface<PrivilegeCase> {};

TEST_P(GigeDevicePrivilege, TakesControlByModeAndGivesBackWhatItTook) {
  const PrivilegeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(std::string(R"({"privilege": {"deny": )") + c.deny + "}}", c.mode));
  EXPECT_EQ(Open(*device, *camera), c.result);
  if (c.result == QZ_SUCCESS) {
    EXPECT_EQ(Access::Info(*device).alt_ccp, c.alt_ccp);
    EXPECT_TRUE(device->close());
  } else {
    EXPECT_TRUE(log.Has('E', camera->ip() + " write control error, open failed"));
  }
  std::vector<std::string> expected;
  for (uint32_t r : c.released) expected.push_back(Hex8(r));
  EXPECT_EQ(ZeroWrites(*camera, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Gige, GigeDevicePrivilege,
    ::testing::Values(
        PrivilegeCase{"mode0", 0, "[]", QZ_SUCCESS, 0, {kControlRegister}},
        PrivilegeCase{"mode0_refused", 0, R"(["0x0A00"])", QZ_E_CTRL_PERMISS_ERROR, 0, {}},
        PrivilegeCase{
            "mode1_alternative", 1, R"(["0x0A00"])", QZ_SUCCESS, 1, {kPrivilegeRegister, kAltControlRegister}},
        PrivilegeCase{"mode1_refused", 1, R"("all")", QZ_E_CTRL_PERMISS_ERROR, 1, {}},
        PrivilegeCase{"mode2", 2, "[]", QZ_SUCCESS, 0, {kPrivilegeRegister, kControlRegister}},
        PrivilegeCase{
            "mode2_alternative", 2, R"(["0x0A00"])", QZ_SUCCESS, 1, {kPrivilegeRegister, kAltControlRegister}},
        PrivilegeCase{"mode2_privilege_refused", 2, R"(["0x10007048"])", QZ_E_CTRL_PERMISS_ERROR, 0, {}},
        // The privilege register was taken, neither control register: it is given back.
        PrivilegeCase{"mode2_control_refused",
                      2,
                      R"(["0x0A00", "0x10007084"])",
                      QZ_E_CTRL_PERMISS_ERROR,
                      1,
                      {kPrivilegeRegister}}),
    [](const ::testing::TestParamInfo<PrivilegeCase>& i) { return std::string(i.param.name); });

// In privilege mode 2 with 0x0A00 refused, control comes through the alternative register, and close
// gives back the privilege register and that one, never 0x0A00: as seen on the wire.
TEST_F(GigeDeviceOpen, Mode2ThroughTheAlternativeRegisterReleasesThatOneOnTheWire) {
  ASSERT_NO_FATAL_FAILURE(StartOpen(R"({"privilege": {"deny": ["0x0A00"]}})", 2));
  EXPECT_EQ(Access::Info(*device).alt_ccp, 1);
  GvcpCapture capture(camera->ip());
  ASSERT_TRUE(capture.started());
  device->close();
  const std::vector<Packet> packets = capture.Stop(4);
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const Packet& p : packets) {
    uint32_t address = 0;
    uint32_t value = 0;
    if (p.WriteReg(address, value)) writes.emplace_back(address, value);
  }
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{kPrivilegeRegister, 0}, {kAltControlRegister, 0}};
  EXPECT_EQ(writes, expected);
}

// --- failed opens give control back ------------------------------------------------------------------

struct FailureCase {
  const char* name;
  const char* scenario;
  int mode;
  QZ_STATE result;
  const char* line;
  std::vector<uint32_t> released;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GigeDeviceOpenFailure : public GigeDeviceTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GigeDeviceOpenFailure, ReleasesWhicheverRegisterTookControl) {
  const FailureCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(c.scenario, c.mode));
  EXPECT_EQ(Open(*device, *camera), c.result);
  EXPECT_FALSE(Access::Opened(*device));
  EXPECT_TRUE(log.Has('E', camera->ip() + c.line)) << c.line;
  EXPECT_TRUE(log.Has('E', camera->ip() + " open_dev failed"));
  std::vector<std::string> expected;
  for (uint32_t r : c.released) expected.push_back(Hex8(r));
  EXPECT_EQ(ZeroWrites(*camera), expected);
  EXPECT_EQ(camera->Events("privilege_released").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Gige, GigeDeviceOpenFailure,
    ::testing::Values(
        FailureCase{
            "version_text_unreadable",
            R"({"faults": [{"command": "READMEM", "address": "0x88", "action": "status", "status": "0x8003"}]})",
            0,
            QZ_E_GET_DEVICEINFO_ERROR,
            " get_device_base_info failed",
            {kControlRegister}},
        FailureCase{"status_unreadable",
                    R"({"faults": [{"command": "READREG", "address": "0x10000064", "action": "status"}]})",
                    0,
                    QZ_E_GET_DEVICEINFO_ERROR,
                    " get_device_info_extend failed",
                    {kControlRegister}},
        // A feature register that stays unreadable after its second read fails the forced refresh.
        FailureCase{"feature_register_unreadable",
                    R"({"faults": [{"command": "READREG", "address": "0x1000209C", "action": "status"}]})",
                    0,
                    QZ_E_GET_DEVICEINFO_ERROR,
                    " get_device_info_extend failed",
                    {kControlRegister}},
        FailureCase{"firmware_too_new_alternative",
                    R"({"identity": {"firmware": "V2.0_230101"}, "privilege": {"deny": ["0x0A00"]}})",
                    2,
                    QZ_E_API_NEED_UPDATE,
                    " open_dev failed",
                    {kAltControlRegister, kPrivilegeRegister}}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// A register that fails once is read again and the open goes on.
TEST_F(GigeDeviceOpen, ARegisterThatFailsOnceIsReadAgain) {
  ASSERT_NO_FATAL_FAILURE(
      StartOpen(R"({"faults": [{"command": "READREG", "address": "0x1000209C", "action": "status", "times": 1}]})"));
  unsigned int exposure = 0;
  EXPECT_TRUE(device->get_one_param(QZ_INT_FIRST_EXPOSURE, exposure, true));
  EXPECT_EQ(exposure, 1000u);
  EXPECT_EQ(camera->Events("fault").size(), 1u);
}

// --- feature values ----------------------------------------------------------------------------------

uint32_t RegisterOf(int feature_id) {
  uint32_t address = 0;
  SQAPI::FindFeatureRegister(feature_id, address);
  return address;
}

// A saved feature: write, save, read-back, cached; the same value again sends nothing.
TEST_F(GigeDeviceValues, SavedFeatureIsWrittenSavedReadBackAndThenShortCut) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  GvcpCapture capture(camera->ip());
  ASSERT_TRUE(capture.started());
  log.Mark();
  EXPECT_TRUE(device->enabled_capability(QZ_INT_FIRST_EXPOSURE, 500));
  EXPECT_TRUE(device->enabled_capability(QZ_INT_FIRST_EXPOSURE, 500));
  unsigned int marker = 0;
  ASSERT_TRUE(device->get_reg<unsigned int>(0x10007000, marker, 2000));  // ends what the capture must see
  const std::vector<Packet> packets = capture.Stop(8);
  // The heartbeat's reads (the beat and its polls) interleave; the requests end at the marker.
  const std::vector<std::string> heartbeat = {"00000a00", "00000938", "10002038", "10002034", "00000670",
                                              "10007030", "10007034", "10002230", "10000064"};
  std::vector<std::string> requests;
  for (const Packet& p : packets) {
    if (p.from_camera) continue;
    const std::string request = p.payload.substr(4, 4) + ":" + p.payload.substr(16);
    if (request.compare(0, 5, "0080:") == 0 &&
        std::find(heartbeat.begin(), heartbeat.end(), request.substr(5)) != heartbeat.end()) {
      continue;
    }
    requests.push_back(request);
    if (request == "0080:10007000") break;
  }
  const std::vector<std::string> expected = {
      "0082:" + Hex8(kExposureRegister).substr(2) + "000001f4",
      "0082:" + Hex8(RegisterOf(QZ_CMD_SAVE_PARAM)).substr(2) + "00000001",
      "0080:" + Hex8(kExposureRegister).substr(2),
      "0080:10007000",
  };
  std::vector<std::string> lower;
  for (std::string e : expected) {
    for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    lower.push_back(e);
  }
  EXPECT_EQ(requests, lower);
  EXPECT_EQ(log.Count('I', "] equal value, value:500"), 1);
  EXPECT_EQ(log.Count('I', " params_[QZ_INT_FIRST_EXPOSURE] equal value, value:500"), 1);
  unsigned int cached = 0;
  EXPECT_TRUE(Access::Cached(*device, QZ_INT_FIRST_EXPOSURE, cached));
  EXPECT_EQ(cached, 500u);
}

// The camera clamps to 400: the write fails, the cache takes 400, and both the requested and the
// original value are sent again later (the original one would be skipped if the cache kept it).
TEST_F(GigeDeviceValues, ReadBackMismatchFailsAndTheCacheTakesTheCameraValue) {
  ASSERT_NO_FATAL_FAILURE(StartOpen(R"({"features": {"1001": {"value": 1000, "max": 400}}})"));
  const auto exposure_writes = [&] {
    return EventsWith(*camera, "register_written", {"\"address\": \"" + Hex8(kExposureRegister) + "\""}).size();
  };
  EXPECT_FALSE(device->enabled_capability(QZ_INT_FIRST_EXPOSURE, 500));
  EXPECT_TRUE(log.Has('E', " get new register value:400 not same as set value:500"));
  unsigned int cached = 0;
  EXPECT_TRUE(device->get_one_param(QZ_INT_FIRST_EXPOSURE, cached, true));
  EXPECT_EQ(cached, 400u);
  EXPECT_EQ(exposure_writes(), 1u);
  EXPECT_FALSE(device->enabled_capability(QZ_INT_FIRST_EXPOSURE, 1000));
  EXPECT_EQ(exposure_writes(), 2u);
  EXPECT_FALSE(device->enabled_capability(QZ_INT_FIRST_EXPOSURE, 500));
  EXPECT_EQ(exposure_writes(), 3u);
  EXPECT_TRUE(device->enabled_capability(QZ_INT_FIRST_EXPOSURE, 400));  // what the camera holds: nothing sent
  EXPECT_EQ(exposure_writes(), 3u);
}

// Calls on a closed device: the first refusal at ERROR, later ones at DEBUG, and the count of the run
// once the device is open again.
TEST_F(GigeDeviceValues, RefusalsWhileClosedAreCountedAndSummedUpOnceOpen) {
  ASSERT_NO_FATAL_FAILURE(Start());
  int port = 3956;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(device->enabled_capability(QZ_INT_GAIN, 2));
  const std::string line = "enabled_capability  enabled_capability error, device not open";
  EXPECT_EQ(log.Count('E', line), 1);
  EXPECT_EQ(log.Count('D', line), 3);
  ASSERT_EQ(device->open(camera->ip(), port, kLocal), QZ_SUCCESS);
  EXPECT_TRUE(device->enabled_capability(QZ_INT_GAIN, 2));
  EXPECT_EQ(log.Count('E', "enabled_capability " + camera->ip() + " enabled_capability error, device not open 3"), 1);
  EXPECT_EQ(EventsWith(*camera, "register_written", {Hex8(RegisterOf(QZ_INT_GAIN))}).size(), 1u);
}

// Host-side features, commands, stream enables, always-written ids and unmapped ids.
TEST_F(GigeDeviceValues, SpecialIdsCommandsAndSideEffects) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  const size_t writes = camera->Events("register_written").size();

  EXPECT_TRUE(device->enabled_capability(QZ_INT_GVSP_PACKET_SIZE, 9000));
  EXPECT_EQ(Access::PacketSize(*device), 9000);
  EXPECT_TRUE(device->enabled_capability_bool(QZ_BOOL_ENABLE_AUTO_RECONNECT, false));
  EXPECT_FALSE(Access::AutoReconnect(*device));
  EXPECT_EQ(camera->Events("register_written").size(), writes);  // nothing sent for host-side features
  unsigned int value = 7;
  EXPECT_TRUE(device->get_one_param(QZ_INT_GVSP_PACKET_SIZE, value, false));
  EXPECT_EQ(value, 9000u);
  EXPECT_TRUE(device->get_one_param(QZ_BOOL_ENABLE_AUTO_RECONNECT, value, false));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(device->get_one_param(QZ_BOOL_ENABLE_IMU, value, false));
  EXPECT_EQ(value, 0u);

  EXPECT_TRUE(device->enabled_capability(QZ_BOOL_ENABLE_SYNC_FRAME, 1));
  EXPECT_TRUE(Access::SyncFrame(*device));
  EXPECT_TRUE(log.Has('W', " enable sync frame:1"));
  EXPECT_TRUE(Access::DepthEnabled(*device));
  EXPECT_TRUE(device->enabled_capability(QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 0));
  EXPECT_FALSE(Access::DepthEnabled(*device));

  // Always written, even when the cache holds the value.
  const auto glare = [&] {
    return EventsWith(*camera, "register_written", {Hex8(RegisterOf(QZ_INT_3D_AUTO_EXPOSURE_LEVEL))}).size();
  };
  EXPECT_TRUE(device->enabled_capability(QZ_INT_3D_AUTO_EXPOSURE_LEVEL, 50));
  EXPECT_TRUE(device->enabled_capability(QZ_INT_3D_AUTO_EXPOSURE_LEVEL, 50));
  EXPECT_EQ(glare(), 2u);

  EXPECT_FALSE(device->enabled_capability(QZ_INT_3D_ORIGIN_WIDTH, 1));  // an id without a register
  EXPECT_TRUE(log.Has('E', " enabled_capability failed, not find this type:QZ_INT_3D_ORIGIN_WIDTH value:1"));
  EXPECT_FALSE(device->get_one_param(QZ_INT_3D_ORIGIN_WIDTH, value, false));
  EXPECT_TRUE(log.Has('E', " get_one_param failed, not find this type:" + std::to_string(QZ_INT_3D_ORIGIN_WIDTH)));

  // Resetting the parameters closes the device->
  EXPECT_TRUE(device->enabled_capability(QZ_CMD_RESET_PARAM, 1));
  EXPECT_FALSE(Access::Opened(*device));
  EXPECT_EQ(EventsWith(*camera, "register_written", {Hex8(RegisterOf(QZ_CMD_RESET_PARAM)), "\"value\": 1,"}).size(),
            1u);
}

// Reads: the cache first; a camera read of an uncached id is answered and kept; a failed read is a
// failure and leaves the caller's value alone.
TEST_F(GigeDeviceValues, ReaderKeepsCameraValuesAndReportsFailedReads) {
  ASSERT_NO_FATAL_FAILURE(
      StartConnected(R"({"faults": [{"command": "READREG", "address": "0x10002044", "action": "status"},
                                      {"command": "READREG", "address": "0x0938", "action": "status", "skip": 1}]})"));
  unsigned int value = 77;
  EXPECT_FALSE(device->get_one_param(QZ_INT_FIRST_EXPOSURE, value, true));  // nothing cached yet
  EXPECT_EQ(value, 77u);
  EXPECT_TRUE(device->get_one_param(QZ_INT_FIRST_EXPOSURE, value, false));
  EXPECT_EQ(value, 1000u);
  unsigned int cached = 0;
  EXPECT_TRUE(Access::Cached(*device, QZ_INT_FIRST_EXPOSURE, cached));
  EXPECT_EQ(cached, 1000u);

  value = 77;
  EXPECT_FALSE(device->get_one_param(QZ_INT_GAIN, value, false));  // the camera refuses the read
  EXPECT_EQ(value, 77u);
  EXPECT_FALSE(Access::Cached(*device, QZ_INT_GAIN, cached));
  EXPECT_TRUE(device->init_params_list({{QZ_INT_GAIN, 3}}));
  EXPECT_FALSE(device->get_one_param(QZ_INT_GAIN, value, false));
  EXPECT_EQ(value, 3u);  // the cached value, but the refresh failed

  EXPECT_TRUE(device->get_one_param(QZ_INT_HEART_TIME, value, false));
  EXPECT_EQ(value, 3000u);
  EXPECT_FALSE(device->get_one_param(QZ_INT_HEART_TIME, value, false));
  EXPECT_EQ(value, 3000u);
}

TEST_F(GigeDeviceValues, FloatFeatures) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"registers": {"0x10002104": {"float": 0.25}}})"));
  EXPECT_FLOAT_EQ(device->get_float_value(QZ_FLOAT_DEVICE_TEMPERATURE), -999.999f);
  EXPECT_FALSE(device->set_float_value(QZ_FLOAT_CONFIDENCE, 0.5f));
  ASSERT_EQ(Open(*device, *camera), QZ_SUCCESS);
  EXPECT_FLOAT_EQ(device->get_float_value(QZ_FLOAT_DEVICE_TEMPERATURE), 0.0f);  // before the first heartbeat
  EXPECT_FLOAT_EQ(device->get_float_value(QZ_FLOAT_CONFIDENCE), 0.25f);
  EXPECT_TRUE(device->set_float_value(QZ_FLOAT_CONFIDENCE, 0.5f));
  EXPECT_FLOAT_EQ(device->get_float_value(QZ_FLOAT_CONFIDENCE), 0.5f);
  EXPECT_FLOAT_EQ(device->get_float_value(QZ_FLOAT_LIGHT_INTENSITY), -999.999f);
  EXPECT_TRUE(log.Has('E', " not support this cmd, get_float_value fialed! cmdtype:QZ_FLOAT_LIGHT_INTENSITY"));
  EXPECT_FALSE(device->set_float_value(QZ_FLOAT_LIGHT_INTENSITY, 1.0f));
  EXPECT_TRUE(log.Has('E', " not support this cmd, set_float_value fialed! cmdtype:QZ_FLOAT_LIGHT_INTENSITY"));
}

// --- device information --------------------------------------------------------------------------

// Without force the first unreadable register ends the refresh with its name; with force every other
// register is still refreshed, and the call fails all the same.
TEST_F(GigeDeviceInfo, CacheRefreshFailsOnAnUnreadableRegisterWithOrWithoutForce) {
  ASSERT_NO_FATAL_FAILURE(
      StartOpen(R"({"faults": [{"command": "READREG", "address": "0x1000209C", "action": "status", "skip": 1}]})"));
  EXPECT_FALSE(device->get_device_info_extend(false));
  EXPECT_TRUE(log.Has('E', " get device extend info failed, reg_addr: QZ_INT_FIRST_EXPOSURE(0x1000209C) "));
  // The camera changes a value behind the host's back; the forced refresh still picks it up.
  ASSERT_TRUE(device->set_reg<unsigned int>(RegisterOf(QZ_INT_GAIN), 9, 2000));
  EXPECT_FALSE(device->get_device_info_extend(true));
  unsigned int gain = 0;
  EXPECT_TRUE(Access::Cached(*device, QZ_INT_GAIN, gain));
  EXPECT_EQ(gain, 9u);
}

// A calibration block that cannot be read again keeps the values the device had: never zeros.
TEST_F(GigeDeviceInfo, FailedCalibrationRereadKeepsThePreviousValuesAndFails) {
  ASSERT_NO_FATAL_FAILURE(
      StartOpen(R"({"faults": [{"command": "READMEM", "address": "0x10008068", "action": "status", "skip": 1}]})"));
  SQAPI::DeviceInfo& info = Access::Info(*device);
  info.rgb_intr[0] = 1.0f;  // shows that the readable blocks are read again

  EXPECT_FALSE(device->enabled_capability(QZ_BOOL_ENABLE_3D_UNDISTORT, 0));
  EXPECT_FLOAT_EQ(info.tof_intr[0], 520.0f);
  EXPECT_FLOAT_EQ(info.rgb_intr[0], 1050.0f);

  EXPECT_FALSE(device->set_roi_offset(8, 4, 600, 400));
  EXPECT_FLOAT_EQ(info.tof_intr[0], 520.0f);
  EXPECT_FLOAT_EQ(info.tof_intr[1], 521.0f);
}

TEST_F(GigeDeviceInfo, RoiIsWrittenInOneListSavedReadBackAndRefusedWhileStreaming) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  const size_t before = camera->Events("register_written").size();
  Access::SetStarted(*device, true);
  EXPECT_FALSE(device->set_roi_offset(8, 4, 600, 400));
  EXPECT_TRUE(log.Has('E', " please stop stream before set_roi_offset"));
  EXPECT_EQ(camera->Events("register_written").size(), before);
  Access::SetStarted(*device, false);

  ASSERT_TRUE(device->set_roi_offset(8, 4, 600, 400));
  const std::pair<int, unsigned> expected[] = {
      {QZ_INT_3D_IMAGE_OFFSET_X, 8}, {QZ_INT_3D_IMAGE_OFFSET_Y, 4}, {TOF_Roi_brx, 600}, {TOF_Roi_bry, 400}};
  for (const auto& e : expected) {
    unsigned int cached = 0;
    EXPECT_TRUE(Access::Cached(*device, e.first, cached)) << e.first;
    EXPECT_EQ(cached, e.second) << e.first;
    EXPECT_EQ(EventsWith(*camera, "register_written",
                         {Hex8(RegisterOf(e.first)), "\"value\": " + std::to_string(e.second) + ","})
                  .size(),
              1u)
        << e.first;
  }
  EXPECT_EQ(EventsWith(*camera, "register_written", {Hex8(RegisterOf(QZ_CMD_SAVE_PARAM))}).size(), 1u);
}

TEST_F(GigeDeviceInfo, ImageSizesRefreshTheCacheAndTheRawSizeBlock) {
  ASSERT_NO_FATAL_FAILURE(
      StartConnected(R"({"features": {"1080": 320, "1081": 240}, "memory": {"raw_size_info_addr": {"hex": "a1b2"}}})"));
  SQAPI::ImageSizeInfo sizes;
  ASSERT_TRUE(device->get_image_size(sizes, true));
  EXPECT_EQ(sizes.tof_width, 640);
  EXPECT_EQ(sizes.tof_height, 480);
  EXPECT_EQ(sizes.rgb_width, 1280);
  EXPECT_EQ(sizes.rgb_height, 960);
  EXPECT_EQ(sizes.raw_width, 640);
  EXPECT_EQ(sizes.dtof_height, 240);
  EXPECT_EQ(sizes.raw_size_info[0], 0xa1);
  EXPECT_EQ(sizes.raw_size_info[1], 0xb2);
  unsigned int cached = 0;
  EXPECT_TRUE(Access::Cached(*device, QZ_INT_DTOF_IMAGE_WIDTH, cached));
  EXPECT_EQ(cached, 320u);
  EXPECT_EQ(Access::CacheSize(*device), 8u);
}

// The id is written over the whole block, so a shorter one leaves nothing of a longer one.
TEST_F(GigeDeviceInfo, CustomIdReplacesTheWholeBlock) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  std::string id;
  ASSERT_TRUE(device->set_custom_id("a-rather-long-custom-identifier"));
  ASSERT_TRUE(device->set_custom_id("short"));
  ASSERT_TRUE(device->get_custom_id(id));
  EXPECT_EQ(id, "short");
  const std::string full(128, 'x');
  ASSERT_TRUE(device->set_custom_id(full));
  ASSERT_TRUE(device->get_custom_id(id));
  EXPECT_EQ(id, full);
  EXPECT_FALSE(device->set_custom_id(full + "y"));
  ASSERT_TRUE(device->get_custom_id(id));
  EXPECT_EQ(id, full);
}

TEST_F(GigeDeviceInfo, IdentityAndAddressWrites) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_FALSE(device->set_camera_ipv4("10.1.2.3", "255.255.255.0", "10.1.2.1"));
  EXPECT_TRUE(log.Has('E', "set_camera_ipv4 camera_0__3956not open"));
  ASSERT_EQ(Open(*device, *camera), QZ_SUCCESS);
  const std::string name = Access::Info(*device).GetDeviceName(false);

  // Each identity block holds 16 bytes.
  EXPECT_TRUE(device->set_camera_info("02515a000009", "", "QZNEW00000000001"));
  const auto texts = [&](uint32_t block) {
    std::vector<std::string> out;
    for (const std::string& e : EventsWith(*camera, "memory_written", {"\"address\": \"" + Hex8(block) + "\""})) {
      out.push_back(WrittenText(e));
    }
    return out;
  };
  EXPECT_EQ(texts(SQAPI::reg::MODIFY_MAC_ADDR), std::vector<std::string>{"02515a000009"});
  EXPECT_TRUE(texts(SQAPI::reg::MODIFY_SN_ADDR).empty());
  EXPECT_EQ(texts(SQAPI::reg::MODIFY_VENID_ADDR), std::vector<std::string>{"QZNEW00000000001"});
  EXPECT_TRUE(log.Has('W', name + " set_camera_info, ret:1 cameraid:QZNEW00000000001"));

  const size_t before = camera->Events("register_written").size();
  EXPECT_FALSE(device->set_camera_ipv4(kLocal, "255.255.255.0", "10.1.2.1"));
  EXPECT_TRUE(log.Has('E', std::string("modify dst ip:") + kLocal + " is same as local host ip:" + kLocal));
  EXPECT_FALSE(device->set_camera_ipv4("10.1.2.3", "", "10.1.2.1"));
  EXPECT_TRUE(log.Has('E', "set_camera_ipv4 " + name + "mask param illegal"));
  EXPECT_EQ(camera->Events("register_written").size(), before);

  EXPECT_TRUE(device->set_camera_ipv4("10.1.2.3", "255.255.255.0", "10.1.2.1"));
  EXPECT_EQ(EventsWith(*camera, "register_written", {"\"address\": \"0x0000064C\"", "\"value\": 167838211,"}).size(),
            1u);
  EXPECT_EQ(EventsWith(*camera, "register_written", {"\"address\": \"0x0000065C\"", "\"value\": 4294967040,"}).size(),
            1u);
  EXPECT_EQ(EventsWith(*camera, "register_written", {"\"address\": \"0x0000066C\"", "\"value\": 167838209,"}).size(),
            1u);
  EXPECT_TRUE(log.Has('W', name + " set_camera_ipv4, ret:1 src_ip:" + camera->ip() +
                               " dst_ip:10.1.2.3 mask:255.255.255.0 getway:10.1.2.1"));
}

// --- the two-TOF model: calibration texts -------------------------------------------------------------

TEST_F(GigeDeviceInfo, TwoTofModelReadsBothCalibrationTexts) {
  ASSERT_NO_FATAL_FAILURE(StartOpen(R"({"identity": {"model_code": 30}})"));
  EXPECT_EQ(Access::RetryCount(*device), 100);
  EXPECT_EQ(Access::NoDataLimit(*device), 50);
  const SQAPI::DeviceInfo& info = Access::Info(*device);
  EXPECT_EQ(info.device_type, 4002);
  EXPECT_FLOAT_EQ(info.tof_intr[0], 520.0f);
  EXPECT_FLOAT_EQ(info.tof_intr2[0], 520.5f);
  EXPECT_FLOAT_EQ(info.rgb_intr2[0], 1050.0f);
  EXPECT_FLOAT_EQ(info.tof_rgb_extr2[9], 25.0f);
  EXPECT_FLOAT_EQ(info.virtual_tof_extr[0], 1.0f);
  // Five TOF coefficients, then five RGB ones, then zeros.
  const float coefficients[10] = {-0.12f, 0.03f, 0.001f, -0.002f, 0.0f, 0.05f, -0.01f, 0.0005f, 0.0004f, 0.0f};
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(info.dist_coeffs[i], coefficients[i]) << i;
  for (int i = 10; i < 19; ++i) EXPECT_EQ(info.dist_coeffs2[i], 0.0f) << i;
  EXPECT_NE(info.tof1_calib_string.find("\"Intr_TOF\""), std::string::npos);
  EXPECT_TRUE(log.Has('W', " tof1 unified_depth:1"));
  EXPECT_TRUE(log.Has('W', " tof2 unified_depth:1"));
  EXPECT_TRUE(log.Has('W', " TOF_RGB_DistCoeffs2 -0.12 0.03 0.001 -0.002 0 0.05 -0.01 0.0005 0.0004 0 0 0"));

  // Written to camera 1 over a longer text and read back whole, nothing of the old text after it.
  std::string text = R"({"Intr_TOF":[600,601,300,200]})";
  EXPECT_EQ(device->operate_camera_intr(text, 1, false), QZ_SUCCESS);
  std::string back;
  EXPECT_EQ(device->operate_camera_intr(back, 1, true), QZ_SUCCESS);
  EXPECT_EQ(back, text);
  EXPECT_FLOAT_EQ(info.tof_intr2[0], 600.0f);
  EXPECT_FLOAT_EQ(info.rgb_intr2[0], 1050.0f);  // not in the new text: kept
}

// An unreadable calibration text is logged and the open goes on; a camera index other than 0 and 1 is
// refused before any request.
TEST_F(GigeDeviceInfo, TwoTofModelOpensWithoutItsCalibrationTexts) {
  ASSERT_NO_FATAL_FAILURE(StartOpen(R"({"identity": {"model_code": 30},
                            "faults": [{"command": "READMEM", "address": ["0x1002E1F0", "0x1002EDF0"],
                                        "action": "status", "status": "0x8003"}]})"));
  EXPECT_TRUE(log.Has('E', " operate_camera_intr json failed, camera_index:0 is_read:1"));
  EXPECT_TRUE(log.Has('E', " operate_camera_intr json failed, camera_index:1 is_read:1"));
  EXPECT_EQ(Access::Info(*device).tof_intr[0], 0.0f);

  const size_t faults = camera->Events("fault").size();
  std::string text = "{}";
  EXPECT_EQ(device->operate_camera_intr(text, 2, true), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(device->operate_camera_intr(text, 2, false), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(device->operate_camera_intr(text, -1, true), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(log.Has('E', " operate_camera_intr failed, not support camera_index:2"));
  EXPECT_EQ(camera->Events("fault").size(), faults);
  EXPECT_EQ(
      camera->Events("memory_written", [](const std::string& e) { return e.find("0x1002E") != std::string::npos; })
          .size(),
      0u);
}

}  // namespace
