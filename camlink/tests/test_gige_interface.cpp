// SQAPI::InterfaceGige against the emulated camera: open and close, the guard checks, the capability
// maps built from the camera's texts and the typed reads. Run twice: with the processing library
// on the library path (an open answers 0) and without it (25, the camera open all the same).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "gige_emulator_fixture.h"
#include "gige_interface_probe.h"
#include "log_capture.h"
#include "capability/dotted_version.h"
#include "processing/gige_processing.h"

namespace {

using nlohmann::json;
using testutil::EmulatedCamera;
using testutil::InterfaceGigeProbe;
using testutil::Record;
using testutil::ThreadsNamed;
using testutil::WaitThreadsNamed;

// Its date tag sorts after "_231220", so scenarios built by Scenario() count as newer firmware in
// the GigeFirmwareDate sense.
constexpr const char* kFirmware = "1.4.0.0_240315";

const QZ_STATE kOpened = testutil::OpenAnswer();

// A scenario with the given identity and memory texts over the emulator's defaults.
std::string Scenario(json extra = json::object()) {
  // The extra keys are kept and identity.firmware is overwritten, so a caller's own identity keys
  // (algor_version, model_code) merge with the fixed firmware. GigeFirmwareDate passes its
  // scenarios as they are, because going through here would replace the firmware it tests.
  json s = extra;
  s["identity"]["firmware"] = kFirmware;
  return s.dump();
}

json ParameterText(const json& elements) {
  return {{"CAPABILITY_ADDR", {{"json", {{"capability_list", elements}}}}}};
}

// Fields are destroyed in reverse order, so iface closes before the emulator goes away, and the
// log capture outlives both and still records their shutdown.
class GigeInterface : public ::testing::Test {
 protected:
  void Start(const std::string& scenario) {
    camera = std::make_unique<EmulatedCamera>(scenario);
    // The emulator's output is printed only when it fails to come up.
    ASSERT_TRUE(camera->ready()) << camera->output();
  }
  void StartAndOpen(const std::string& scenario) {
    // An ASSERT inside a helper only leaves the helper, so the caller must wrap it to stop the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(Start(scenario));
    ASSERT_EQ(iface.Open(*camera), kOpened) << iface.GetLastError();
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
  InterfaceGigeProbe iface;
};

TEST(GigeInterfaceBuild, FindsTheProcessingLibraryAsBuilt) {
  EXPECT_EQ(SQAPI::GigeProcessing::LibraryLoaded(), testutil::LibraryFound());
}

// A run of failed checks costs one ERROR line at its start and one, with the count, at its end.
TEST_F(GigeInterface, GuardChecksLogARunOfFailuresOnceAndItsEndWithTheCount) {
  // Before any open, each guarded call logs a debug line every time, but the error line only once
  // per run of failures.
  EXPECT_FALSE(iface.IsOpened());
  EXPECT_EQ(log.Count('D', "IsOpened device is NULL"), 1);
  EXPECT_EQ(log.Count('E', " device is NULL"), 1);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(iface.IsOpened());
  EXPECT_EQ(log.Count('D', "IsOpened device is NULL"), 11);
  EXPECT_EQ(log.Count('E', " device is NULL"), 1);

  EXPECT_EQ(iface.FirmwareUpgrade("fw.bin"), QZ_E_DEVICE_NOT_CONNECTED);
  std::vector<unsigned char> frame;
  // The call answers QZ_E_INPUT_ILLEGAL, yet the code it records is QZ_E_DEVICE_NOT_FOUND; the two
  // are checked separately.
  EXPECT_EQ(iface.CaptureOnce(0, frame), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(iface.GetLastErrorCode(), QZ_E_DEVICE_NOT_FOUND);
  QzIntValueInfo value{};
  EXPECT_EQ(iface.GetIntValue(1001, &value, false), QZ_E_INPUT_ILLEGAL);
  // The message starts with a space because messages are prefixed by the device name, which is
  // empty before an open.
  EXPECT_EQ(iface.GetLastError(), " device is NULL");

  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario()));
  log.Mark();
  EXPECT_TRUE(iface.IsOpened());
  EXPECT_EQ(log.Count('E', " device is NULL 11"), 1);
  EXPECT_TRUE(iface.IsOpened());
  EXPECT_EQ(log.Count('E', " device is NULL"), 1);
}

TEST_F(GigeInterface, OpensReadsTheCameraAndClosesWithoutAThreadLeft) {
  // The emulator serves feature 1001 as 777, and the read must return exactly that.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"features", {{"1001", 777}}}})));
  EXPECT_TRUE(iface.IsOpened());
  EXPECT_FALSE(iface.IsStarted());
  // Status is 1 after an open, 0 after a close, 3 while reconnecting and 4 once reconnected, as
  // the tests below show.
  EXPECT_EQ(iface.Status(), 1);
  EXPECT_EQ(WaitThreadsNamed("api_gige_sync_", 1), 1);
  // rfind from position 0 tests that the name begins with "camera_".
  EXPECT_EQ(iface.device_name().rfind("camera_", 0), 0u) << iface.device_name();

  QzIntValueInfo exposure{};
  EXPECT_EQ(iface.GetIntValue(1001, &exposure, false), QZ_SUCCESS);
  EXPECT_EQ(exposure.cur_value, 777);
  EXPECT_EQ(exposure.support, 1);
  // A successful read is logged at warning level with its type name and value.
  EXPECT_TRUE(log.Has('W', " Get type:QZ_INT_FIRST_EXPOSURE success, value:777"));
  char* version = nullptr;
  EXPECT_EQ(iface.GetStringValue(4001, &version), QZ_SUCCESS);
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version, kFirmware);

  // Stopped camera: the frame rate reads as 1e-6 in its range from the parameter text.
  QzFloatValueInfo fps{};
  EXPECT_EQ(iface.GetFloatValue(2004, &fps, false), QZ_SUCCESS);
  // A support of 2 means the value can be read but not set (compare
  // SupportCodesDecideReadAndWrite).
  EXPECT_FLOAT_EQ(fps.cur_value, 1e-6f);
  EXPECT_FLOAT_EQ(fps.support, 2.0f);
  EXPECT_FLOAT_EQ(iface.Float(2004).cur_value, 1e-6f) << "the map keeps the last value read";

  iface.Close();
  EXPECT_FALSE(iface.IsOpened());
  EXPECT_EQ(iface.Status(), 0);
  EXPECT_EQ(ThreadsNamed("api_gige_sync_"), 0);
  EXPECT_GT(iface.get_close_time(), 0);
  // The close hands control of the camera back, which the emulator reports as one
  // privilege_released event.
  EXPECT_EQ(camera->WaitEvents("privilege_released", 1).size(), 1u);
  EXPECT_TRUE(log.Has('I', " sync_frame_work exit..."));
}

// An open on an open interface replaces the device object only after its sync-frame thread ended.
TEST_F(GigeInterface, ReopeningEndsTheEarlierSyncThreadFirst) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario()));
  // A second open on an open interface still returns the open answer and leaves exactly one sync
  // thread.
  ASSERT_EQ(iface.Open(*camera), kOpened);
  EXPECT_EQ(WaitThreadsNamed("api_gige_sync_", 1), 1);
  EXPECT_TRUE(log.Has('I', " delete device when OpenDevice"));
  EXPECT_TRUE(iface.IsOpened());
  iface.Close();
  EXPECT_EQ(ThreadsNamed("api_gige_sync_"), 0);
}

TEST_F(GigeInterface, ASensorFaultSwitchesItsFeaturesOff) {
  // Setting this emulator register to 1 is what the test calls a sensor fault. Reads of 3002 and
  // 1025 then answer not-support, stream kind 0 goes inactive, while kind 1 and its feature 3011
  // keep working.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"registers", {{"0x10000064", 1}}}})));
  bool on = true;
  EXPECT_EQ(iface.GetBoolValue(3002, &on, false), QZ_W_NOT_SUPPORT);
  QzIntValueInfo binning{};
  EXPECT_EQ(iface.GetIntValue(1025, &binning, false), QZ_W_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('W', "{ QZ_W_NOT_SUPPORT} not support QZ_INT_3D_BINNING_MODE"));
  EXPECT_FALSE(iface.IsStreamKindActive(0));
  EXPECT_TRUE(iface.IsStreamKindActive(1));
  EXPECT_EQ(iface.GetBoolValue(3011, &on, false), QZ_SUCCESS) << "the 2-D sensor is fine";
}

TEST_F(GigeInterface, ReadsAnsweredByTheInterfaceItself) {
  // With feature 1065 at 0, the algorithm-parameter text 4005 is refused as a logic error, and the
  // log names the switch to make first.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"features", {{"1065", 0}}}})));
  char* text = reinterpret_cast<char*>(&text);
  EXPECT_EQ(iface.GetStringValue(4005, &text), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(log.Has('E', iface.device_name() +
                               " current algor has close, please switch QZ_INT_ALGORITHM_MODE first "
                               "QZ_STRING_ALGORITHM_PARAMS"));
  QzIntValueInfo origin{};
  // Even when unsupported, the record comes back with its maximum of 8196 filled in.
  EXPECT_EQ(iface.GetIntValue(1752, &origin, false), QZ_W_NOT_SUPPORT) << "no origin size recorded yet";
  EXPECT_EQ(origin.max_value, 8196);
  bool reconnect = false;
  // 3122 is answered true by the interface without reading the camera.
  EXPECT_EQ(iface.GetBoolValue(3122, &reconnect, false), QZ_SUCCESS);
  EXPECT_TRUE(reconnect);
  EXPECT_EQ(iface.GetStringValue(4003, &text), QZ_W_NOT_SUPPORT);
  EXPECT_EQ(iface.GetFileFromDeviceByMem(4003), "");
  // A not-support answer leaves the last-error text empty.
  EXPECT_EQ(iface.GetLastError(), "");
}

// With an application running, the algorithm texts come from device memory; the OS version always.
TEST_F(GigeInterface, TextsOfDeviceMemory) {
  // The profile runs an application, so algor_version is served from device memory; Scenario adds
  // the firmware to the same identity object.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"profile", "pallet_application"},
                                                 {"identity", {{"algor_version", "2.4.0"}}}})));
  char* text = nullptr;
  ASSERT_EQ(iface.GetStringValue(4006, &text), QZ_SUCCESS);
  EXPECT_STREQ(text, "2.4.0");
  ASSERT_EQ(iface.GetStringValue(4007, &text), QZ_SUCCESS);
  // 4007 is "os-" followed by the firmware text.
  EXPECT_EQ(std::string(text), std::string("os-") + kFirmware);
  EXPECT_EQ(iface.GetFileFromDeviceByMem(4006), "2.4.0");
  int value = 0;
  // Attribute 0 has no value until it is set; after SetAttribute it reads back as written.
  EXPECT_FALSE(iface.GetAttribute(0, &value));
  EXPECT_EQ(iface.SetAttribute(0, 7), QZ_SUCCESS);
  EXPECT_TRUE(iface.GetAttribute(0, &value));
  EXPECT_EQ(value, 7);
}

// A register read that fails gives no value: the read fails instead of answering 0.
TEST_F(GigeInterface, AFailedDeviceReadFailsTheIntRead) {
  // The emulator answers the register read at that address with an error status instead of data.
  const json fault = {{"command", "READREG"}, {"address", "0x1000209C"}, {"action", "status"},
                      {"status", "0x8006"}, {"skip", 1}};
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"faults", json::array({fault})}})));
  QzIntValueInfo exposure{};
  EXPECT_EQ(iface.GetIntValue(1001, &exposure, false), QZ_E_NETWORK_ERROR);
  // The failure log line ends right after "value:", so no value is reported.
  EXPECT_TRUE(log.Has('E', " Get type:QZ_INT_FIRST_EXPOSURE failed, value:"));
}

TEST_F(GigeInterface, AParameterTextThatIsNotJsonIsLoggedAndTheDefaultsApply) {
  // The text is cut off in the middle of an object, so parsing throws.
  const std::string broken = R"({"capability_list": [{"tof_gain": {"min": 0)";
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"memory", {{"CAPABILITY_ADDR", {{"text", broken}}}}}})));
  EXPECT_TRUE(log.Has('E', " ocured exception ,"));
  EXPECT_TRUE(log.Has('E', " : parse capility jsonfile failed, jsonfile:" + broken));
  // Records read as write flag, value, minimum, maximum, support. Here the defaults apply: a range
  // of 0..4095 and support 1.
  EXPECT_EQ(Record(iface.Int(1001)), Record(true, 0, 0, 4095, 1));
  // An entry missing from the defaults stays absent when the text fails.
  EXPECT_FALSE(iface.HasInt(1005));
  EXPECT_FLOAT_EQ(iface.Float(2004).max_value, 30.0f);
}

// The reconnection notices: reads refuse while the link is lost, and work again once it is back.
TEST_F(GigeInterface, ReconnectionNoticesGateTheReads) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario()));
  // reconnect_func(false) acts as the loss notice: status becomes 3, the stream reads as stopped,
  // and every read and capture answers QZ_E_RECONNECTING.
  iface.reconnect_func(false);
  EXPECT_EQ(iface.Status(), 3);
  EXPECT_FALSE(iface.IsStarted());
  QzIntValueInfo exposure{};
  EXPECT_EQ(iface.GetIntValue(1001, &exposure, false), QZ_E_RECONNECTING);
  EXPECT_EQ(iface.GetLastError(), iface.device_name() + " device is reconnecting");
  std::vector<unsigned char> frame;
  EXPECT_EQ(iface.CaptureOnce(0, frame), QZ_E_RECONNECTING);
  // The restore notice sets status 4, resets the last error to the success text, and lets reads
  // through again.
  iface.reconnect_func(true);
  EXPECT_EQ(iface.Status(), 4);
  EXPECT_EQ(iface.GetLastError(), "success, no error.");
  EXPECT_EQ(iface.GetIntValue(1001, &exposure, false), QZ_SUCCESS);
}

// The camera frozen until the device object reconnects: status 3 while it is away, 4 once the
// reconnection has refreshed the interface.
TEST_F(GigeInterface, ALostCameraGoesThroughStatusThreeToFour) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"registers", {{"0x0938", 1000}}}})));
  EXPECT_EQ(iface.Status(), 1);
  // Polls the status every 10 ms until it matches or the limit passes, then answers with one final
  // check, so a match on the last poll still counts.
  const auto wait_status = [&](int status, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (iface.Status() != status && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return iface.Status() == status;
  };
  // SIGSTOP freezes the emulator process without closing its sockets, so the link goes silent
  // instead of refusing.
  camera->Signal(SIGSTOP);
  EXPECT_TRUE(wait_status(3, std::chrono::seconds(15)));
  EXPECT_EQ(iface.GetLastError(), " reconnecting ");
  camera->Signal(SIGCONT);
  // On failure the log since the mark is printed.
  EXPECT_TRUE(wait_status(4, std::chrono::seconds(20))) << log.Since();
  EXPECT_EQ(iface.GetLastError(), "success, no error.");
  iface.Close();
  // The close must end the reconnection and heartbeat threads as well as the sync thread.
  EXPECT_EQ(ThreadsNamed("api_gige_reconn"), 0);
  EXPECT_EQ(ThreadsNamed("api_gige_heart"), 0);
}

// Texts the camera serves empty, cut off or not as JSON: logged, replaced or skipped; the open goes on.
TEST_F(GigeInterface, FaultyTextsAreLoggedAndTheOpenGoesOn) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(
      Scenario({{"texts", {{"parameter", "empty"}, {"function", "not_json"}, {"filter", "cut_off"}}}})));
  EXPECT_TRUE(log.Has('E', iface.device_name() + " open success, but get param capability file from devmem err!"));
  EXPECT_TRUE(log.Has('E', " : parse func capility jsonfile failed, jsonfile:this is not json {"));
  EXPECT_TRUE(log.Has('W', " filter json is illegal from device, so init m_filter_file:"));
  char* filter = nullptr;
  ASSERT_EQ(iface.GetStringValue(4109, &filter), QZ_SUCCESS);
  EXPECT_TRUE(nlohmann::json::parse(filter).is_object()) << filter;
  EXPECT_EQ(Record(iface.Int(1021)), Record(false, 640, 0, 640, 1)) << "defaults stand in for the text";
  // Mode 3002 is still set to 1 when the function text is missing.
  EXPECT_EQ(iface.Mode(3002), 1);
  EXPECT_EQ(iface.Mode(3004), -1) << "no function text, no flip switch";
}

// Firmware older than the date tag "_231220" (or without a tag) gets the older defaults and modes.
struct FirmwareCase {
  const char* name;
  json scenario;
  bool old_firmware;
  // It is false only for untagged firmware, whose first refresh then leaves the value at 0.
  bool sizes_at_open = true;  // the tag lets the open read the image sizes before any frame
};

class GigeFirmwareDate : public GigeInterface, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(GigeFirmwareDate, ChoosesTheDefaults) {
  // The scenario is dumped as it is, not through Scenario(), so the firmware under test stays.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(GetParam().scenario.dump()));
  // Entry 1505 exists only with the older defaults, and mode 3020 is 0 on old firmware and 1 on
  // new.
  EXPECT_EQ(iface.HasInt(1505), GetParam().old_firmware);
  EXPECT_EQ(iface.Mode(3020), GetParam().old_firmware ? 0 : 1);
  if (GetParam().old_firmware) {
    // The range is the older default; the value is the camera's 2-D width, written by the open's refresh
    // (none before the first frame for firmware that cannot report its sizes at open).
    EXPECT_EQ(Record(iface.Int(1512)), Record(false, GetParam().sizes_at_open ? 640 : 0, 0, 1920, 1));
  }
}

// Only the firmware text is set; every other identity field is the emulator's default.
json Firmware(const char* text) { return {{"identity", {{"firmware", text}}}}; }

// The boundary cases: exactly "_231220" and "_231220a" count as new, while "_231219" and the
// four-digit "_2312" count as old.
INSTANTIATE_TEST_SUITE_P(
    Tags, GigeFirmwareDate,
    ::testing::Values(FirmwareCase{"TagOfTheDate", Firmware("1.4.0.0_231220"), false},
                      FirmwareCase{"DayBefore", Firmware("1.4.0.0_231219"), true},
                      FirmwareCase{"ShorterTag", Firmware("1.4.0.0_2312"), true},
                      FirmwareCase{"LongerTag", Firmware("1.4.0.0_231220a"), false},
                      FirmwareCase{"ProfileOldFirmware", {{"profile", "old_firmware"}}, true},
                      FirmwareCase{"ProfileUntagged", {{"profile", "untagged_firmware"}}, true, false}),
    [](const ::testing::TestParamInfo<FirmwareCase>& info) { return info.param.name; });

// Type 2002 of old firmware has its 2-D undistortion whatever its function text says.
TEST_F(GigeInterface, OldFirmwareOfType2002GetsItsFunctions) {
  // A raw profile scenario with its own firmware; Scenario() would overwrite it.
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(json({{"profile", "type_2002_old_firmware"}}).dump()));
  EXPECT_EQ(iface.GetDeviceType(), 2002);
  // Without the library its host steps are withdrawn at open, the 2-D undistortion with them.
  EXPECT_EQ(iface.Mode(3015), kOpened == QZ_SUCCESS ? 1 : 0);
  // It is old firmware, so mode 3020 is 0 as in GigeFirmwareDate.
  EXPECT_EQ(iface.Mode(3020), 0);
}

struct ParamCase {
  const char* name;
  json elements;
  // Runs after the open against the same interface, to check the maps built from that text.
  std::function<void(InterfaceGigeProbe&)> check;
};

class GigeParamText : public GigeInterface, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(GigeParamText, BuildsTheMaps) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"memory", ParameterText(GetParam().elements)}})));
  GetParam().check(iface);
}

// Each element is an object mapping a capability key to its min, max and support.
const ParamCase kParamCases[] = {
    {"DepthRangeAlsoGivesTheMaximum",
     json::array({{{"tof_depth", {{"min", 100}, {"max", 5000}, {"support", 1}}}}}),
     [](InterfaceGigeProbe& i) {
       EXPECT_EQ(Record(i.Int(1011)), Record(true, 0, 100, 5000, 1));
       // One tof_depth element fills both 1011 and 1012 with the same range.
       EXPECT_EQ(Record(i.Int(1012)), Record(true, 0, 100, 5000, 1));
     }},
    {"OneElementFillsOnlyItsFirstKey",
     json::array({{{"tof_width", {{"min", 0}, {"max", 320}, {"support", 2}}},
                   {"tof_height", {{"min", 0}, {"max", 240}, {"support", 2}}}}}),
     [](InterfaceGigeProbe& i) {
       // The value is the camera's width, written by the open's refresh.
       EXPECT_EQ(Record(i.Int(1021)), Record(false, 640, 0, 320, 2));
       // Of the two keys in one element, only the width's range lands in 1021; 1022 keeps its
       // default range of 0..480 and support 1.
       EXPECT_EQ(Record(i.Int(1022)), Record(false, 480, 0, 480, 1));
     }},
    {"SupportCodesDecideReadAndWrite",
     json::array({{{"tof_gain", {{"min", 0}, {"max", 16}, {"support", 2}}}},
                  {{"rgb_gain", {{"min", 0}, {"max", 16}, {"support", 3}}}},
                  {{"rgb_exposure", {{"min", 0}, {"max", 100}}}}}),
     [](InterfaceGigeProbe& i) {
       QzIntValueInfo v{};
       // Support 2 reads but cannot be set. Support 3 can be set, yet its read answers
       // not-support. With no support key, the entry neither reads nor sets.
       EXPECT_EQ(i.GetIntValue(1005, &v, false), QZ_SUCCESS);
       EXPECT_FALSE(v.set_enable);
       EXPECT_EQ(i.GetIntValue(1052, &v, false), QZ_W_NOT_SUPPORT);
       EXPECT_TRUE(i.Int(1052).set_enable);
       EXPECT_EQ(i.GetIntValue(1051, &v, false), QZ_W_NOT_SUPPORT);
       EXPECT_FALSE(i.Int(1051).set_enable);
     }},
    {"FrameRateLimitsFromBothSensors",
     json::array({{{"tof_fps", {{"min", 1}, {"max", 25}, {"support", 1}}}},
                  {{"rgb_fps", {{"min", 1}, {"max", 15}, {"support", 1}}}}}),
     [](InterfaceGigeProbe& i) {
       // The sensors' frame-rate maxima reach several ids: 25 from tof_fps goes to 2004 and 2005,
       // and 15 from rgb_fps goes to 2006, 2101 and 2106. Every one gets support 2 even though the
       // text says 1.
       for (int id : {2004, 2005}) EXPECT_FLOAT_EQ(i.Float(id).max_value, 25.0f) << id;
       for (int id : {2006, 2101, 2106}) EXPECT_FLOAT_EQ(i.Float(id).max_value, 15.0f) << id;
       for (int id : {2004, 2005, 2006, 2101, 2106}) EXPECT_FLOAT_EQ(i.Float(id).support, 2.0f) << id;
     }},
    {"FirstExposureAndFrequencyFillTheirFamilies",
     json::array({{{"first_exposure", {{"min", 5}, {"max", 900}, {"support", 1}}}},
                  {{"tof_firstfreq", {{"min", 10}, {"max", 100}, {"support", 1}}}}}),
     [](InterfaceGigeProbe& i) {
       // One first_exposure element fills six ids with the same range 5..900.
       for (int id : {1003, 1705, 1707, 1710, 1722, 1728}) {
         EXPECT_EQ(Record(i.Int(id)), Record(true, 0, 5, 900, 1)) << id;
       }
       // tof_firstfreq fills 1711 with 10..100, but 1502 gets the maximum only, with a minimum of
       // 0.
       EXPECT_EQ(Record(i.Int(1502)), Record(true, 0, 0, 100, 1));
       EXPECT_EQ(Record(i.Int(1711)), Record(true, 0, 10, 100, 1));
     }},
    // The camera's numbers beyond the int range (a float, an unsigned) are clamped, a fraction cut.
    {"NumbersBeyondTheIntRangeAreClamped",
     json::array({{{"tof_depth", {{"min", -1e30}, {"max", 1e30}, {"support", 1.9}}}},
                  {{"tof_gain", {{"min", 0}, {"max", 4294967296u}, {"support", 2}}}}}),
     [](InterfaceGigeProbe& i) {
       // -1e30 becomes INT_MIN and 1e30 becomes INT_MAX, while a support of 1.9 is cut to 1. An
       // unsigned 4294967296 also ends at INT_MAX.
       EXPECT_EQ(Record(i.Int(1011)), Record(true, 0, INT_MIN, INT_MAX, 1));
       EXPECT_EQ(i.Int(1005).max_value, INT_MAX);
     }},
};

INSTANTIATE_TEST_SUITE_P(Texts, GigeParamText, ::testing::ValuesIn(kParamCases),
                         [](const ::testing::TestParamInfo<ParamCase>& info) { return info.param.name; });

// Filter model by version: dotted numbers compared as numbers, so 1.2.9 is older than 1.2.11.
struct FilterCase {
  const char* name;
  const char* algor_version;
  bool new_model;
};

class GigeFilterModel : public GigeInterface, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(GigeFilterModel, ChoosesTheFilterRecords) {
  // The processing library's own version, when it is newer than 1.2.11, overrides the camera's
  // algor_version, so the case could not be tested.
  if (SQAPI::GigeProcessing::LibraryLoaded() &&
      SQAPI::CompareDottedVersion(SQAPI::GigeProcessing::LibraryVersion(), "1.2.11") > 0) {
    GTEST_SKIP() << "the library's own version chooses the new model";
  }
  json scenario = {{"identity", {{"algor_version", GetParam().algor_version}}},
                   {"memory", {{"FILTER_MEM_ADDR", {{"json", json::object()}}}}}};
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario(scenario)));
  QzIntValueInfo v{};
  if (!GetParam().new_model) {
    // The old model keeps a single filter entry with value 3 and support 2, and has no 1091.
    EXPECT_EQ(Record(iface.Int(1090)), Record(false, 3, 1, 3, 2));
    EXPECT_FALSE(iface.HasInt(1091));
    return;
  }
  char* text = nullptr;
  ASSERT_EQ(iface.GetStringValue(4109, &text), QZ_SUCCESS);
  const json filter = json::parse(text);
  EXPECT_EQ(filter.at("filter_mode"), 2);
  // The module levels are 1, 1, 0, the same values read back from 1091, 1092 and 1093 below.
  EXPECT_EQ(filter.at("filter_module"), json({{"smooth_level", 1}, {"noise_level", 1}, {"time_level", 0}}));
  EXPECT_EQ(filter.at("filter_simple").at("filter_level"), 0.0);
  EXPECT_EQ(iface.GetIntValue(1090, &v, false), QZ_SUCCESS);
  EXPECT_EQ(Record(v), Record(true, 2, 1, 3, 1));
  EXPECT_EQ(Record(iface.Int(1091)), Record(true, 1, 0, 3, 1));
  EXPECT_EQ(Record(iface.Int(1092)), Record(true, 1, 0, 3, 1));
  EXPECT_EQ(Record(iface.Int(1093)), Record(true, 0, 0, 3, 1));
  // Under the new model, 1095 and the float filter level 2001 are not supported.
  EXPECT_EQ(iface.GetIntValue(1095, &v, false), QZ_W_NOT_SUPPORT);
  QzFloatValueInfo level{};
  EXPECT_EQ(iface.GetFloatValue(2001, &level, false), QZ_W_NOT_SUPPORT);
}

// The single frame, the downloads and the firmware upgrade reach the device object; without an open
// they are refused by the guard checks.
TEST_F(GigeInterface, CaptureOnceDownloadsAndFirmwareGoToTheDevice) {
  std::vector<unsigned char> frame;
  // Before the open, each download and upgrade call is refused by its own guard code.
  EXPECT_EQ(iface.CaptureOnce(0, frame), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(iface.FirmwareUpgrade("fw.bin"), QZ_E_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(iface.GetFileFromDeviceByTcp(4002, "log"), QZ_E_INPUT_ILLEGAL);
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"identity", {{"model_code", 2110}}},
                                                 {"pri_frame", {{"total", 2}, {"size", 700}, {"order", {1, 0}}}}})));
  EXPECT_EQ(iface.CaptureOnce(0, frame), QZ_SUCCESS);
  // The frame must be 1400 bytes, 700 of value 1 followed by 700 of value 2, whatever order the
  // parts were listed in.
  std::vector<unsigned char> expected(700, 1);
  expected.insert(expected.end(), 700, 2);
  EXPECT_EQ(frame, expected);
  // File type 4104 cannot be downloaded over TCP; the call answers QZ_E_FILE_INVALID and logs the
  // type.
  EXPECT_EQ(iface.GetFileFromDeviceByTcp(4104, "log"), QZ_E_FILE_INVALID);
  EXPECT_TRUE(log.Has('E', " not support file_type:4104 error when download_file"));
}

INSTANTIATE_TEST_SUITE_P(Versions, GigeFilterModel,
                         ::testing::Values(FilterCase{"V1_2_12", "1.2.12", true}, FilterCase{"V1_10_0", "1.10.0", true},
                                           FilterCase{"V1_2_11", "1.2.11", false},
                                           FilterCase{"V1_2_9", "1.2.9", false}),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

}  // namespace
