// SQAPI::InterfaceGige's typed setters, device JSON texts and parameter files, ROI, camera network
// settings, uploads and the text commands of the on-board applications: on a scripted device object
// (FakeDeviceGige) for the rules, and against the emulated camera for what goes on the wire.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "fake_device_gige.h"
#include "gige_emulator_fixture.h"
#include "gige_interface_probe.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "text/buffer_file.h"

namespace {

using nlohmann::json;
using testutil::EmulatedCamera;
using testutil::FakeDeviceFactory;
using testutil::FakeDeviceGige;
using testutil::InterfaceGigeProbe;
using namespace std::chrono_literals;

// Opening counts as done even when the only problem is the data-fusion library warning.
bool Opened(QZ_STATE r) { return r == QZ_SUCCESS || r == QZ_W_LOAD_DATAFUSELIB_ERROR; }

// Both capability memory blocks are given as a JSON object whose "capability_list" key holds the
// records.
std::string CapabilityList(const json& elements) { return json{{"capability_list", elements}}.dump(); }

// Parameter records: exposures and gain (0..100), the 3-D auto exposure level, the work mode, the
// host-processing feature, the parameter groups and the trigger mode and times.
json Parameters(int trigger_support) {
  // Each record is {name: {min, max, support}}; only trigger_mode's support varies between
  // fixtures. A feature with no record is answered as not supported (see 1503 and 4006 below).
  return json::array({{{"first_exposure", {{"min", 0}, {"max", 4095}, {"support", 1}}}},
                      {{"tof_gain", {{"min", 0}, {"max", 100}, {"support", 1}}}},
                      {{"3d_exposure_level", {{"min", 0}, {"max", 100}, {"support", 1}}}},
                      {{"work_mode", {{"min", 0}, {"max", 1}, {"support", 1}}}},
                      {{"calculate_down", {{"min", 0}, {"max", 0xFFFF}, {"support", 1}}}},
                      {{"custom_param_group", {{"min", 0}, {"max", 10}, {"support", 1}}}},
                      {{"hard_trigger_filter_time", {{"min", 0}, {"max", 100000}, {"support", 1}}}},
                      {{"hard_trigger_min_period", {{"min", 0}, {"max", 100000}, {"support", 1}}}},
                      {{"trigger_mode", {{"min", 0}, {"max", 2}, {"support", trigger_support}}}}});
}

class FakeSetters : public ::testing::Test {
 protected:
  // The script runs when the factory builds the device during OpenAt. `extra` runs first, so the
  // capability blocks and info fields set after it override anything it set under the same keys.
  void Open(const json& functions, int encode_type = 4, const std::string& firmware = "1.4.0.0_240315",
            int device_type = 2003, std::function<void(FakeDeviceGige&)> extra = nullptr, int trigger_support = 3) {
    factory.script = [=](FakeDeviceGige& fake) {
      if (extra) extra(fake);
      fake.memory[SQAPI::reg::CAPABILITY_ADDR] = CapabilityList(Parameters(trigger_support));
      json list = json::array();
      // Each key of the functions object becomes a one-key record, e.g. {"enable_3d_hflip":2}
      // becomes [{"enable_3d_hflip":2}].
      for (const auto& [key, mode] : functions.items()) list.push_back({{key, mode}});
      fake.memory[SQAPI::reg::FUNC_CAPABILITY_ADDR] = CapabilityList(list);
      fake.info.rgb_enc_type = encode_type;
      fake.info.firmware_ver = firmware;
      fake.info.device_type = device_type;
    };
    // A failed ASSERT here only leaves this helper, which is why every caller wraps Open in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(Opened(iface.OpenAt("192.0.2.10"))) << iface.GetLastError();
    // The pointer to the fake the factory built on this open; the fixture never deletes it.
    fake = factory.last;
    name = iface.device_name();
    // Log checks made in a test see only the lines written after opening.
    log.Mark();
  }
  // The camera registers of feature id as the fake keeps them.
  void SetParam(int id, unsigned value) {
    uint32_t address = 0;
    ASSERT_TRUE(SQAPI::FindFeatureRegister(id, address));
    // The register and its parameter value are changed together under the fake's own mutex.
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->registers[address] = value;
    fake->params[id] = value;
  }
  // Counts every recorded call of the given member since the fake was made, including those made
  // while opening.
  size_t CallsOf(const std::string& member) {
    size_t n = 0;
    for (const auto& c : fake->Calls()) n += c.member == member ? 1 : 0;
    return n;
  }

  testutil::LogCapture log;
  FakeDeviceFactory factory;
  // The interface is built before Open installs factory.script; the script is only read when the
  // device is created during OpenAt.
  InterfaceGigeProbe iface{factory.Make()};
  FakeDeviceGige* fake = nullptr;
  std::string name;
};

TEST_F(FakeSetters, IntRangesAndTheAutoExposureRules) {
  ASSERT_NO_FATAL_FAILURE(Open(json::object()));
  // The gain's range comes from the tof_gain record: 100 is accepted as the inclusive maximum,
  // while 101 is refused and never written.
  EXPECT_EQ(iface.SetIntValue(1005, 100), QZ_SUCCESS);
  EXPECT_EQ(fake->Writes(1005), std::vector<unsigned>{100});
  EXPECT_EQ(iface.SetIntValue(1005, 101), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(log.Has('E', name + " QZ_INT_GAIN available range [0, 100]"));
  EXPECT_EQ(fake->Writes(1005).size(), 1u) << "a value out of range is not sent";

  // 3006 unreadable: counts as off.
  EXPECT_EQ(iface.SetIntValue(1001, 5), QZ_SUCCESS);
  // While 3006 counts as off, the 3-D auto exposure level 1036 is refused with a hint to enable
  // it.
  EXPECT_EQ(iface.SetIntValue(1036, 5), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_TRUE(log.Has('E', name + " please enable QZ_BOOL_ENABLE_3D_AUTO_EXPOSURE first QZ_INT_3D_AUTO_EXPOSURE_LEVEL"));

  // With 3006 on, the rule turns around: manual exposure 1001 is refused (its writes stay {5}) and
  // the level 1036 is accepted.
  SetParam(3006, 1);
  log.Mark();
  EXPECT_EQ(iface.SetIntValue(1001, 6), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_TRUE(log.Has('E', name + " please disenable QZ_BOOL_ENABLE_3D_AUTO_EXPOSURE first QZ_INT_FIRST_EXPOSURE"));
  EXPECT_EQ(fake->Writes(1001), std::vector<unsigned>{5});
  EXPECT_EQ(iface.SetIntValue(1036, 7), QZ_SUCCESS);

  // An id without a record is not supported.
  EXPECT_EQ(iface.SetIntValue(1503, 1), QZ_W_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('W', name + "{ QZ_W_NOT_SUPPORT} not support QZ_INT_TOF_FREQMODE"));
}

TEST_F(FakeSetters, OutputFormatAndHostFeaturesSendNothing) {
  ASSERT_NO_FATAL_FAILURE(Open(json::object(), 4));
  // Only calls made after this point are checked for writes.
  const size_t before = fake->Calls().size();
  // The output format 1048 takes 8 and 4 but refuses 6. Like the host-processing value 1078, it is
  // kept on the host side and sends no write of any kind, which the loop below counts.
  EXPECT_EQ(iface.SetIntValue(1048, 8), QZ_SUCCESS);
  EXPECT_EQ(iface.Int(1048).cur_value, 8);
  EXPECT_EQ(iface.SetIntValue(1048, 6), QZ_W_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('E', name + "only support QZ_2D_FORMAT_RGB or keep 4"));
  EXPECT_EQ(iface.SetIntValue(1078, 1), QZ_SUCCESS);
  EXPECT_EQ(iface.Int(1078).cur_value, 1);
  EXPECT_EQ(iface.SetIntValue(1048, 4), QZ_SUCCESS);
  EXPECT_EQ(iface.Int(1048).cur_value, 4);
  size_t writes = 0;
  const std::vector<FakeDeviceGige::Call> calls = fake->Calls();
  for (size_t i = before; i < calls.size(); ++i) {
    const std::string& m = calls[i].member;
    writes += m == "enabled_capability" || m == "write_register" || m == "write_memory" ? 1 : 0;
  }
  EXPECT_EQ(writes, 0u);
  // The channel count of format 4 reaches the channel record with the next encode-type write.
  EXPECT_EQ(iface.SetCapability(1053, 4), QZ_SUCCESS);
  EXPECT_EQ(iface.Int(1046).cur_value, 1);
  // The channel record 1046 reads 1 with format 4 and 3 with format 8, but only after an
  // encode-type write to 1053 picks up the format.
  EXPECT_EQ(iface.SetIntValue(1048, 8), QZ_SUCCESS);
  EXPECT_EQ(iface.SetCapability(1053, 4), QZ_SUCCESS);
  EXPECT_EQ(iface.Int(1046).cur_value, 3);
}

TEST_F(FakeSetters, ParameterGroupsHostStepsApplicationTextAndTriggers) {
  // Trigger support is 1 here, so the trigger commands below are accepted (compare
  // TextCommandsRulesAndRefusals, where it is 3).
  ASSERT_NO_FATAL_FAILURE(Open(json::object(), 4, "1.4.0.0_240315", 2003, nullptr, 1));
  // Loading group 2 is sent to the save register 1075 as 0x10000 + 2 = 0x10002.
  EXPECT_EQ(iface.SetIntValue(1076, 2), QZ_SUCCESS);
  EXPECT_EQ(fake->Writes(1075), std::vector<unsigned>{0x10002}) << "a load is a save with the load flag";
  EXPECT_EQ(CallsOf("get_device_info_extend"), 1u);

  // On a camera without on-board applications only the 2-D steps may move up while one runs.
  SetParam(1065, 1);
  log.Mark();
  // With algorithm mode 1, step value 0x01 is refused, while 0x30 reaches register 1070 unchanged.
  EXPECT_EQ(iface.SetIntValue(1070, 0x01), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_TRUE(log.Has('E', name + "set QZ_INT_ALGORITHM_MODE to 0 first."));
  iface.SetIntValue(1070, 0x30);  // answers what the geometry refresh answers
  EXPECT_EQ(fake->Writes(1070), std::vector<unsigned>{0x30});

  // The application text needs an algorithm mode and goes to the camera as it is.
  EXPECT_EQ(iface.SetStringValue(4005, "{ }"), QZ_SUCCESS);
  EXPECT_EQ(fake->memory[SQAPI::reg::ALGOR_PARAM_ADDR], "{ }");
  // Text that does not parse as JSON is refused with QZ_ERROR; once the algorithm mode is 0, even
  // valid text is refused before any parsing.
  EXPECT_EQ(iface.SetStringValue(4005, "{"), QZ_ERROR);
  SetParam(1065, 0);
  EXPECT_EQ(iface.SetStringValue(4005, "{}"), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_TRUE(log.Has('E', name + " please set QZ_INT_ALGORITHM_MODE first QZ_STRING_ALGORITHM_PARAMS"));

  unsigned time = 500;
  // The filter time goes to 1085, and GetTriggerMinPeriod reads 1086 back into the same variable
  // (77 after SetParam).
  EXPECT_EQ(iface.SpecialControl("SetTriggerFilterTime", &time), QZ_SUCCESS);
  EXPECT_EQ(fake->Writes(1085), std::vector<unsigned>{500});
  SetParam(1086, 77);
  EXPECT_EQ(iface.SpecialControl("GetTriggerMinPeriod", &time), QZ_SUCCESS);
  EXPECT_EQ(time, 77u);

  // Vision-location refusals are written every time.
  log.Mark();
  // Both refusals are logged, so this message is not held back after its first showing, unlike the
  // NULL-string message below.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(iface.SpecialControl("ExportBuildMapFile", const_cast<char*>("map.bin")), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  }
  EXPECT_EQ(log.Count('E', name + "{QZ_E_FUNCTION_CALL_LOGIC_ERROR} algorithm not match, set MODE_VISION_LOCATION "
                                  "first,ExportBuildMapFile current algor_mode:0"),
            2);
}

TEST_F(FakeSetters, FilterLevelOnlyInTheSimpleMode) {
  // The filter text starts in mode 1 with level 0.2, and `extra` also sets an algorithm version.
  ASSERT_NO_FATAL_FAILURE(Open(json::object(), 4, "1.4.0.0_240315", 2003, [](FakeDeviceGige& fake) {
    fake.info.algor_version = "2.3.1";
    fake.memory[SQAPI::reg::FILTER_MEM_ADDR] =
        R"({"filter_mode":1,"filter_simple":{"filter_level":0.2},"filter_module":{"smooth_level":1}})";
  }));
  // Level 1.5 is refused; 0.5 is written into filter_simple of the camera's text and kept as the
  // current value.
  EXPECT_EQ(iface.SetFloatValue(2001, 1.5f), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(iface.SetFloatValue(2001, 0.5f), QZ_SUCCESS);
  EXPECT_FLOAT_EQ(json::parse(fake->memory[SQAPI::reg::FILTER_MEM_ADDR])["filter_simple"]["filter_level"].get<float>(),
                  0.5f);
  EXPECT_FLOAT_EQ(iface.Float(2001).cur_value, 0.5f);
  // In filter mode 1 only the level may change; after 1090 switches to 2, only the smooth level
  // may change and the level is refused.
  EXPECT_EQ(iface.SetIntValue(1091, 2), QZ_E_FUNCTION_CALL_LOGIC_ERROR) << "smooth level needs FILTER_NORMAL";
  EXPECT_EQ(iface.SetIntValue(1090, 2), QZ_SUCCESS);
  EXPECT_EQ(iface.SetFloatValue(2001, 0.1f), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_TRUE(log.Has('E', name + " QZ_FLOAT_FILTER_LEVEL { QZ_E_FUNCTION_CALL_LOGIC_ERROR }, please switch filter "
                                  "mode to FILTER_SIMPLE first"));
}

TEST_F(FakeSetters, NoEncodedStreamNoOutputFormat) {
  // With encode type 0 there is no encoded stream, so the output format cannot be set at all.
  ASSERT_NO_FATAL_FAILURE(Open(json::object(), 0));
  EXPECT_EQ(iface.SetIntValue(1048, 8), QZ_W_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('E', name + "not support"));
}

TEST_F(FakeSetters, BoolAndStringRules) {
  // hflip has support 2, which does not allow setting; build map 3113 has no record at all; hdr
  // has support 1 but is blocked while work mode 1018 is 1.
  ASSERT_NO_FATAL_FAILURE(Open({{"enable_3d_hflip", 2}, {"enable_3d_hdr", 1}, {"enable_custom_id", 1}}));
  EXPECT_EQ(iface.SetBoolValue(3004, true), QZ_W_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('W', name + " not support set:QZ_BOOL_ENABLE_3D_HFLIP"));
  EXPECT_TRUE(fake->Writes(3004).empty());
  EXPECT_EQ(iface.SetBoolValue(3113, true), QZ_W_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('W', name + " not support this type:QZ_BOOL_ENABLE_BUILD_MAP"));
  SetParam(1018, 1);
  EXPECT_EQ(iface.SetBoolValue(3009, true), QZ_E_SETTING_NOT_ALLOWED);
  EXPECT_TRUE(log.Has('E', name + " switch QZ_INT_WORK_MODE first QZ_BOOL_ENABLE_HDR"));
  EXPECT_TRUE(fake->Writes(3009).empty());

  log.Mark();
  // A NULL string is refused and reported with the device-name prefix in GetLastError. Repeating
  // it returns the same error without a second log line.
  EXPECT_EQ(iface.SetStringValue(4010, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(log.Has('E', " input string value is NULL"));
  EXPECT_EQ(iface.GetLastError(), name + " input string value is NULL");
  EXPECT_EQ(iface.SetStringValue(4010, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(log.Count('E', " input string value is NULL"), 1) << "remembering style";

  log.Mark();
  // A 128-character id is the longest accepted; 129 characters are refused with no log line and
  // leave the stored id as it was.
  const std::string id128(128, 'a');
  EXPECT_EQ(iface.SetStringValue(4010, id128.c_str()), QZ_SUCCESS);
  EXPECT_EQ(fake->custom_id, id128);
  EXPECT_EQ(iface.SetStringValue(4010, (id128 + "b").c_str()), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(fake->custom_id, id128);
  EXPECT_EQ(log.Count('E', ""), 0) << "no log line for a long custom id";
  EXPECT_EQ(iface.SetStringValue(4006, "x"), QZ_W_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('W', name + "{ QZ_W_NOT_SUPPORT} not support QZ_STRING_ALGORITHM_VERSION"));

  // With the stream started, a parameter-file import is refused before the path is looked at, so a
  // nonexistent file still gets the stop-stream message.
  fake->started = true;
  EXPECT_EQ(iface.SetStringValue(4008, "/nonexistent/params.bin"), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_TRUE(log.Has('E', name + " stop stream first "));
}

TEST_F(FakeSetters, RoiChecksAndLimits) {
  ASSERT_NO_FATAL_FAILURE(Open(json::object()));
  SetParam(1025, 1);
  // With 1025 set, a call whose last argument is 1 is answered as not supported without any error
  // line.
  EXPECT_EQ(iface.SetRoIOffset(10, 10, 5, 5, 1), QZ_W_NOT_SUPPORT);
  EXPECT_EQ(log.Count('E', ""), 0);
  // The fake records the corner and the far edge: offset (319,239) plus size 1x1 gives
  // {319,239,320,240}.
  EXPECT_EQ(iface.SetRoIOffset(319, 239, 1, 1, 0), QZ_SUCCESS) << "640 x 480 at binning 1: 320 x 240";
  EXPECT_EQ(fake->roi, (std::vector<int>{319, 239, 320, 240}));
  // An offset equal to the maximum width (320) is refused, as is a negative offset.
  EXPECT_EQ(iface.SetRoIOffset(320, 0, 10, 10, 0), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(log.Has('E', name + "{-4} input param illegal, offsetx:320 offsety:0 width:10 height:10 "
                                  "depth_width_max:320 depth_height_max:240"));
  EXPECT_EQ(iface.SetRoIOffset(-1, 0, 10, 10, 0), QZ_E_INPUT_ILLEGAL);
  // 0 + 0x7FFFFFFF is clipped to 320 by 240 rather than overflowing.
  EXPECT_EQ(iface.SetRoIOffset(0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0), QZ_SUCCESS);
  EXPECT_EQ(fake->roi, (std::vector<int>{0, 0, 320, 240})) << "huge sizes are clipped, not wrapped";

  // Either 3106 or work mode 1018 blocks the ROI; only the work-mode refusal is checked for its
  // message.
  SetParam(3106, 1);
  EXPECT_EQ(iface.SetRoIOffset(0, 0, 1, 1, 0), QZ_E_SETTING_NOT_ALLOWED);
  SetParam(3106, 0);
  SetParam(1018, 1);
  EXPECT_EQ(iface.SetRoIOffset(0, 0, 1, 1, 0), QZ_E_SETTING_NOT_ALLOWED);
  EXPECT_TRUE(log.Has('E', name + " switch QZ_INT_WORK_MODE to KEEP_HEARTBEAT first"));

  log.Mark();
  fake->started = true;
  // The started-stream refusal repeats its result but is logged only once.
  EXPECT_EQ(iface.SetRoIOffset(0, 0, 1, 1, 0), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_EQ(iface.SetRoIOffset(0, 0, 1, 1, 0), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_EQ(log.Count('E', name + " device has start stream, please stop it before set roi "), 1);
}

TEST_F(FakeSetters, CameraInfoAndUploadsWithoutADevice) {
  // An interface that was never opened refuses both calls as illegal input.
  InterfaceGigeProbe bare{factory.Make()};
  EXPECT_EQ(bare.UpLoadFiles({"a.txt"}, 4), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(bare.SetCameraInfo("", "", "", "", "", ""), QZ_E_INPUT_ILLEGAL);
  ASSERT_NO_FATAL_FAILURE(Open(json::object()));
  const size_t before = fake->Calls().size();
  // All-empty texts succeed without any call to the device.
  EXPECT_EQ(iface.SetCameraInfo("", "", "", "", "", ""), QZ_SUCCESS);
  EXPECT_EQ(fake->Calls().size(), before) << "empty texts touch nothing";
  fake->opened = false;
  // Once the fake reports itself closed, its not-connected answer is passed through unchanged.
  EXPECT_EQ(iface.SetCameraInfo("192.0.2.20", "255.255.255.0", "192.0.2.1", "", "", ""), QZ_E_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(iface.UpLoadFiles({}, 4), QZ_E_DEVICE_NOT_CONNECTED) << "the device layer's answer";
}

TEST_F(FakeSetters, TextCommandsRulesAndRefusals) {
  ASSERT_NO_FATAL_FAILURE(Open({{"enable_build_map", 1}}));
  int out = 0;
  // An unknown command name is answered as not supported and logs nothing; a known command given a
  // null pointer is refused as illegal input.
  EXPECT_EQ(iface.SpecialControl("Foo", &out), QZ_W_NOT_SUPPORT);
  EXPECT_EQ(log.Count('E', ""), 0);
  EXPECT_EQ(log.Count('W', ""), 0);
  EXPECT_EQ(iface.SpecialControl("GetObstacleIO", nullptr), QZ_E_INPUT_ILLEGAL);

  // Algorithm mode 3 is not an obstacle mode, so GetObstacleIO is refused and the message quotes
  // the current mode.
  SetParam(1065, 3);
  log.Mark();
  EXPECT_EQ(iface.SpecialControl("GetObstacleIO", &out), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_TRUE(log.Has('E', name + "{ QZ_E_FUNCTION_CALL_LOGIC_ERROR } algorithm not match, set MODE_AVOID_OBSTACLE or "
                                  "MODE_AVOID_OBSTACLE2 first, GetObstacleIO current algor_mode:3"));
  // Trigger commands need record 1069 with support 1; this camera's has 3.
  unsigned time = 0;
  EXPECT_EQ(iface.SpecialControl("GetTriggerFilterTime", &time), QZ_W_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('W', name + "{ QZ_W_NOT_SUPPORT} not support QZ_INT_TRIGGER_MODE"));

  // Legacy firmware: the command keys are translated, pose values read inside the command's object.
  for (const char* firmware : {"1.1.49", "1.1.49_240614"}) {
    fake->info.firmware_ver = firmware;
    // 3113 is set to 1 so that StopBuildMap visibly writes 0; the version with and without the
    // date suffix must behave alike.
    SetParam(3113, 1);
    EXPECT_EQ(iface.SpecialControl("ApplicationCommand", const_cast<char*>(R"({"StopBuildMap":{}})")), QZ_SUCCESS)
        << firmware;
    EXPECT_EQ(fake->Writes(3113).back(), 0u) << firmware;
    log.Mark();
    // An unknown command key is refused, and the whole input text is quoted in the message.
    EXPECT_EQ(iface.SpecialControl("ApplicationCommand", const_cast<char*>(R"({"foo":1})")), QZ_E_INPUT_ILLEGAL);
    EXPECT_TRUE(log.Has('E', name + R"( not support, str_input_json:{"foo":1})"));
  }
  // The pose block is erased so the check sees a fresh write: three doubles in native byte order,
  // 3 * 8 = 24 bytes.
  fake->memory.erase(SQAPI::reg::reloc_pose_addr);
  EXPECT_EQ(iface.SpecialControl("ApplicationCommand",
                                 const_cast<char*>(R"({"SetRelocationPose":{"x":1.5,"y":-2,"theta":0.25}})")),
            QZ_SUCCESS);
  const double pose[3] = {1.5, -2.0, 0.25};
  EXPECT_EQ(fake->memory[SQAPI::reg::reloc_pose_addr], std::string(reinterpret_cast<const char*>(pose), 24));

  // Newer firmware takes the text whole.
  for (const char* firmware : {"1.1.100", "1.2.0"}) {
    fake->info.firmware_ver = firmware;
    // The command block is cleared each round so text left by the previous version cannot satisfy
    // the check.
    fake->memory.erase(SQAPI::reg::app_set_cmd_addr);
    const char* command = R"({"StartBuildMap":{}})";
    EXPECT_EQ(iface.SpecialControl("ApplicationCommand", const_cast<char*>(command)), QZ_SUCCESS);
    EXPECT_EQ(fake->memory[SQAPI::reg::app_set_cmd_addr], command) << firmware;
  }
}

TEST_F(FakeSetters, ObstacleModeNeedsAListedZone) {
  ASSERT_NO_FATAL_FAILURE(Open(json::object(), 4, "1.4.0.0_250101", 2002));
  SetParam(1065, 1);
  // Zones 0 and 1 are listed. Zone 2 is refused before any memory or register write; zone 1 sets
  // ZoneIndex in the text, then the obstacle-mode register.
  fake->memory[SQAPI::reg::ALGOR_PARAM_ADDR] = R"({"ZoneIndex":0,"Zones":{"0":{},"1":{}}})";
  int zone = 2;
  EXPECT_EQ(iface.SpecialControl("SetObstacleMode", &zone), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(CallsOf("write_memory") + CallsOf("write_register"), 0u);
  zone = 1;
  EXPECT_EQ(iface.SpecialControl("SetObstacleMode", &zone), QZ_SUCCESS);
  EXPECT_EQ(json::parse(fake->memory[SQAPI::reg::ALGOR_PARAM_ADDR])["ZoneIndex"], 1);
  EXPECT_EQ(fake->registers[SQAPI::reg::z7_obstacle_mode_reg], 1u);
}

// ---- Against the emulated camera: what reaches the wire.

class SettersProbe : public InterfaceGigeProbe {
 public:
  using InterfaceGige::Device;
};

// Turns each pair of hex digits into one byte; a trailing odd digit is dropped, and a non-hex pair
// makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Writes lowercase, two digits per byte with the high nibble first, e.g. 0xFF gives "ff".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex;
}

// Python's json module reads bytes as the same value as expected.
bool PythonJsonEquals(const std::string& bytes, const std::string& expected) {
  // The bytes travel as hex so any byte survives argv. The result is true only if Python prints
  // SAME within 10 seconds; a parse error in Python prints nothing, so it reads as false.
  testutil::ChildProcess python({"python3", "-c",
                                 "import json,sys\n"
                                 "same = json.loads(bytes.fromhex(sys.argv[1])) == json.loads(sys.argv[2])\n"
                                 "print('SAME' if same else 'DIFFERENT', flush=True)",
                                 Hex(bytes), expected});
  return python.WaitForText("SAME", 10s);
}

class EmulatedSetters : public ::testing::Test {
 protected:
  void StartAndOpen(const json& scenario = json::object()) {
    // An empty scenario is passed as an empty string rather than "{}".
    camera = std::make_unique<EmulatedCamera>(scenario.empty() ? "" : scenario.dump());
    ASSERT_TRUE(camera->ready()) << camera->output();
    ASSERT_TRUE(Opened(iface.Open(*camera))) << iface.GetLastError();
    name = iface.device_name();
    log.Mark();
  }
  // The bytes of every memory write at address, in order (waits for at least n of them).
  std::vector<std::string> MemoryWrites(uint32_t address, size_t n = 0) {
    char text[16];
    // The address is formatted as "0x" plus eight uppercase digits, to match the event text, and
    // events are picked by substring.
    std::snprintf(text, sizeof text, "0x%08X", address);
    std::vector<std::string> out;
    for (const std::string& line : camera->WaitEvents("memory_written", n, [&](const std::string& e) {
           return e.find(std::string("\"address\": \"") + text + "\"") != std::string::npos;
         })) {
      // An event without data_hex gives an empty string.
      out.push_back(FromHex(json::parse(line).value("data_hex", "")));
    }
    return out;
  }
  // The values written to register address, in order.
  std::vector<uint32_t> RegisterWrites(uint32_t address, size_t n = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", address);
    std::vector<uint32_t> out;
    for (const std::string& line : camera->WaitEvents("register_written", n, [&](const std::string& e) {
           return e.find(std::string("\"address\": \"") + text + "\"") != std::string::npos;
         })) {
      out.push_back(json::parse(line).at("value").get<uint32_t>());
    }
    return out;
  }
  std::string DeviceText(uint32_t address) {
    std::string text;
    // Reads the text at address from device memory through the device layer; a failed read is a
    // non-fatal failure that returns whatever text was left.
    EXPECT_TRUE(iface.Device()->operate_file_from_devmem(address, text, true));
    return text;
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
  SettersProbe iface;
  std::string name;
};

TEST_F(EmulatedSetters, FilterEditsGoToTheCameraAsTheirBytes) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(
      {{"memory", {{"FILTER_MEM_ADDR", {{"json", {{"filter_mode", 2}, {"filter_module", {{"smooth_level", 1}}}}}}}}}}));
  char* text = nullptr;
  // The expected text is the camera's current filter text with only smooth_level changed to 3.
  ASSERT_EQ(iface.GetStringValue(4109, &text), QZ_SUCCESS);
  json expected = json::parse(text);
  expected["filter_module"]["smooth_level"] = 3;

  EXPECT_EQ(iface.SetIntValue(1091, 3), QZ_SUCCESS);
  EXPECT_TRUE(log.Has('W', name + " Set type:QZ_INT_FILTER_SMOOTH_LEVEL value:3 sret:0"));
  std::vector<std::string> writes = MemoryWrites(SQAPI::reg::FILTER_MEM_ADDR, 1);
  ASSERT_EQ(writes.size(), 1u);
  // The written bytes are compared as JSON values by Python's parser, so key order and spacing may
  // differ from nlohmann's dump.
  EXPECT_TRUE(PythonJsonEquals(writes[0], expected.dump())) << writes[0];
  EXPECT_EQ(iface.Int(1091).cur_value, 3);

  EXPECT_EQ(iface.SetIntValue(1090, 1), QZ_SUCCESS);
  EXPECT_EQ(iface.SetIntValue(1091, 2), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_TRUE(log.Has('E', name + " QZ_INT_FILTER_SMOOTH_LEVEL { QZ_E_FUNCTION_CALL_LOGIC_ERROR }, please switch "
                                  "filter mode to FILTER_NORMAL first "));
  EXPECT_EQ(iface.SetIntValue(1090, 2), QZ_SUCCESS);

  // The new filter model takes a text without filter functions, exactly as given.
  EXPECT_EQ(iface.SetStringValue(4004, "{}"), QZ_SUCCESS);
  // Four writes so far: 1091=3, 1090=1, 1090=2 and the "{}" text. The refused 1091=2 wrote
  // nothing.
  writes = MemoryWrites(SQAPI::reg::FILTER_MEM_ADDR, 4);
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes.back(), "{}");
  ASSERT_EQ(iface.GetStringValue(4109, &text), QZ_SUCCESS);
  EXPECT_STREQ(text, "{}") << "the filter text is what the camera holds";
  EXPECT_EQ(iface.SetStringValue(4004, "{"), QZ_E_FILE_INVALID);
  // Once the text holds no filter_module, smooth-level edits fail as an invalid file, and the
  // write count stays 4.
  EXPECT_EQ(iface.SetIntValue(1091, 3), QZ_E_FILE_INVALID) << "the text has no filter_module now";
  EXPECT_EQ(MemoryWrites(SQAPI::reg::FILTER_MEM_ADDR).size(), 4u);
}

TEST_F(EmulatedSetters, ParameterFilesAndTheFilterFile) {
  // A download of file type 15 answers with the bytes 01 02 ff.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen({{"files", {{"downloads", {{"15", {{"hex", "0102ff"}}}}}}}}));
  testutil::TempDir dir;
  // Parameters exported and imported over the file channel (types 15 and 14), then read again.
  const std::string exported = dir.path() + "/params.bin";
  EXPECT_EQ(iface.SetStringValue(4009, exported.c_str()), QZ_SUCCESS);
  EXPECT_EQ(testutil::ReadFile(exported), "\x01\x02\xff");
  // The import may also end with the data-fusion warning, so it is checked with Opened.
  EXPECT_TRUE(Opened(iface.SetStringValue(4008, exported.c_str())));
  const auto uploads = camera->WaitEvents("file_uploaded", 1);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(json::parse(uploads[0]).at("file_type"), 14);

  const std::string folder = dir.path() + "/params/";
  std::filesystem::create_directory(folder);
  // A folder path ending in '/' receives tof1.json and tof2.json, which must match the two
  // calibration texts read straight from the device.
  EXPECT_EQ(iface.SetParamPath(folder), QZ_SUCCESS);
  EXPECT_EQ(testutil::ReadFile(folder + "tof1.json"), DeviceText(SQAPI::reg::tof_rgb_intr_json_mem_addr));
  EXPECT_EQ(testutil::ReadFile(folder + "tof2.json"), DeviceText(SQAPI::reg::tof_rgb_intr_json_mem_addr2));
  EXPECT_FALSE(testutil::ReadFile(folder + "tof1.json").empty());
  // The path is joined without adding a separator: ".../params" + "tof1.json" gives
  // ".../paramstof1.json".
  EXPECT_EQ(iface.SetParamPath(dir.path() + "/params"), QZ_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/paramstof1.json"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/paramstof2.json"));

  // The filter file goes into the parameter folder.
  EXPECT_EQ(iface.SetParamPath(folder), QZ_SUCCESS);
  // SaveJsonConf writes filter.json into the current parameter folder, holding the same text
  // GetStringValue(4109) returns.
  EXPECT_TRUE(iface.SaveJsonConf());
  char* filter = nullptr;
  ASSERT_EQ(iface.GetStringValue(4109, &filter), QZ_SUCCESS);
  EXPECT_EQ(testutil::ReadFile(folder + "filter.json"), filter);

  // A folder that does not exist is refused, and SaveJsonConf fails after that.
  EXPECT_EQ(iface.SetParamPath(dir.path() + "/missing/"), QZ_E_FILE_INVALID);
  EXPECT_FALSE(iface.SaveJsonConf());
}

TEST_F(EmulatedSetters, AnUnreadableCalibrationTextWritesNoFile) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(
      {{"faults", json::array({{{"command", "READMEM"}, {"address", "0x1002E1F0"}, {"action", "status"},
                                {"status", "0x8006"}}})}}));
  testutil::TempDir dir;
  EXPECT_EQ(iface.SetParamPath(dir.path() + "/"), QZ_E_GET_DEVICEINFO_ERROR);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/tof1.json"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/tof2.json"));
}

TEST_F(EmulatedSetters, RoiGoesAsCornerAndClippedEdges) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen({{"features", {{"1025", 1}}}}));
  // Registers 0x10002014 and 0x10002018 take the corner; 0x1000201C and 0x10002020 take the far
  // edge. Here 100 + 1000 is clipped to 320, and 50 + 10 gives 60.
  EXPECT_EQ(iface.SetRoIOffset(100, 50, 1000, 10, 0), QZ_SUCCESS);
  EXPECT_EQ(RegisterWrites(0x10002014, 1), std::vector<uint32_t>{100});
  EXPECT_EQ(RegisterWrites(0x10002018, 1), std::vector<uint32_t>{50});
  EXPECT_EQ(RegisterWrites(0x1000201C, 1), std::vector<uint32_t>{320});
  EXPECT_EQ(RegisterWrites(0x10002020, 1), std::vector<uint32_t>{60});
  EXPECT_TRUE(log.Has('W', name + " SetRoIOffset offsetx:100 offsety:50 brx:320 bry:60 bret:1"));
}

TEST_F(EmulatedSetters, NetworkSettingsIdentityAndUploads) {
  // The fault skips its first matching write to 0x066C, so the first SetCameraInfo's gateway write
  // succeeds and the second one is refused.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen({{"faults", json::array({{{"command", "WRITEREG"}, {"address", "0x066C"},
                                                                 {"action", "status"}, {"status", "0x8006"},
                                                                 {"skip", 1}}})}}));
  EXPECT_EQ(iface.SetCameraInfo("192.0.2.77", "255.255.255.0", "192.0.2.1", "001a2b3c4d99", "", ""), QZ_SUCCESS);
  EXPECT_EQ(RegisterWrites(0x064C, 1), std::vector<uint32_t>{0xC000024D});
  EXPECT_EQ(RegisterWrites(0x065C, 1), std::vector<uint32_t>{0xFFFFFF00});
  EXPECT_EQ(RegisterWrites(0x066C, 1), std::vector<uint32_t>{0xC0000201});
  EXPECT_EQ(MemoryWrites(SQAPI::reg::MODIFY_MAC_ADDR, 1), std::vector<std::string>{"001a2b3c4d99"});

  // The gateway is no longer acknowledged: -1, the MAC written all the same.
  EXPECT_EQ(iface.SetCameraInfo("192.0.2.78", "255.255.255.0", "192.0.2.1", "001a2b3c4d98", "", ""), QZ_ERROR);
  EXPECT_EQ(MemoryWrites(SQAPI::reg::MODIFY_MAC_ADDR, 2).size(), 2u);

  log.Mark();
  // A target address equal to the host's own is refused before the IP register is written, so
  // 0x064C still holds only the two earlier writes.
  EXPECT_EQ(iface.SetCameraInfo("127.0.0.1", "255.0.0.0", "127.0.0.254", "", "", ""), QZ_ERROR);
  EXPECT_TRUE(log.Has('E', "modify dst ip:127.0.0.1 is same as local host ip:127.0.0.1 please ensure dst camera ip "
                           "different local host ip"));
  EXPECT_EQ(RegisterWrites(0x064C).size(), 2u) << "no register for the host's own address";

  // Two files as obstacle data: one archive of both, then the result register.
  testutil::TempDir dir;
  const std::filesystem::path cwd = std::filesystem::current_path();
  // The archive is made under the working directory, so the directory is switched to dir and
  // restored right after the call, before any check.
  std::filesystem::current_path(dir.path());
  std::ofstream(dir.path() + "/zones.json") << R"({"Zones":{}})";
  std::ofstream(dir.path() + "/holes.json") << R"({"holes":[]})";
  const QZ_STATE uploaded = iface.UpLoadFiles({dir.path() + "/zones.json", dir.path() + "/holes.json"}, 4);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(uploaded, QZ_SUCCESS);
  // zipinfo -1 lists the member names, and both files must be inside the one archive.
  testutil::ChildProcess zipinfo({"zipinfo", "-1", dir.path() + "/data/obstracle.zip"});
  EXPECT_TRUE(zipinfo.WaitForText("zones.json", 10s)) << zipinfo.AllText();
  EXPECT_TRUE(zipinfo.WaitForText("holes.json", 10s)) << zipinfo.AllText();
  EXPECT_EQ(camera->WaitEvents("file_uploaded", 1).size(), 1u);
  EXPECT_EQ(RegisterWrites(SQAPI::reg::AVOID_SET_RET, 1), std::vector<uint32_t>{1});
}

TEST_F(EmulatedSetters, TextCommandsOnTheWire) {
  // Model code 21 with algorithm mode 1; every read of register 0x1000701C is answered with status
  // 0x8006.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen({{"identity", {{"model_code", 21}}},
                                        {"features", {{"1065", 1}}},
                                        {"faults", json::array({{{"command", "READREG"}, {"address", "0x1000701C"},
                                                                 {"action", "status"}, {"status", "0x8006"}}})}}));
  int io = 0;
  EXPECT_EQ(iface.SpecialControl("GetObstacleIO", &io), QZ_E_NETWORK_ERROR);
  EXPECT_EQ(io, 1000) << "the previous value, never read";

  int zone = 5;
  // Zone 5 is refused before anything is written, so neither the text nor the register changes.
  EXPECT_EQ(iface.SpecialControl("SetObstacleMode", &zone), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(MemoryWrites(SQAPI::reg::ALGOR_PARAM_ADDR).empty());
  EXPECT_TRUE(RegisterWrites(SQAPI::reg::z7_obstacle_mode_reg).empty());
  zone = 1;
  EXPECT_EQ(iface.SpecialControl("SetObstacleMode", &zone), QZ_SUCCESS);
  const std::vector<std::string> texts = MemoryWrites(SQAPI::reg::ALGOR_PARAM_ADDR, 1);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(json::parse(texts[0])["ZoneIndex"], 1);
  EXPECT_EQ(RegisterWrites(SQAPI::reg::z7_obstacle_mode_reg, 1), std::vector<uint32_t>{1});

  // Algorithm mode 3 is set first; the pose then goes to memory as its 24 raw bytes.
  ASSERT_EQ(iface.SetIntValue(1065, 3), QZ_SUCCESS);
  const double pose[3] = {1.5, -2.0, 0.25};
  EXPECT_EQ(iface.SpecialControl("SetRelocPose", const_cast<double*>(pose)), QZ_SUCCESS);
  EXPECT_EQ(MemoryWrites(SQAPI::reg::reloc_pose_addr, 1),
            std::vector<std::string>{std::string(reinterpret_cast<const char*>(pose), 24)});

  // The map name must be one of the listed names, not a part of one.
  EXPECT_EQ(iface.SpecialControl("SetMapName", const_cast<char*>("ap_b")), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(iface.SpecialControl("SetMapName", const_cast<char*>("map_b")), QZ_SUCCESS);
  // Setting the map name is the second text write to ALGOR_PARAM_ADDR after the zone change, so
  // the last write is checked.
  EXPECT_EQ(json::parse(MemoryWrites(SQAPI::reg::ALGOR_PARAM_ADDR, 2).back())["map_name"], "map_b");

  const std::string custom(128, 'c');
  // The longest accepted custom id reaches the camera's memory byte for byte.
  EXPECT_EQ(iface.SetStringValue(4010, custom.c_str()), QZ_SUCCESS);
  EXPECT_EQ(MemoryWrites(SQAPI::reg::QZ_STRING_CUSTOM_ID, 1), std::vector<std::string>{custom});
}

TEST_F(EmulatedSetters, ObstacleModeWithARefusedTextWritesNoRegister) {
  // The memory write at 0x10009928 is refused, so SetObstacleMode returns QZ_ERROR and never goes
  // on to write the mode register.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen({{"identity", {{"model_code", 21}}},
                                        {"features", {{"1065", 1}}},
                                        {"faults", json::array({{{"command", "WRITEMEM"}, {"address", "0x10009928"},
                                                                 {"action", "status"}, {"status", "0x8006"}}})}}));
  int zone = 1;
  EXPECT_EQ(iface.SpecialControl("SetObstacleMode", &zone), QZ_ERROR);
  EXPECT_TRUE(RegisterWrites(SQAPI::reg::z7_obstacle_mode_reg).empty());
}

TEST_F(EmulatedSetters, RawImageOfAnR74IsTheCapturedFrame) {
  // The emulated camera serves two captured frames of 1000 bytes each.
  ASSERT_NO_FATAL_FAILURE(
      StartAndOpen({{"identity", {{"model_code", 2110}}}, {"pri_frame", {{"total", 2}, {"size", 1000}}}}));
  testutil::TempDir dir;
  const std::string path = dir.path() + "/raw.bin";
  EXPECT_EQ(iface.SetStringValue(4108, path.c_str()), QZ_SUCCESS);
  // The file holds both frames in order, 2000 bytes in all.
  EXPECT_EQ(testutil::ReadFile(path), std::string(1000, '\x01') + std::string(1000, '\x02'));
  EXPECT_TRUE(log.Has('I', "成功将数据写入文件: " + path));
}

TEST(BufferFile, WritesTheBytesOrSaysWhyNot) {
  testutil::TempDir dir;
  const std::string path = dir.path() + "/frame.bin";
  // An empty buffer is refused without creating the file, and a path inside a missing directory is
  // refused as well.
  EXPECT_FALSE(SQAPI::writeBufferToFile({}, path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(SQAPI::writeBufferToFile({0, 1, 0xFF}, path));
  EXPECT_EQ(testutil::ReadFile(path), std::string("\x00\x01\xFF", 3));
  EXPECT_FALSE(SQAPI::writeBufferToFile({1}, dir.path() + "/missing/frame.bin"));
}

}  // namespace
