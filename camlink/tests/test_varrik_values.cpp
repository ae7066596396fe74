// The second family's parameter set-up, capability maps, feature values, commands, region and user area
// against the camera emulator: the bytes on the channel (the emulator's event log) and what callers get.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "varrik_fixture.h"

namespace {

using namespace std::chrono_literals;
using testutil::VarrikEmulator;

int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The command codes the emulator decoded, in order, from the n-th on.
std::vector<int> Commands(VarrikEmulator& camera, size_t from = 0) {
  std::vector<int> out;
  const std::vector<std::string> lines = camera.camera().Events("channel_command");
  for (size_t i = from; i < lines.size(); ++i) {
    // Each channel_command line holds "code": and the number; adding 8 skips that key and its
    // space.
    const size_t at = lines[i].find("\"code\": ");
    if (at != std::string::npos) out.push_back(std::stoi(lines[i].substr(at + 8)));
  }
  return out;
}

// Two lowercase hex digits per byte, the form the emulator logs; for example {0x3C} gives "3c".
std::string Hex32(std::initializer_list<uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Hex of n zero bytes, two '0' characters for each.
std::string ZeroHex(size_t bytes) { return std::string(2 * bytes, '0'); }

// Wraps the members into the emulator's varrik scenario object.
std::string TextsScenario(const std::string& members) { return R"({"varrik": {)" + members + "}}"; }

class VarrikValuesTest : public testutil::VarrikTest {
 protected:
  // keep_log: the set-up's log lines stay in what log_ looks at.
  void Start(const std::string& scenario = "", bool keep_log = false) {
    // The interface goes first so that it closes its channel while the emulator still runs; the
    // emulator is freed before a new one takes the port.
    iface_.reset();
    camera_.reset();  // the port is free again
    camera_ = std::make_unique<VarrikEmulator>(scenario);
    ASSERT_TRUE(camera_->ready());
    iface_ = std::make_unique<SQAPI::InterfaceVarrik>();
    ASSERT_EQ(Open(*iface_), QZ_SUCCESS) << iface_->GetLastError();
    // MarkSetup puts the set-up's traffic behind the emulator's marks, and commands_mark_ does the
    // same for Commands, so NewCommands lists only what the test sends.
    ASSERT_TRUE(camera_->MarkSetup());
    commands_mark_ = camera_->camera().Events("channel_command").size();
    if (!keep_log) log_.Mark();
  }
  std::vector<int> NewCommands() { return Commands(*camera_, commands_mark_); }
  // Reads an id with the last argument true and checks the result; on failure the zeroed entry is
  // returned.
  QzIntValueInfo Cached(int id, QZ_STATE expect = QZ_SUCCESS) {
    QzIntValueInfo v{};
    EXPECT_EQ(iface_->GetIntValue(id, &v, true), expect) << id;
    return v;
  }

  std::unique_ptr<VarrikEmulator> camera_;
  // A new object for every start: the capability maps live as long as their object.
  std::unique_ptr<SQAPI::InterfaceVarrik> iface_;
  size_t commands_mark_ = 0;
};

// Compares all five fields of an entry, in the order settable, current, max, min, support.
void ExpectEntry(const QzIntValueInfo& v, bool settable, int current, int max, int min, int support) {
  EXPECT_EQ(v.set_enable, settable);
  EXPECT_EQ(v.cur_value, current);
  EXPECT_EQ(v.max_value, max);
  EXPECT_EQ(v.min_value, min);
  EXPECT_EQ(v.support, support);
}

TEST_F(VarrikValuesTest, TheSetUpReadsInOrderAndSetsTheClock) {
  camera_ = std::make_unique<VarrikEmulator>(TextsScenario(R"("version": "FW1.0#ALG2.0#x")"));
  ASSERT_TRUE(camera_->ready());
  iface_ = std::make_unique<SQAPI::InterfaceVarrik>();
  // Wall-clock time before the open, the lower bound for the clock the host sends.
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(Open(*iface_), QZ_SUCCESS) << iface_->GetLastError();
  ASSERT_TRUE(camera_->Wait("clock_set"));
  // Each get is followed by the host's "0" (taken by the exchange, not listed as a command).
  EXPECT_EQ(Commands(*camera_), (std::vector<int>{4001, 7, 8, 11031, 11046, 11021, 11022, 6006, 11041, 11042, 11512,
                                                  11513, 11069, 13002, 13003, 13011, 14109, 38}));
  const std::vector<std::string> host = camera_->Received();
  // Thirteen "30" chunks, one after each get of the set-up.
  EXPECT_EQ(std::count(host.begin(), host.end(), "30"), 13);
  const std::string clock = testutil::EventField(camera_->camera().Events("clock_set")[0], "hex");
  // The clock block is 64 bytes, 128 hex digits: the 19-character time text takes 38 digits, and
  // the remaining 45 bytes must be zero.
  ASSERT_EQ(clock.size(), 128u);
  EXPECT_EQ(clock.substr(38), ZeroHex(45));
  const std::string text = testutil::EventField(camera_->camera().Events("clock_set")[0], "text");
  ASSERT_TRUE(std::regex_match(text, std::regex(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}$)"))) << text;
  std::tm parsed{};
  ASSERT_NE(strptime(text.c_str(), "%Y/%m/%d %H:%M:%S", &parsed), nullptr);
  // tm_isdst of -1 lets mktime decide on daylight saving, so the local time text converts back
  // correctly.
  parsed.tm_isdst = -1;
  const std::time_t sent = std::mktime(&parsed);
  // Two seconds of slack on either side of the open.
  EXPECT_GE(sent, before - 2);
  EXPECT_LE(sent, std::time(nullptr) + 2);
  EXPECT_TRUE(log_.Has('W', "width:640 height:480 rgb_width:"));

  char* version = nullptr;
  // The version text is split at its first '#': the part before it is the firmware version, and
  // the rest, later '#' included, is the algorithm version.
  ASSERT_EQ(iface_->GetStringValue(4001, &version), QZ_SUCCESS);
  EXPECT_STREQ(version, "FW1.0");
  SQAPI::DeviceInfo info;
  ASSERT_TRUE(iface_->GetDeviceInfo(info));
  EXPECT_EQ(info.algor_version, "ALG2.0#x");
}

TEST_F(VarrikValuesTest, AVersionBeyondItsBufferKeepsItsFirst127Bytes) {
  const std::string long_version(300, 'v');
  Start(TextsScenario(R"("version": ")" + long_version + "\""));
  char* version = nullptr;
  // Only the first 127 of the 300 bytes reach the caller.
  ASSERT_EQ(iface_->GetStringValue(4001, &version), QZ_SUCCESS);
  EXPECT_EQ(std::string(version), long_version.substr(0, 127));
}

TEST_F(VarrikValuesTest, CapabilityEntriesFromTheParameterText) {
  struct Case {
    const char* name;
    std::string list;
    int id;
    QZ_STATE result;
    struct {
      bool set_enable;
      int cur_value, max_value, min_value, support;
    } entry;
  };
  const std::string width = R"({"tof_width": {"max": 640, "support": 1}})";
  const std::string offset = R"({"3d_offset_x": {}})";
  // The offset's max is 640 only when the width entry is read before it, and it stays 0 when the
  // offset comes first. An entry with two keys is not taken, so 1022 is unsupported. bit_depth
  // with support 2 is read-only and takes its current 8 from the camera. rgb_channel with support
  // 0 gets filled-in defaults. tof_depth's max of 900 shows up in 1012.
  const Case cases[] = {
      {"offset after the width", width + "," + offset, 1023, QZ_SUCCESS, {true, 0, 640, 0, 1}},
      {"width of the camera", width + "," + offset, 1021, QZ_SUCCESS, {true, 640, 640, 0, 1}},
      {"offset before the width", offset + "," + width, 1023, QZ_SUCCESS, {true, 0, 0, 0, 1}},
      {"one key an entry", R"({"tof_width": {}, "tof_height": {}})", 1022, QZ_E_NOT_SUPPORT, {false, 0, 0, 0, 0}},
      {"read only", R"({"bit_depth": {"support": 2}})", 1017, QZ_SUCCESS, {false, 8, 10, 0, 2}},
      {"no support is filled in", R"({"rgb_channel": {"support": 0}})", 1046, QZ_SUCCESS, {false, 3, 3, 1, 1}},
      {"1012 copies 1011", R"({"tof_depth": {"max": 900}})", 1012, QZ_SUCCESS, {true, 200, 900, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts a new emulator and interface, so no map carries over from the case before.
    ASSERT_NO_FATAL_FAILURE(Start(TextsScenario(R"("texts": {"parameter": {"capability_list": [)" + c.list + "]}}")));
    const QzIntValueInfo v = Cached(c.id, c.result);
    if (c.result == QZ_SUCCESS) {
      // Sizes and the bit depth are read from the camera at the set-up (640 x 480, 8 bits).
      ExpectEntry(v, c.entry.set_enable, c.entry.cur_value, c.entry.max_value, c.entry.min_value, c.entry.support);
    }
    // Setting the read-only bit depth fails with its own message and sends nothing to the camera.
    if (c.id == 1017) {
      EXPECT_EQ(iface_->SetIntValue(1017, 8), QZ_E_NOT_SUPPORT);
      EXPECT_EQ(iface_->GetLastError(), "Not Support Set QZ_INT_BIT_DEPTH");
      EXPECT_TRUE(NewCommands().empty());
    }
  }
}

TEST_F(VarrikValuesTest, TextsThatAreNoJsonLeaveTheDefaults) {
  Start(TextsScenario(R"("text_forms": {"parameter": "not_json"},
                         "texts": {"function": {"capability_list": [{"enable_3d_hflip": true}, {"image_info": 2},
                                                                   {"enable_3d_vflip": "yes"}]}})"),
        true);
  // The parameter text is not JSON and the function text holds "yes" where a number belongs; both
  // failures are logged, and neither stops the open.
  EXPECT_TRUE(log_.Has('E', " ocured exception ,"));
  EXPECT_TRUE(log_.Has('E', " : parse capility jsonfile failed, jsonfile:"));
  EXPECT_TRUE(log_.Has('E', "type must be number, but is string"));
  log_.Mark();
  // With no parameter text 1005 has no entry, while the ids in the loop keep defaults that
  // succeed.
  Cached(1005, QZ_E_NOT_SUPPORT);
  for (int id : {1026, 1031, 1035, 1046, 1047}) Cached(id);
  bool flag = true;
  // 3004 is read from the camera as command 13004 and comes back false here; 3005 stays
  // unsupported.
  EXPECT_EQ(iface_->GetBoolValue(3004, &flag, false), QZ_SUCCESS);
  EXPECT_FALSE(flag);
  EXPECT_EQ(NewCommands(), (std::vector<int>{13004}));
  EXPECT_EQ(iface_->GetBoolValue(3005, &flag, false), QZ_E_NOT_SUPPORT);
}

TEST_F(VarrikValuesTest, IntValuesOnTheWireAndTheirRules) {
  Start(TextsScenario(R"("values": {"1021": 0})"), true);
  // A camera width of 0: the caller gets 0, the sizes fall back.
  QzIntValueInfo v{};
  // A width of 0 from the camera makes the set-up fall back to sizes of 1280 x 480.
  EXPECT_TRUE(log_.Has('W', "width:1280 height:480"));
  log_.Mark();
  ASSERT_EQ(iface_->GetIntValue(1021, &v, false), QZ_SUCCESS);
  EXPECT_EQ(v.cur_value, 0);

  const size_t mark = camera_->Received().size();
  // 100 and 0 are the ends of 1005's range; 101 is refused on the host.
  EXPECT_EQ(iface_->SetIntValue(1005, 100), QZ_SUCCESS);
  EXPECT_EQ(iface_->SetIntValue(1005, 0), QZ_SUCCESS);
  EXPECT_EQ(iface_->SetIntValue(1005, 101), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(log_.Has('E', "available range [0, 100]"));
  ASSERT_EQ(iface_->GetIntValue(1005, &v, false), QZ_SUCCESS);
  EXPECT_EQ(v.cur_value, 0);
  const std::vector<std::string> host = camera_->WaitReceived(mark + 8);
  // Worked bytes: "ed03" is 1005 in two little-endian bytes, followed by 100 as "64000000" and 0
  // as "00000000"; "fd2a" is 11005, the get, answered by the host's "30".
  EXPECT_EQ(std::vector<std::string>(host.begin() + static_cast<long>(mark), host.end()),
            (std::vector<std::string>{"ed03", "64000000", "ed03", "00000000", "fd2a", "30"}))
      << "the set of 101 sends nothing";

  // A set of the binning mode refreshes the sizes.
  commands_mark_ = camera_->camera().Events("channel_command").size();
  // Setting 1025 makes the host read the sizes and 6006 again right after.
  EXPECT_EQ(iface_->SetIntValue(1025, 1), QZ_SUCCESS);
  const std::vector<int> after = NewCommands();
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 4), (std::vector<int>{1025, 11021, 11022, 6006}));
}

TEST_F(VarrikValuesTest, TheTriggerModeWithoutAnEntryIsTheHosts) {
  Start(TextsScenario(R"("texts": {"parameter": {"capability_list": [{"tof_gain": {}}]}})"));
  QzIntValueInfo v{};
  ASSERT_EQ(iface_->GetIntValue(1069, &v, false), QZ_SUCCESS);
  // Without an entry, 1069 is served by the host: settable, current 1, range 0 to 1, support 0; 2
  // is out of range, and neither set reaches the camera.
  ExpectEntry(v, true, 1, 1, 0, 0);
  EXPECT_EQ(iface_->SetIntValue(1069, 2), QZ_E_NOT_SUPPORT);
  EXPECT_EQ(iface_->SetIntValue(1069, 0), QZ_SUCCESS);
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(VarrikValuesTest, TheFilterWay) {
  Start(TextsScenario(R"("texts": {"filter": {"filter_mode": 1, "filter_module": {"smooth_level": 1},
                                              "filter_simple": {"filter_level": 0.4}}},
                         "channel_faults": [{"code": 4004, "action": "refuse", "stage": "value", "text": "busy",
                                             "skip": 1}])"));
  QzFloatValueInfo level{};
  // The level comes from filter_simple's filter_level, on a range of 0 to 1.
  ASSERT_EQ(iface_->GetFloatValue(2001, &level, false), QZ_SUCCESS);
  EXPECT_EQ(level.set_enable, true);
  EXPECT_NEAR(level.cur_value, 0.4f, 1e-6);
  EXPECT_EQ(level.max_value, 1.0f);
  EXPECT_EQ(level.min_value, 0.0f);
  // 1091 needs the normal filter mode; with mode 1 the host refuses it and sends no command.
  EXPECT_EQ(iface_->SetIntValue(1091, 3), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(log_.Has('E', "switch QZ_INT_FILTER_MODE to FILTER_NORMAL first"));
  EXPECT_TRUE(NewCommands().empty());

  // Setting the mode writes the whole filter text back with the new filter_mode.
  EXPECT_EQ(iface_->SetIntValue(1090, 2), QZ_SUCCESS);
  ASSERT_TRUE(camera_->Wait("value_written"));
  const std::string written = testutil::EventField(camera_->camera().Events("value_written")[0], "hex");
  const std::string expected = R"({"filter_mode":2,"filter_module":{"smooth_level":1},"filter_simple":{"filter_level":0.4}})";
  std::string text;
  // Turns the hex pairs back into characters, up to the first NUL.
  for (size_t i = 0; i + 1 < written.size(); i += 2) {
    const char c = static_cast<char>(std::stoi(written.substr(i, 2), nullptr, 16));
    if (c == '\0') break;
    text.push_back(c);
  }
  // The block is 3072 bytes: the JSON and then zero padding.
  EXPECT_EQ(written.size(), 2u * 3072u);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(Cached(1090).cur_value, 2);
  // With mode 2 the simple level cannot be set.
  EXPECT_EQ(iface_->SetFloatValue(2001, 0.5f), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_TRUE(log_.Has('E', "switch QZ_INT_FILTER_MODE to FILTER_SIMPLE first"));

  // The camera refuses the next block: nothing changes on the host.
  EXPECT_EQ(iface_->SetIntValue(1090, 1), QZ_E_DEVICE_ERROR);
  // The fault let the first write pass and refuses this one, so the cached mode stays 2.
  EXPECT_EQ(Cached(1090).cur_value, 2);
}

TEST_F(VarrikValuesTest, TemperaturesAndShortTexts) {
  Start();
  QzFloatValueInfo t{};
  ASSERT_EQ(iface_->GetFloatValue(2007, &t, false), QZ_SUCCESS);
  // The camera reports thousandths: 40000 becomes 40.0 and 35000 becomes 35.0, as the log line
  // shows.
  EXPECT_FLOAT_EQ(t.cur_value, 40.0f);
  ASSERT_EQ(iface_->GetFloatValue(2102, &t, false), QZ_SUCCESS);
  EXPECT_FLOAT_EQ(t.cur_value, 35.0f);
  EXPECT_TRUE(log_.Has('W', "device Temperature: 40000 laser Temperature:35000"));
  t = QzFloatValueInfo{};
  // Without streaming, 2004 reads 0 with support 0.
  EXPECT_EQ(iface_->GetFloatValue(2004, &t, false), QZ_SUCCESS);
  EXPECT_EQ(t.cur_value, 0.0f);
  EXPECT_EQ(t.support, 0.0f);

  const size_t mark = camera_->Received().size();
  // 63 characters fit; 64 are refused on the host, and nothing is sent.
  EXPECT_EQ(iface_->SetStringValue(4110, std::string(63, 'k').c_str()), QZ_SUCCESS);
  EXPECT_EQ(iface_->SetStringValue(4110, std::string(64, 'k').c_str()), QZ_E_INPUT_ILLEGAL);
  const std::vector<std::string> host = camera_->WaitReceived(mark + 2);
  ASSERT_EQ(host.size(), mark + 2);
  // "0e10" is 4110 in little-endian bytes; it is followed by the 63 'k' bytes (6b) and a
  // terminating 00.
  EXPECT_EQ(host[mark], "0e10");
  std::string block;
  for (int i = 0; i < 63; ++i) block += "6b";
  EXPECT_EQ(host[mark + 1], block + "00");
}

TEST_F(VarrikValuesTest, ASilentTemperatureIsAFailureNotTheLastValue) {
  Start(TextsScenario(R"("temperature_hex": "none")"));
  QzFloatValueInfo t{};
  const auto start = std::chrono::steady_clock::now();
  // With no temperature answer the get fails after about five seconds rather than handing back an
  // earlier value.
  EXPECT_EQ(iface_->GetFloatValue(2007, &t, false), QZ_E_NETWORK_ERROR);
  const int64_t took = ElapsedMs(start);
  EXPECT_GE(took, 4400);
  EXPECT_LE(took, 5300);
}

TEST_F(VarrikValuesTest, CommandsAndTheRegion) {
  Start(TextsScenario(R"("command_delays": {"5004": 2000, "5102": 5000})"));
  auto start = std::chrono::steady_clock::now();
  // 5003 returns at once, without waiting for an answer.
  EXPECT_EQ(iface_->SetCmd(5003), QZ_SUCCESS);
  EXPECT_LE(ElapsedMs(start), 200);
  // Unanswered: the camera reads it on its own before the next command comes.
  ASSERT_TRUE(camera_->Wait("command_taken"));
  start = std::chrono::steady_clock::now();
  // 5004 waits for the camera's reply, which is delayed 2000 ms.
  EXPECT_EQ(iface_->SetCmd(5004), QZ_SUCCESS);
  EXPECT_GE(ElapsedMs(start), 1900);
  EXPECT_LE(ElapsedMs(start), 2600);
  start = std::chrono::steady_clock::now();
  // 5102's reply comes after 5000 ms, past the host's wait of about five seconds, so it fails as a
  // network error.
  EXPECT_EQ(iface_->SetCmd(5102), QZ_E_NETWORK_ERROR);
  EXPECT_GE(ElapsedMs(start), 4400);
  EXPECT_LE(ElapsedMs(start), 5300);

  // 5001 is a call-order error until 5008 has run; 5007 is unsupported.
  EXPECT_EQ(iface_->SetCmd(5001), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_EQ(iface_->SetCmd(5008), QZ_SUCCESS);
  EXPECT_EQ(iface_->SetCmd(5001), QZ_SUCCESS);
  EXPECT_EQ(iface_->SetCmd(5007), QZ_E_NOT_SUPPORT);

  commands_mark_ = camera_->camera().Events("channel_command").size();
  // The region x 10, y 20, width 100, height 50 reaches the camera as corners [10, 20, 110, 70],
  // that is x+width and y+height.
  EXPECT_EQ(iface_->SetRoIOffset(10, 20, 100, 50, 0), QZ_SUCCESS);
  ASSERT_TRUE(camera_->Wait("roi_set"));
  EXPECT_NE(camera_->camera().Events("roi_set")[0].find("[10, 20, 110, 70]"), std::string::npos);
  const std::vector<int> after = NewCommands();
  ASSERT_GE(after.size(), 4u);
  // As with binning, command 23 is followed by the size reads and 6006.
  EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 4), (std::vector<int>{23, 11021, 11022, 6006}));
}

TEST_F(VarrikValuesTest, TheUserAreaIsSixtyFourRawBytes) {
  Start();
  unsigned char* data = nullptr;
  unsigned size = 5;
  // Offset 60 plus 5 bytes runs past the 64-byte area and fails with QZ_ERROR; 4 bytes end exactly
  // at 64.
  EXPECT_EQ(iface_->OperCustomMem(0, 60, &data, size, true), QZ_ERROR);
  size = 4;
  ASSERT_EQ(iface_->OperCustomMem(0, 60, &data, size, true), QZ_SUCCESS);
  ASSERT_NE(data, nullptr);
  // Each byte of the emulator's area holds its own offset, so 60 to 63 read as 0x3C to 0x3F.
  EXPECT_EQ(std::vector<unsigned char>(data, data + 4), (std::vector<unsigned char>{0x3C, 0x3D, 0x3E, 0x3F}));

  unsigned char bytes[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  unsigned char* in = bytes;
  // A write sends the whole 64-byte area as feature 4111: bytes 0 to 59 as they were and the four
  // new bytes at 60.
  ASSERT_EQ(iface_->OperCustomMem(1, 60, &in, size, true), QZ_SUCCESS);
  ASSERT_TRUE(camera_->Wait("value_written"));
  std::string expected;
  for (int i = 0; i < 60; ++i) expected += Hex32({static_cast<uint8_t>(i)});
  expected += "aabbccdd";
  EXPECT_NE(camera_->camera().Events("value_written")[0].find("\"feature\": 4111"), std::string::npos);
  EXPECT_EQ(testutil::EventField(camera_->camera().Events("value_written")[0], "hex"), expected);
}

TEST_F(VarrikValuesTest, TheRayTableAndTheCalibrationReads) {
  Start(TextsScenario(R"("intrinsics": {"3d": [500, 400, 320, 240, 0, 0, 0, 0, 0]})"));
  const std::vector<float>* rays = iface_->ray_table();
  ASSERT_NE(rays, nullptr);
  ASSERT_EQ(rays->size(), 2u * 640u * 480u);
  // Each pixel gets two values. With intrinsics 500, 400, 320, 240, pixel (0,0) gives (0-320)/500
  // = -0.64 and (0-240)/400 = -0.6, and row 1 gives (1-240)/400 = -0.5975.
  EXPECT_NEAR((*rays)[0], -0.64f, 1e-6);
  EXPECT_NEAR((*rays)[1], -0.6f, 1e-6);
  EXPECT_NEAR((*rays)[2 * 640], -0.64f, 1e-6);
  EXPECT_NEAR((*rays)[2 * 640 + 1], -0.5975f, 1e-6);

  void* p = nullptr;
  const size_t mark = camera_->Sent().size();
  ASSERT_EQ(iface_->GetPtrValue(6006, &p), QZ_SUCCESS);
  const float* intrinsics = static_cast<const float*>(p);
  // 6006 returns the nine floats the scenario set.
  EXPECT_EQ(std::vector<float>(intrinsics, intrinsics + 9), (std::vector<float>{500, 400, 320, 240, 0, 0, 0, 0, 0}));
  ASSERT_EQ(iface_->GetPtrValue(6005, &p), QZ_SUCCESS);
  ASSERT_EQ(iface_->GetPtrValue(6007, &p), QZ_SUCCESS);
  EXPECT_EQ(static_cast<const float*>(p)[9], 25.0f);
  // Answered at once, no acknowledgement either way.
  EXPECT_EQ(NewCommands(), (std::vector<int>{6006, 6005, 6007}));
  // Waits for the three answers; the second, 6005's, is 72 bytes, and the third, 6007's, is 96.
  ASSERT_TRUE(camera_->WaitSent(mark + 3));
  const std::vector<std::string> sent = camera_->Sent();
  ASSERT_EQ(sent.size(), mark + 3);
  EXPECT_EQ(sent[mark + 1].size(), 2u * 72u);
  EXPECT_EQ(sent[mark + 2].size(), 2u * 96u);
}

}  // namespace
