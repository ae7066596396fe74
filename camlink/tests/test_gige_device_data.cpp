// Device-layer pieces that need no camera: the firmware-version reading, calibration blocks and texts
// into the device record, and the address checks of an open that come before any traffic.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "calibration_data.h"
#include "device_gige.h"
#include "device_gige_test_access.h"
#include "firmware_version.h"
#include "log_capture.h"

namespace {

using SQAPI::FirmwareVerdict;
using Access = SQAPI::DeviceGigeTestAccess;

// --- firmware version -------------------------------------------------------------------------------

struct VersionCase {
  // The case name is what PrintTo and the test-name generator below print, so a failure shows this
  // label instead of the struct's raw bytes.
  const char* name;
  const char* version;
  int device_type;
  FirmwareVerdict verdict;
  // resend, tcp file, avoid io, algor, preget size, lower
  bool flags[6];
  // Expected result of FirmwareTakesHostTime, which is given both the check and the device type.
  bool host_time;
};

// gtest finds PrintTo through argument-dependent lookup, so it must stay in the same namespace as
// VersionCase.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class FirmwareVersion : public ::testing::TestWithParam<VersionCase> {};

// Each case is checked three ways: the verdict, the six capability flags, and the host-time
// answer, which also depends on the device type.
TEST_P(FirmwareVersion, FlagsVerdictAndHostTime) {
  const VersionCase& c = GetParam();
  const SQAPI::FirmwareCheck check = SQAPI::CheckFirmwareVersion(c.version, c.device_type);
  EXPECT_EQ(check.verdict, c.verdict);
  const SQAPI::DeviceVersionFlags& f = check.flags;
  // got is built in the same order as VersionCase::flags, so index i compares the same flag, and
  // the "flag i" message names which one differed.
  const bool got[6] = {f.resend_req_enable, f.tcpfile_transmission_enable, f.avoid_io_result_enable,
                       f.support_algor,     f.support_preget_imagesize,    f.dev_ver_lower};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.flags[i]) << "flag " << i;
  // The last two cases share a four-part version and verdict yet expect opposite host-time answers
  // (1003 with _230629 gives false, 1005 with _230628 gives true), so the device type matters
  // here.
  EXPECT_EQ(SQAPI::FirmwareTakesHostTime(check, c.device_type), c.host_time);
}

// The lambda turns each case name into the test name; gtest needs these to be unique and made of
// letters, digits and underscores, which every name here keeps.
INSTANTIATE_TEST_SUITE_P(
    Gige, FirmwareVersion,
    ::testing::Values(
        VersionCase{"r5_older_than_230720", "1.0.0.1_230715", 2002, FirmwareVerdict::kFourPartOk,
                    {true, true, true, true, true, true}, true},
        VersionCase{"r5_230801", "1.0.0.1_230801", 2002, FirmwareVerdict::kFourPartOk,
                    {true, true, true, true, true, false}, true},
        VersionCase{"r5_minimum_is_230210", "1.0.0.1_230215", 2002, FirmwareVerdict::kFourPartOk,
                    {false, false, false, false, false, true}, true},
        VersionCase{"below_minimum", "1.2.0.0_230301", 2003, FirmwareVerdict::kFourPartLower,
                    {false, false, false, false, false, true}, false},
        VersionCase{"between_algor_and_preget", "1.2.0.0_230320", 2003, FirmwareVerdict::kFourPartOk,
                    {false, false, false, true, false, false}, true},
        VersionCase{"major_v2", "V2.0_230101", 2003, FirmwareVerdict::kMajorHigher,
                    {false, false, false, false, false, false}, false},
        VersionCase{"major_v1", "V1.3_230101", 2003, FirmwareVerdict::kMajorV1,
                    {false, false, false, true, true, false}, true},
        VersionCase{"major_v0", "V0.9_230101", 2003, FirmwareVerdict::kMajorLower,
                    {false, false, false, false, false, true}, false},
        // Plain text order: a letter after the underscore sorts after every date.
        VersionCase{"beta_suffix", "1.0.0.1_beta", 2003, FirmwareVerdict::kFourPartOk,
                    {true, true, true, true, true, false}, true},
        VersionCase{"no_underscore", "1.0.0.0", 2003, FirmwareVerdict::kNoUnderscore,
                    {false, false, false, false, false, true}, false},
        VersionCase{"empty", "", 2003, FirmwareVerdict::kNoUnderscore,
                    {false, false, false, false, false, true}, false},
        VersionCase{"no_dot", "V1_230101", 2003, FirmwareVerdict::kNoDot,
                    {false, false, false, false, false, true}, false},
        VersionCase{"q6pro_after_230629_no_time", "1.4.0.0_230629", 1003, FirmwareVerdict::kFourPartOk,
                    {true, true, true, true, true, false}, false},
        VersionCase{"q6_before_230629_time", "1.4.0.0_230628", 1005, FirmwareVerdict::kFourPartOk,
                    {true, true, true, true, true, false}, true}),
    [](const ::testing::TestParamInfo<VersionCase>& i) { return std::string(i.param.name); });

// --- calibration ---------------------------------------------------------------------------------

TEST(CalibrationData, BlockOfDoublesBecomesFloatsInOrder) {
  // Each of 520.25, -0.125 and 1e6 is exactly representable as a float, so EXPECT_FLOAT_EQ checks
  // an exact conversion.
  const double values[3] = {520.25, -0.125, 1e6};
  // The block carries the doubles' raw bytes in host byte order.
  unsigned char block[sizeof values];
  std::memcpy(block, values, sizeof values);
  // One spare slot holds 7 so the test can show that exactly count floats are written.
  float out[4] = {7, 7, 7, 7};
  SQAPI::DoublesToFloats(block, out, 3);
  EXPECT_FLOAT_EQ(out[0], 520.25f);
  EXPECT_FLOAT_EQ(out[1], -0.125f);
  EXPECT_FLOAT_EQ(out[2], 1e6f);
  EXPECT_EQ(out[3], 7.0f);
}

TEST(CalibrationData, BlockShorterThanTheValuesIsRefused) {
  const double values[2] = {1.5, 2.5};
  unsigned char block[sizeof values];
  std::memcpy(block, values, sizeof values);
  float out[3] = {7, 7, 7};
  // A 15-byte block for two doubles, a null pointer claiming 16 bytes, and a request for three
  // doubles from a 16-byte block are all refused.
  EXPECT_FALSE(SQAPI::DoublesToFloats(wire::Bytes(block, sizeof block - 1), out, 2));
  EXPECT_FALSE(SQAPI::DoublesToFloats(wire::Bytes(nullptr, 16), out, 2));
  EXPECT_FALSE(SQAPI::DoublesToFloats(block, out, 3));
  // A refused call writes nothing, so out[0] keeps its 7.
  EXPECT_EQ(out[0], 7.0f);
  // A count of zero needs no bytes and succeeds.
  EXPECT_TRUE(SQAPI::DoublesToFloats(block, out, 0));
}

// Builds a JSON array of consecutive integers, so Numbers(1, 3) gives "[1,2,3]" and a count of 0
// gives "[]".
std::string Numbers(int first, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(first + i);
  return text + "]";
}

// Only the first camera's arrays go into the bundle; tof_intr2 and virtual_tof_extr2 stay outside
// it, so overflow into them would show.
SQAPI::CalibrationArrays CameraZero(SQAPI::DeviceInfo& info) {
  return {info.tof_intr, info.rgb_intr, info.tof_rgb_extr, info.virtual_tof_extr, info.dist_coeffs};
}

// Arrays longer than their destination fill it and stop there: the record's next fields keep their
// values (an extrinsics array of 18 numbers would otherwise run into the next intrinsics).
TEST(CalibrationData, ArraysNeverRunPastTheirDestination) {
  SQAPI::DeviceInfo info;
  // Sentinels on fields outside the bundle; the reader must leave them as they are.
  for (float& v : info.tof_intr2) v = -1;
  for (float& v : info.virtual_tof_extr2) v = -2;
  // Every array is longer than its destination: for example, Intr_TOF gets 1..20, while the
  // expectations below show only 1..18 landing in tof_intr.
  std::string json = R"({"Intr_TOF":)" + Numbers(1, 20) + R"(,"RDtoRGB":)" + Numbers(100, 18) +
                     R"(,"RDtoVirtualTOF":)" + Numbers(200, 18) + R"(,"distCoeffs_TOF":)" + Numbers(300, 18) +
                     R"(,"distCoeffs_RGB":)" + Numbers(400, 18) + "}";
  SQAPI::ReadCalibrationText(json, CameraZero(info));
  EXPECT_EQ(info.tof_intr[17], 18.0f);
  // Twelve extrinsic values fit, so index 11 holds 100 + 11.
  EXPECT_EQ(info.tof_rgb_extr[11], 111.0f);
  EXPECT_EQ(info.virtual_tof_extr[11], 211.0f);
  for (float v : info.tof_intr2) EXPECT_EQ(v, -1.0f);
  for (float v : info.virtual_tof_extr2) EXPECT_EQ(v, -2.0f);
  // 18 TOF coefficients leave one place for the RGB ones.
  EXPECT_EQ(info.dist_coeffs[17], 317.0f);
  // The TOF coefficients fill indices 0..17 with 300..317, and the single place left at index 18
  // takes the first RGB value, 400.
  EXPECT_EQ(info.dist_coeffs[18], 400.0f);
}

TEST(CalibrationData, RgbCoefficientsFollowTheTofOnesAndAbsentKeysKeepTheirArrays) {
  SQAPI::DeviceInfo info;
  for (float& v : info.rgb_intr) v = 9;
  for (float& v : info.dist_coeffs) v = 5;
  // There is no key for RGB intrinsics, so rgb_intr must keep its 9s; the unified_depth key
  // touches none of the checked arrays.
  std::string json = R"({"Intr_TOF":[520,521,320.5,240.5],"TDtoRGB":[1,2,3,4,5,6,7,8,9,10,11,12],)"
                     R"("distCoeffs_TOF":[-0.12,0.03,0.001],"distCoeffs_RGB":[0.05,-0.01],"unified_depth":true})";
  SQAPI::ReadCalibrationText(json, CameraZero(info));
  EXPECT_EQ(info.tof_intr[0], 520.0f);
  EXPECT_EQ(info.tof_intr[4], 0.0f);  // only the values of the text are copied, the rest was zero
  for (float v : info.rgb_intr) EXPECT_EQ(v, 9.0f);
  // The two RGB coefficients follow directly after the three TOF ones at indices 3 and 4.
  const float expected[6] = {-0.12f, 0.03f, 0.001f, 0.05f, -0.01f, 0.0f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(info.dist_coeffs[i], expected[i]) << i;
  // Indices 5 to 18 were set to 5 before the call but are expected to be 0, so present coefficient
  // keys rewrite the whole array.
  for (int i = 6; i < 19; ++i) EXPECT_EQ(info.dist_coeffs[i], 0.0f) << i;
}

// Unparseable text must leave the record untouched, with no exception expected by the test.
TEST(CalibrationData, TextThatIsNotJsonChangesNothing) {
  SQAPI::DeviceInfo info;
  for (float& v : info.tof_intr) v = 3;
  std::string json = "not json";
  SQAPI::ReadCalibrationText(json, CameraZero(info));
  for (float v : info.tof_intr) EXPECT_EQ(v, 3.0f);
}

// --- open: the checks before any traffic -----------------------------------------------------------

TEST(GigeOpen, AddressTextsThatAreNotDottedIpv4AreRefusedBeforeAnySocket) {
  // The addresses carry a port suffix, a host name, three parts, an octet above 255, no text at
  // all, and a leading space.
  for (const char* ip : {"192.168.1.10:3956", "camera", "192.168.1", "192.168.1.256", "", " 192.168.1.10"}) {
    // A fresh capture each round keeps one address's messages apart from the next.
    testutil::LogCapture log;
    SQAPI::DeviceGige device(0, 0);
    int port = -1;
    EXPECT_EQ(device.open(ip, port, ""), QZ_E_INPUT_ILLEGAL) << ip;
    // The port is expected to become 3956 even though the address is refused; it started at -1.
    EXPECT_EQ(port, 3956) << ip;
    // The message is the address text followed directly by "Device: Open error...", with no
    // separator between them.
    EXPECT_TRUE(log.Has('E', std::string(ip) + "Device: Open error, IP Format Error")) << ip;
    // Neither a socket nor the opened state may exist after the refusal.
    EXPECT_FALSE(Access::SocketOpen(device)) << ip;
    EXPECT_FALSE(Access::Opened(device)) << ip;
  }
}

// No host address shares the camera's text up to the last dot (loopback is never listed).
TEST(GigeOpen, NoLocalAddressOnTheCameraSubnetGivesMinusOne) {
  testutil::LogCapture log;
  SQAPI::DeviceGige device(0, 0);
  int port = 3956;
  // A well-formed address still fails with QZ_ERROR when no local address matches it, logging both
  // error lines below.
  EXPECT_EQ(device.open("127.201.7.9", port, ""), QZ_ERROR);
  EXPECT_TRUE(log.Has('E', "127.201.7.9 open_dev failed, no availed localip"));
  EXPECT_TRUE(log.Has('E', "127.201.7.9 open_dev failed"));
  EXPECT_FALSE(Access::SocketOpen(device));
}

TEST(GigeOpen, CloseOfANeverOpenedDeviceLogsAndIsHarmlessTwice) {
  testutil::LogCapture log;
  SQAPI::DeviceGige device(2003, 0);
  // close reports true even on a device that was never opened, and a second call does the same.
  EXPECT_TRUE(device.close());
  EXPECT_TRUE(device.close());
  // Each call logs its own warning, so there are two.
  EXPECT_EQ(log.Count('W', " DeviceGige::close exit"), 2);
}

TEST(GigeOpen, TimestampsAreWallClock) {
  // The milliseconds are read first, so us / 1000 cannot be smaller, and the one-second bound
  // leaves room for scheduling delay.
  const int64_t ms = SQAPI::get_timestamp_ms();
  const int64_t us = SQAPI::get_timestamp_us();
  EXPECT_GE(us / 1000, ms);
  EXPECT_LT(us / 1000 - ms, 1000);
  EXPECT_GT(ms, int64_t{1600000000000});  // after September 2020
}

}  // namespace
