// SQAPI::InterfaceGige's feature writer, commands, capability records and host-processing mask: on a
// scripted device object (FakeDeviceGige) where the case needs a state the emulator cannot show, and
// against the emulated camera otherwise. Run twice: with the processing library on the library
// path and without it. The contract cases run the same steps on the fake and on a real DeviceGige.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_device_gige.h"
#include "gige_emulator_fixture.h"
#include "gige_interface_probe.h"
#include "log_capture.h"
#include "processing/gige_processing.h"

namespace {

using nlohmann::json;
using testutil::EmulatedCamera;
using testutil::FakeDeviceFactory;
using testutil::FakeDeviceGige;
using testutil::InterfaceGigeProbe;
using testutil::Record;

// Expected answer of a successful open, read once and compared against every OpenAt and Open
// below; only the untagged-firmware case with the library present expects
// QZ_E_PROCESS_IMAGE_FAILED instead.
const QZ_STATE kOpened = testutil::OpenAnswer();
// Read once per process. EmulatedMaskRules skips when it is false,
// WithoutTheLibraryTheStepsAreWithdrawn skips when it is true, and EmulatedOld2002 derives both
// its expected open answer and its filter writes from it.
const bool kLibrary = testutil::LibraryFound();

// A function-capability text of the given members.
std::string FunctionText(const json& members) {
  // Each member becomes its own one-key object in the array. Because a json object keeps its keys
  // sorted, {"enable_3d_hflip":1,"cmd_soft_trigger":1} yields
  // {"capability_list":[{"cmd_soft_trigger":1},{"enable_3d_hflip":1}]}. An empty object yields an
  // empty list.
  json list = json::array();
  for (const auto& [key, mode] : members.items()) list.push_back({{key, mode}});
  return json{{"capability_list", list}}.dump();
}

// Parameter records for the binning and registration features (writable, range 0..3).
json BinningParameters() {
  // Each element has the same one-key layout that FunctionText builds. Here the value holds the
  // range and a support flag instead of a mode.
  return json::array({{{"tof_binning_mode", {{"min", 0}, {"max", 3}, {"support", 1}}}},
                      {{"rgb_binning_mode", {{"min", 0}, {"max", 3}, {"support", 1}}}},
                      {{"rgbd_align", {{"min", 0}, {"max", 3}, {"support", 1}}}}});
}

// Each test builds a fresh interface on a FakeDeviceFactory. After Open, the fake it made stays
// reachable through `fake`, so a test can flip its flags between calls.
class FakeWriter : public ::testing::Test {
 protected:
  // Opens the interface on a fake with the function text given (and registers preset).
  void Open(const json& functions, std::map<unsigned, unsigned> registers = {}) {
    // Captured by copy because the factory keeps the script after Open returns. References to the
    // arguments would dangle once the call ends.
    factory.script = [=](FakeDeviceGige& fake) {
      // The interface reads this text while it opens, which is how the function list reaches the
      // mode table.
      fake.memory[SQAPI::reg::FUNC_CAPABILITY_ADDR] = FunctionText(functions);
      // Replaces the fake's register map wholesale, so the default leaves it empty.
      fake.registers = registers;
    };
    // An ASSERT in a void helper only leaves the helper. That is why every caller wraps Open in
    // ASSERT_NO_FATAL_FAILURE, so the test stops too.
    ASSERT_EQ(iface.OpenAt("192.0.2.10"), kOpened) << iface.GetLastError();
    // The fake made most recently is the one the interface just opened. It is kept as a plain
    // pointer so tests can script it after the open.
    fake = factory.last;
    ASSERT_NE(fake, nullptr);
    // Every expected log line below starts with this name.
    name = iface.device_name();
    // Lets the counts and lookups below see only lines written after the open.
    log.Mark();
  }

  testutil::LogCapture log;
  FakeDeviceFactory factory;
  // Initialised from factory, so factory must be declared above it: members are constructed in
  // declaration order.
  InterfaceGigeProbe iface{factory.Make()};
  FakeDeviceGige* fake = nullptr;
  std::string name;
};

TEST_F(FakeWriter, StreamingRefusesTheSixteenFeaturesWithoutAWrite) {
  ASSERT_NO_FATAL_FAILURE(Open({{"enable_3d_distancetoz", 1}}));
  // With started set, 1025 and 3106 must be refused before anything is written. 1001 still goes
  // through.
  fake->started = true;
  EXPECT_EQ(iface.SetCapability(1025, 1), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_EQ(iface.SetCapability(3106, 1), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  // One error line per refusal, not one per run.
  EXPECT_EQ(log.Count('E', name + " stop stream first "), 2);
  EXPECT_TRUE(fake->Writes(1025).empty());
  EXPECT_EQ(iface.SetCapability(1001, 7), QZ_SUCCESS) << "exposure may change while streaming";

  // Once stopped, the same write reaches the fake exactly once with value 1.
  fake->started = false;
  iface.SetCapability(1025, 1);  // answers what the geometry refresh answers
  EXPECT_EQ(fake->Writes(1025), std::vector<unsigned>{1});
  EXPECT_EQ(iface.SetCapability(3104, 1), QZ_SUCCESS);
  // Turning 3104 on moves the second field of 1026's record from 2 to 3, and turning it off brings
  // it back to 2. The follow-up is therefore worked out again on each write rather than kept.
  EXPECT_EQ(Record(iface.Int(1026)), Record(false, 3, 0, 5, 1));
  EXPECT_TRUE(log.Has('I', name + " Set type:QZ_BOOL_ENABLE_TOF_DISTANCETOZ value:1 success"));
  EXPECT_EQ(iface.SetCapability(3104, 0), QZ_SUCCESS);
  EXPECT_EQ(Record(iface.Int(1026)), Record(false, 2, 0, 5, 1));
}

TEST_F(FakeWriter, FollowUpsOfTheAlgorithmModeAndTheEncodeType) {
  ASSERT_NO_FATAL_FAILURE(Open(json::object()));
  // Setting 1053 to 4 also rewrites the records of 1046 and 1047. The second write only shows that
  // 1065 reaches the fake with its value unchanged.
  EXPECT_EQ(iface.SetCapability(1053, 4), QZ_SUCCESS);
  EXPECT_EQ(Record(iface.Int(1046)), Record(false, 3, 1, 3, 1)) << "three channels for the RGB output";
  EXPECT_EQ(Record(iface.Int(1047)), Record(false, 0, 0, 5, 1));
  EXPECT_EQ(iface.SetCapability(1065, 2), QZ_SUCCESS);
  EXPECT_EQ(fake->Writes(1065), std::vector<unsigned>{2});
}

TEST_F(FakeWriter, AFailedWriteAnswersMinusSixAndLeavesTheRecords) {
  ASSERT_NO_FATAL_FAILURE(Open(json::object()));
  // The fake answers false for writes of 1053.
  fake->refused_features = {1053};
  // 1046 may have no record yet, so a default record stands in on both sides of the comparison.
  const QzIntValueInfo before = iface.HasInt(1046) ? iface.Int(1046) : QzIntValueInfo{};
  EXPECT_EQ(iface.SetCapability(1053, 4), QZ_E_DEVICE_ERROR);
  EXPECT_TRUE(log.Has('E', name + " SetCapability, type:QZ_INT_2D_ENCODE_TYPE value:4 bret:0"));
  EXPECT_EQ(Record(iface.HasInt(1046) ? iface.Int(1046) : QzIntValueInfo{}), Record(before));
  // An id with no register fails with the same code as a write the device refused.
  EXPECT_EQ(iface.SetCapability(999, 1), QZ_E_DEVICE_ERROR) << "no register for the id";
}

// binning_node says whether the function text offers enable_3d_binning. value is what is given to
// 1070, and sent is what the fake must receive.
struct HostCase {
  const char* name;
  bool binning_node;
  unsigned value;
  unsigned sent;
};
// Without it, gtest would print the raw bytes of the struct in failure messages.
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class FakeHostProcessing : public FakeWriter, public ::testing::WithParamInterface<HostCase> {};

TEST_P(FakeHostProcessing, SendsTheAdjustedValue) {
  const HostCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(c.binning_node ? json{{"enable_3d_binning", 1}} : json::object()));
  iface.SetCapability(1070, c.value);  // answers what the geometry refresh answers
  EXPECT_EQ(fake->Writes(1070), std::vector<unsigned>{c.sent});
  const bool warned = log.Has('W', name + " device feature capility has no QZ_INT_3D_BINNING_MODE node, "
                                          "not support tof algor move up");
  // Warned only without the node and when value has a bit of 0x10E. For example, 0x103 & 0x10E =
  // 0x102 warns, while 0x10 & 0x10E = 0 does not.
  EXPECT_EQ(warned, !c.binning_node && (c.value & 0x10E) != 0);
  EXPECT_EQ(iface.Mode(1025) != -1, c.binning_node) << "looking the mode up adds no entry";
}

// With the node, 0x2 goes out as 0x10E. Without it, 0x2 goes out as 0 and 0x103 as 0x100. 0x10
// becomes 0x30 and 0x1 stays 0x1 either way.
const HostCase kHostCases[] = {
    {"Binning3dSteps", true, 0x2, 0x10E},     {"Binning2dSteps", true, 0x10, 0x30},
    {"BinningDistanceToZ", true, 0x1, 0x1},   {"NoNode3dSteps", false, 0x2, 0x0},
    {"NoNodeFilterKept", false, 0x103, 0x100}, {"NoNode2dSteps", false, 0x10, 0x30},
    {"NoNodeDistanceToZ", false, 0x1, 0x1},
};
// The generator names each instance after its case, e.g.
// Values/FakeHostProcessing.SendsTheAdjustedValue/NoNodeFilterKept.
INSTANTIATE_TEST_SUITE_P(Values, FakeHostProcessing, ::testing::ValuesIn(kHostCases),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return info.param.name; });

TEST_F(FakeWriter, ClosedDeviceRefusalsAreCountedPerSite) {
  ASSERT_NO_FATAL_FAILURE(Open(json::object()));
  // While opened is false, each write is refused. The debug line is written every time, but only
  // the first refusal of a run at a site writes the error line.
  fake->opened = false;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(iface.SetCapability(1001, 5), QZ_E_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(log.Count('E', name + " device not open"), 1);
  EXPECT_EQ(log.Count('D', "SetCapability" + name + " device not open"), 3);
  fake->opened = true;
  log.Mark();
  EXPECT_EQ(iface.SetCapability(1001, 5), QZ_SUCCESS);
  // The first pass after a run reports the run's length at ERROR: three refusals give "device not
  // open 3".
  EXPECT_EQ(log.Count('E', name + " device not open 3"), 1);
  EXPECT_EQ(log.Count('E', " device not open"), 1);

  // A single refusal after a pass is reported again; its pass writes nothing.
  log.Mark();
  // Refusal, pass, refusal: the lone refusal in between gets no count line from its pass. The
  // refusal after that pass counts as a new run and writes its error line again, which makes two.
  fake->opened = false;
  EXPECT_EQ(iface.SetCapability(1001, 5), QZ_E_DEVICE_NOT_CONNECTED);
  fake->opened = true;
  EXPECT_EQ(iface.SetCapability(1001, 5), QZ_SUCCESS);
  fake->opened = false;
  EXPECT_EQ(iface.SetCapability(1001, 5), QZ_E_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(log.Count('E', name + " device not open"), 2);

  log.Mark();
  unsigned address = 0x10000088, value = 1;
  // SetRegValue keeps its own count. Its first refusal writes an error line even though the
  // SetCapability site was still in a run of refusals.
  EXPECT_EQ(iface.SetRegValue(address, value), QZ_E_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(iface.SetRegValue(address, value), QZ_E_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(log.Count('E', " device not open"), 1) << "the second refusal writes no error line";
  EXPECT_EQ(log.Count('D', "SetRegValue" + name + " device not open"), 2);
}

TEST_F(FakeWriter, CommandsNeedAModeEntry) {
  ASSERT_NO_FATAL_FAILURE(Open(json::object()));
  // The function text is empty, so 5008 has no mode entry. It is refused with a warning before any
  // write.
  EXPECT_EQ(iface.SetCmd(5008), QZ_W_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('W', name + " not support this type:QZ_CMD_SOFTWARE_TRIGGER"));
  EXPECT_TRUE(fake->Writes(5008).empty());
}

TEST_F(FakeWriter, CapabilityListNarrowsModesAndWritableFlags) {
  ASSERT_NO_FATAL_FAILURE(Open({{"enable_3d_hflip", 1}, {"cmd_soft_trigger", 1}}));
  ASSERT_TRUE(iface.HasInt(1001));
  // Empty lists keep mode 2 for 3003 and 5008 from the function text, but clear the writable flag
  // of 1001 and 2004.
  EXPECT_EQ(iface.SetCapabilityList({}, {}, {}), QZ_SUCCESS);
  EXPECT_EQ(iface.Mode(3003), 2);
  EXPECT_EQ(iface.Mode(5008), 2);
  EXPECT_FALSE(iface.Int(1001).set_enable);
  EXPECT_FALSE(iface.Float(2004).set_enable);
  QzIntValueInfo exposure{};
  EXPECT_EQ(iface.GetIntValue(1001, &exposure, true), QZ_SUCCESS) << "reads are unaffected";

  // The first list holds mode entries, the second int ids and the third float ids. Ids without an
  // existing entry, 3990 and 1990, are skipped rather than added.
  EXPECT_EQ(iface.SetCapabilityList({{5008, 1}, {3990, 1}}, {{1001, 1}, {1990, 1}}, {{2004, 1}}), QZ_SUCCESS);
  EXPECT_EQ(iface.Mode(5008), 1);
  EXPECT_EQ(iface.Mode(3990), -1) << "ids the camera does not offer are skipped";
  EXPECT_FALSE(iface.HasInt(1990));
  EXPECT_TRUE(iface.Int(1001).set_enable);
  EXPECT_TRUE(iface.Float(2004).set_enable);
}

// A caller holding both map locks (mode first) may write features whose follow-ups touch both maps.
TEST_F(FakeWriter, FollowUpsRunUnderTheCallersMapLocks) {
  ASSERT_NO_FATAL_FAILURE(Open({{"enable_3d_binning", 1}, {"cmd_soft_trigger", 1}}));
  iface.WithMapLocks([&] {
    // Inside the locks, the follow-ups still apply, as in the parameterised case with the node:
    // 0x2 goes out as 0x10E, and 3104 still sets 1026's record.
    iface.SetCapability(1070, 0x2);
    EXPECT_EQ(iface.SetCapability(3104, 1), QZ_SUCCESS);
    EXPECT_EQ(iface.SetCapability(1053, 4), QZ_SUCCESS);
    EXPECT_EQ(iface.SetCmd(5008), QZ_SUCCESS);
  });
  EXPECT_EQ(fake->Writes(1070), std::vector<unsigned>{0x10E});
  EXPECT_EQ(fake->Writes(5008), std::vector<unsigned>{1});
  EXPECT_EQ(Record(iface.Int(1026)), Record(false, 3, 0, 5, 1));
}

TEST(OnboardDevices, AreTheFiveTypes) {
  // Exactly these five ids answer true. Close neighbours such as 2003 and 2109 answer false.
  for (int type : {2002, 2101, 2108, 2110, 2201}) EXPECT_TRUE(SQAPI::InterfaceGige::is_onboard_algor_device(type));
  for (int type : {0, 1001, 2003, 2109, 4002}) EXPECT_FALSE(SQAPI::InterfaceGige::is_onboard_algor_device(type));
}

// The host-processing mask against the emulated camera.
class EmulatedMask : public ::testing::Test {
 protected:
  // The camera is rebuilt per call from the scenario's json text. expected lets a case accept an
  // open that fails.
  void StartAndOpen(json scenario, QZ_STATE expected = kOpened) {
    camera = std::make_unique<EmulatedCamera>(scenario.dump());
    ASSERT_TRUE(camera->ready()) << camera->output();
    ASSERT_EQ(iface.Open(*camera), expected) << iface.GetLastError();
  }
  // The address is searched with its quotes, so only an event naming exactly that register
  // matches.
  std::vector<std::string> Written(const char* address) {
    return camera->Events("register_written",
                          [&](const std::string& e) { return e.find(std::string("\"") + address + "\"") != std::string::npos; });
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
  // Default-constructed, unlike FakeWriter's, so it drives a real device object against the
  // emulator.
  InterfaceGigeProbe iface;
};

// calculate_up is preset in register 0x10000088, mode_2d_to_depth is the mode of
// enable_2d_todepth, and mask is the expected process_move_up.
struct MaskCase {
  const char* name;
  unsigned calculate_up;
  int mode_2d_to_depth;
  int mask;
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class EmulatedMaskRules : public EmulatedMask, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(EmulatedMaskRules, FollowTheCameraAndTheModes) {
  if (!kLibrary) GTEST_SKIP() << "without the library the mask is 0";
  const MaskCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAndOpen({{"identity", {{"firmware", "1.4.0.0_240315"}}},
                                        {"registers", {{"0x10000088", c.calculate_up}}},
                                        {"memory", {{"FUNC_CAPABILITY_ADDR", {{"json", json{{"capability_list",
                                            json::array({{{"enable_3d_binning", 1}},
                                                         {{"enable_2d_todepth", c.mode_2d_to_depth}}})}}}}}}}}));
  // The decided mask is both logged at WARNING and readable afterwards.
  EXPECT_TRUE(log.Has('W', iface.device_name() + " process_move_up:" + std::to_string(c.mask)));
  EXPECT_EQ(iface.process_move_up(), c.mask);
}

// In hex, the expected masks are 0x102, 0x100, 0x30 and 0x148. Only the last comes from the
// 2D-to-depth mode rather than from the register.
const MaskCase kMaskCases[] = {
    {"RoiAndBinning", 0x2, 1, 258},
    {"FilterAlone", 0x100, 1, 256},
    {"TwoDSteps", 0x30, 1, 48},
    {"RegistrationMode6", 0x0, 6, 328},
};
INSTANTIATE_TEST_SUITE_P(Values, EmulatedMaskRules, ::testing::ValuesIn(kMaskCases),
                         [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

TEST_F(EmulatedMask, WithoutTheLibraryTheStepsAreWithdrawn) {
  if (kLibrary) GTEST_SKIP() << "the library is loaded";
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(
      {{"registers", {{"0x10000088", 1}}},
       {"memory", {{"CAPABILITY_ADDR", {{"json", {{"capability_list", BinningParameters()}}}}},
                   {"FUNC_CAPABILITY_ADDR",
                    {{"json", {{"capability_list", json::array({{{"enable_3d_distancetoz", 1}},
                                                               {{"enable_3d_undistort", 1}},
                                                               {{"enable_2d_todepth", 1}}})}}}}}}}}));
  const std::string name = iface.device_name();
  // Register 1 with this function text first gives 257. With no library the mask is then withdrawn
  // to 0.
  EXPECT_TRUE(log.Has('W', name + " old_process_move_up:257 but load datafuselib failed, so update process_move_up 0"));
  EXPECT_TRUE(log.Has('W', name + " process_move_up:0"));
  EXPECT_EQ(iface.process_move_up(), 0);
  // Once withdrawn, these three bools read as not supported, and 1025 and 1077 lose their writable
  // flag while 1045 keeps it.
  for (int id : {3104, 3007, 3016}) {
    bool on = false;
    EXPECT_EQ(iface.GetBoolValue(id, &on, false), QZ_W_NOT_SUPPORT) << id;
  }
  EXPECT_FALSE(iface.Int(1025).set_enable);
  EXPECT_FALSE(iface.Int(1077).set_enable);
  EXPECT_TRUE(iface.Int(1045).set_enable);
}

struct TagCase {
  const char* name;
  const char* firmware;
  bool filters_off;
  bool sizes_before_frames;  // the firmware's tag lets the SDK read the image sizes at open
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class EmulatedOld2002 : public EmulatedMask, public ::testing::WithParamInterface<TagCase> {};

// Type 2002 firmware before "_240614" does every step on the host and switches the camera's median
// and flying-pixel filters off; without the library the no-library rule wins and the open stays.
TEST_P(EmulatedOld2002, SwitchesTheCameraFiltersOffWithTheLibrary) {
  const TagCase& c = GetParam();
  // Untagged firmware cannot report its image sizes before its first frame: with every step on the
  // host, the processing set-up of the open then has no sizes and the open answers -23.
  const QZ_STATE expected = c.sizes_before_frames || !kLibrary ? kOpened : QZ_E_PROCESS_IMAGE_FAILED;
  // model_code 21 makes the device type 2002, as checked next. Both filter registers start at 1,
  // so a write of 0 can be seen.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen({{"identity", {{"model_code", 21}, {"firmware", c.firmware}}},
                                        {"registers", {{"0x100020AC", 1}, {"0x100020B8", 1}, {"0x10000088", 2}}}},
                                       expected));
  ASSERT_EQ(iface.GetDeviceType(), 2002);
  const std::string name = iface.device_name();
  // The filters are switched off only for older or untagged firmware, and only when the library is
  // loaded.
  const bool off = c.filters_off && kLibrary;
  EXPECT_EQ(Written("0x100020AC").size(), off ? 1u : 0u);
  EXPECT_EQ(Written("0x100020B8").size(), off ? 1u : 0u);
  if (off) {
    EXPECT_NE(Written("0x100020AC")[0].find("\"value\": 0"), std::string::npos) << Written("0x100020AC")[0];
    // An open that failed has released its processing state with the rest of its frame memory (the
    // filter writes above show the mask it had decided).
    EXPECT_EQ(iface.process_move_up(), expected == kOpened ? 0xFFFF : 0);
  } else if (c.filters_off) {
    // Without the library, the older firmware's 65535 is withdrawn to 0 and the open still
    // succeeds.
    EXPECT_TRUE(log.Has('W', name + " old_process_move_up:65535 but load datafuselib failed, so update process_move_up 0"));
    EXPECT_EQ(iface.process_move_up(), 0);
    EXPECT_TRUE(iface.IsOpened());
  } else {
    // Register 0x10000088 is 2 here, so the mask is 258 as in RoiAndBinning. Without the library,
    // the line carries the old_ prefix.
    EXPECT_TRUE(log.Has('W', name + (kLibrary ? " process_move_up:258" : " old_process_move_up:258")));
  }
}

const TagCase kTagCases[] = {
    {"Older", "1.4.0.0_231105", true, true},
    {"SameDay", "1.4.0.0_240614", false, true},
    {"Newer", "1.4.0.0_250101", false, true},
    {"Untagged", "1.4.0.0", true, false},
};
INSTANTIATE_TEST_SUITE_P(Tags, EmulatedOld2002, ::testing::ValuesIn(kTagCases),
                         [](const ::testing::TestParamInfo<TagCase>& info) { return info.param.name; });

TEST_F(EmulatedMask, SoftwareTriggerCommandWritesItsRegister) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(
      {{"memory", {{"FUNC_CAPABILITY_ADDR", {{"json", {{"capability_list", json::array({{{"cmd_soft_trigger", 0}}})}}}}}}}}));
  // With mode 0 in the function list, the command is accepted and writes 1 to 0x10007044.
  EXPECT_EQ(iface.SetCmd(5008), QZ_SUCCESS);
  const auto written = camera->WaitEvents("register_written", 1, [](const std::string& e) {
    return e.find("\"0x10007044\"") != std::string::npos;
  });
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(written[0].find("\"value\": 1"), std::string::npos) << written[0];

  unsigned address = 0x10000088, value = 0x30;
  // The event shows the value in decimal, so 0x30 is looked for as 48.
  EXPECT_EQ(iface.SetRegValue(address, value), QZ_SUCCESS);
  EXPECT_EQ(camera->WaitEvents("register_written", 1, [](const std::string& e) {
    return e.find("\"0x10000088\"") != std::string::npos && e.find("\"value\": 48") != std::string::npos;
  }).size(), 1u);
}

// The contract cases: the same steps on the fake and on a real device object against the emulator.
class DeviceContract : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // true runs against the emulator with a real DeviceGige; false uses the fake, seeded with a
    // filter text before opening.
    if (GetParam()) {
      camera = std::make_unique<EmulatedCamera>("{}");
      ASSERT_TRUE(camera->ready()) << camera->output();
      device = std::make_unique<SQAPI::DeviceGige>(0, 0);
      int port = 3956;
      ASSERT_EQ(device->open(camera->ip(), port, "127.0.0.1"), QZ_SUCCESS);
    } else {
      auto fake = std::make_unique<FakeDeviceGige>();
      fake->memory[SQAPI::reg::FILTER_MEM_ADDR] = "{}";
      int port = 3956;
      ASSERT_EQ(fake->open("192.0.2.10", port, ""), QZ_SUCCESS);
      // The fake converts to the base pointer, so both instances call the same DeviceGige members
      // in each case.
      device = std::move(fake);
    }
  }

  std::unique_ptr<EmulatedCamera> camera;
  std::unique_ptr<SQAPI::DeviceGige> device;
};

TEST_P(DeviceContract, FeatureWritesReachTheCacheAndTheCamera) {
  EXPECT_TRUE(device->is_opened());
  EXPECT_FALSE(device->is_started());
  EXPECT_TRUE(device->enabled_capability(1070, 0x30));
  unsigned value = 0;
  // Read once with the flag true and once with it false. Both give 0x30, so the write reached both
  // places the flag selects.
  EXPECT_TRUE(device->get_one_param(1070, value, true));
  EXPECT_EQ(value, 0x30u);
  value = 0;
  EXPECT_TRUE(device->get_one_param(1070, value, false));
  EXPECT_EQ(value, 0x30u);
  EXPECT_TRUE(device->set_float_value(QZ_FLOAT_CONFIDENCE, 40.0f));
  EXPECT_FALSE(device->set_float_value(2004, 1.0f)) << "only the confidence is written";
  EXPECT_FALSE(device->enabled_capability(999, 1)) << "an id without a register";
  unsigned untouched = 77;
  // A failed read leaves the output variable at its earlier value.
  EXPECT_FALSE(device->get_one_param(999, untouched, true));
  EXPECT_EQ(untouched, 77u);
}

TEST_P(DeviceContract, RegistersAndMemoryTexts) {
  unsigned value = 5;
  EXPECT_EQ(device->operate_register(0x10007044, value, false), QZ_SUCCESS);
  unsigned read = 0;
  EXPECT_EQ(device->operate_register(0x10007044, read, true), QZ_SUCCESS);
  EXPECT_EQ(read, 5u);
  std::string text = "{\"filter_mode\":1}";
  EXPECT_TRUE(device->operate_file_from_devmem(SQAPI::reg::FILTER_MEM_ADDR, text, false));
  std::string back;
  EXPECT_TRUE(device->operate_file_from_devmem(SQAPI::reg::FILTER_MEM_ADDR, back, true));
  EXPECT_EQ(back, text);
  std::string empty;
  // An empty text is refused, and the read after it shows the block kept the earlier text.
  EXPECT_FALSE(device->operate_file_from_devmem(SQAPI::reg::FILTER_MEM_ADDR, empty, false)) << "no bytes to write";
  EXPECT_TRUE(device->operate_file_from_devmem(SQAPI::reg::FILTER_MEM_ADDR, back, true));
  EXPECT_EQ(back, text) << "the block is left as it was";
}

TEST_P(DeviceContract, ClosedDeviceRefusesWritesAndFrames) {
  EXPECT_TRUE(device->close());
  EXPECT_FALSE(device->is_opened());
  // After close, feature writes and frame reads are refused without touching the camera.
  EXPECT_FALSE(device->enabled_capability(1070, 1));
  EXPECT_EQ(device->get_one_frame(10), QZ_E_DEVICE_NOT_CONNECTED);
  SQAPI::Data frame;
  EXPECT_FALSE(device->get_img_data_ex(1, frame));
  EXPECT_TRUE(device->close()) << "closing twice is harmless";
}

// Names the instances Objects/DeviceContract.<case>/Fake and /Real.
INSTANTIATE_TEST_SUITE_P(Objects, DeviceContract, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Real" : "Fake"; });

}  // namespace
