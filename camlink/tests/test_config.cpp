/*
 * Tests of the Config singleton's JSON helpers and file access: reading number arrays for
 * intrinsics, rewriting the map name or obstacle zone inside a JSON text, checking that a text is
 * one JSON value, and writing or reading a file byte for byte. Each test gets a LogCapture, so the
 * SDK log goes to a fresh folder and the test counts the error lines a call writes after the mark.
 * Failing calls must leave their output arguments and text unchanged, and quiet refusals must
 * write no log record at all.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "log_capture.h"

namespace {

using SQAPI::Config;
using testutil::ReadFile;

// Every test uses the same Config object; log_ is built per test, which redirects the log and sets
// the mark.
class ConfigTest : public ::testing::Test {
 protected:
  Config& config_ = Config::GetInstance();
  testutil::LogCapture log_;
};

TEST_F(ConfigTest, OneInstanceForAllThreads) {
  std::vector<Config*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread stores the address it got, and all eight must equal the fixture's.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &Config::GetInstance(); });
  for (auto& t : threads) t.join();
  for (Config* c : seen) EXPECT_EQ(c, &config_);
}

TEST_F(ConfigTest, IntrinsicsArraysArePackedAndBounded) {
  std::string twenty = R"({"K":[)";
  // Builds {"K":[0.5,1.5,...,19.5]}, twenty numbers, of which the call stores only the first 18.
  for (int i = 0; i < 20; ++i) twenty += std::to_string(i) + (i < 19 ? ".5," : ".5]}");
  float values[Config::kMaxIntrValues + 2];
  // Every slot starts at -1, so a write past the stored values would show in values[18].
  for (float& v : values) v = -1;
  int count = -1;
  EXPECT_EQ(config_.GetIntrJsonValue(twenty, "K", values, count), 0);
  EXPECT_EQ(count, 18);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(values[i], i + 0.5f);
  EXPECT_EQ(values[18], -1);  // nothing beyond the 18 values

  // Only numbers are kept, in order: the string, null, true and the nested array are skipped,
  // leaving 1, 2.5, 18446744073709551615 and -4. The text after the closing brace does not make
  // the parse fail.
  std::string mixed = R"({"D":["a",1,null,2.5,true,[3],18446744073709551615,-4]} trailing)";
  EXPECT_EQ(config_.GetIntrJsonValue(mixed, "D", values, count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(values[0], 1.0f);
  EXPECT_EQ(values[1], 2.5f);
  EXPECT_EQ(values[2], 18446744073709551615.0f);
  EXPECT_EQ(values[3], -4.0f);
}

TEST_F(ConfigTest, IntrinsicsFailuresKeepEarlierValues) {
  float values[Config::kMaxIntrValues] = {7};
  // Each of these answers -2: no top-level object, K not an array, a key differing only in case,
  // and null; none of them logs.
  for (const char* text : {"[1,2]", R"({"K":5})", R"({"k":[1]})", "null"}) {
    int count = 9;
    std::string t = text;
    EXPECT_EQ(config_.GetIntrJsonValue(t, "K", values, count), -2) << text;
    EXPECT_EQ(count, 9);
    EXPECT_EQ(values[0], 7);
  }
  EXPECT_EQ(log_.Records(), 0) << log_.Since();
  int count = 9;
  std::string bad = "{\"K\":[1,";
  // Truncated JSON is a parse error, answered -1 and logged as two error lines, one with the
  // exception text and one with the input.
  EXPECT_EQ(config_.GetIntrJsonValue(bad, "K", values, count), -1);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(values[0], 7);
  EXPECT_TRUE(log_.Has('E', "occured std::exception ,[json.exception.parse_error")) << log_.Since();
  EXPECT_TRUE(log_.Has('E', " : parse input_json failed, input_json:{\"K\":[1,")) << log_.Since();
}

TEST_F(ConfigTest, MapNameMustEqualAListedName) {
  // The names of the list are separated by '#'.
  const std::string list = "office#office_2#warehouse";
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {{"office", true}, {"office_2", true}, {"warehouse", true},
               {"offi", false},  {"", false},        {"office#office_2", false},
               {"house", false}, {"Office", false}};
  for (const auto& c : cases) {
    // Marked per case, so Count sees only the lines this case wrote.
    log_.Mark();
    std::string text = R"({"z":1, "map_name":"old","a":[1]})";
    const std::string before = text;
    EXPECT_EQ(config_.ModifyLocationJsonFile(text, c.name, list), c.accepted) << c.name;
    if (c.accepted) {
      // An accepted text comes back re-serialized with the keys sorted ("a", "map_name", "z"), no
      // blanks, and map_name replaced.
      EXPECT_EQ(text, std::string(R"({"a":[1],"map_name":")") + c.name + R"(","z":1})");
    } else {
      EXPECT_EQ(text, before);
      // A name must equal a whole entry: a prefix, a suffix, two joined entries, the empty name
      // and a different case are each refused with exactly one error line.
      EXPECT_EQ(log_.Count('E', std::string(" not find set_map_name:") + c.name + " in all_map_name:" + list), 1)
          << log_.Since();
    }
  }
  // Blanks and NUL bytes around the names of the camera's list do not count.
  std::string text = R"({"map_name":""})";
  // The list is 7 bytes, "a# b\n#\0": " b\n" trims to "b", and the last entry holds only a NUL.
  EXPECT_TRUE(config_.ModifyLocationJsonFile(text, "b", std::string("a# b\n#\0", 7)));
  EXPECT_EQ(text, R"({"map_name":"b"})");
}

TEST_F(ConfigTest, MapNameNeedsAnObjectWithMapName) {
  // An object without map_name, an array and a bare string are each refused unchanged, and without
  // a log line.
  for (const char* text : {R"({"name":"x"})", "[1]", "\"map_name\""}) {
    std::string t = text;
    EXPECT_FALSE(config_.ModifyLocationJsonFile(t, "m", "m")) << text;
    EXPECT_EQ(t, text);
  }
  EXPECT_EQ(log_.Records(), 0) << log_.Since();
  // An unquoted key is a parse error: false, the text kept, and two error lines.
  std::string bad = "{map_name}";
  EXPECT_FALSE(config_.ModifyLocationJsonFile(bad, "m", "m"));
  EXPECT_EQ(bad, "{map_name}");
  EXPECT_EQ(log_.Count('E', "ocured std::exception ,[json.exception.parse_error"), 1) << log_.Since();
  EXPECT_EQ(log_.Count('E', " : parse input_json failed, input_json:{map_name}"), 1);
}

TEST_F(ConfigTest, ObstacleZoneMustBeAMemberOfZones) {
  const struct {
    const char* text;
    int index;
    const char* expected;  // nullptr: refused, text unchanged
  } cases[] = {
      {R"({"ZoneIndex":1,"Zones":{"1":{},"2":{}}})", 3, nullptr},
      {R"({"ZoneIndex":"1","Zones":{"1":{},"2":{}},"b":0})", 2, R"({"ZoneIndex":2,"Zones":{"1":{},"2":{}},"b":0})"},
      {R"({"Zones":{"-1":0},"ZoneIndex":0.5} x)", -1, R"({"ZoneIndex":-1,"Zones":{"-1":0}})"},
      {R"({"Zones":{"2":{}}})", 2, nullptr},
      {R"({"ZoneIndex":0,"Zones":[0,1,2]})", 2, nullptr},
      {R"({"ZoneIndex":0,"Zones":{"02":{}}})", 2, nullptr},
      {"[]", 0, nullptr},
  };
  // From the table, ZoneIndex must exist and name a key of the Zones object; it is then written as
  // an integer, whatever type it had. An array Zones, "02" for 2 and a top-level array are
  // refused, and text after the object is dropped from an accepted result.
  for (const auto& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(config_.ModifyObstacleJsonFile(t, c.index), c.expected != nullptr) << c.text;
    EXPECT_EQ(t, c.expected != nullptr ? c.expected : c.text);
  }
  EXPECT_EQ(log_.Records(), 0) << log_.Since();
  // The empty text is the one case here that fails parsing, so it alone logs.
  std::string bad = "";
  EXPECT_FALSE(config_.ModifyObstacleJsonFile(bad, 1));
  EXPECT_EQ(log_.Count('E', " : parse input_json failed, input_json:"), 1) << log_.Since();
}

TEST_F(ConfigTest, CheckAcceptsExactlyOneValue) {
  // Any single JSON value passes, with blanks around it allowed, and none logs.
  for (const char* ok : {"{}", " [1, 2] \n", "null", "\"text\"", "0.5"}) EXPECT_TRUE(config_.OnlyCheckJsonFile(ok)) << ok;
  EXPECT_EQ(log_.Records(), 0);
  // Refused: the empty text, text after the value, two values, a trailing comma, a comment, and
  // single quotes; each logs the input.
  for (const char* bad : {"", "{} x", "{}{}", "{\"a\":1,}", "{} // c", "{'a':1}"}) {
    log_.Mark();
    EXPECT_FALSE(config_.OnlyCheckJsonFile(bad)) << bad;
    EXPECT_EQ(log_.Count('E', std::string(" : parse jsonfile failed, jsonfile:") + bad), 1) << log_.Since();
    EXPECT_TRUE(log_.Has('E', "ocured std::exception ,[json.exception.parse_error")) << log_.Since();
  }
}

TEST_F(ConfigTest, FilesAreWrittenAndReadByteForByte) {
  testutil::TempDir dir;
  std::string path = dir.path() + "/calib.json";
  { std::ofstream(path) << std::string(4096, 'x'); }
  // 18 bytes given by length, so the embedded NUL, the CR and the 0xff byte are kept.
  std::string content("line1\r\nline2\n\0\xff end", 18);
  // true writes the string to the path; false reads the file into it.
  EXPECT_EQ(config_.OperateFileString(content, path, true), 0);
  EXPECT_EQ(ReadFile(path), content);  // the longer old content is gone

  std::string read = "previous";
  EXPECT_EQ(config_.OperateFileString(read, path, false), 0);
  EXPECT_EQ(read, content);
  std::string empty_file = dir.path() + "/empty";
  std::string empty;
  EXPECT_EQ(config_.OperateFileString(empty, empty_file, true), 0);
  read = "previous";
  // Reading an empty file replaces the earlier text with the empty string.
  EXPECT_EQ(config_.OperateFileString(read, empty_file, false), 0);
  EXPECT_EQ(read, "");
}

TEST_F(ConfigTest, FileFailuresAnswerMinusOneAndKeepTheText) {
  testutil::TempDir dir;
  std::string missing = dir.path() + "/missing.json";
  std::string text = "keep";
  // A failed read answers -1 and leaves the text as it was.
  EXPECT_EQ(config_.OperateFileString(text, missing, false), -1);
  EXPECT_EQ(text, "keep");
  std::string no_folder = dir.path() + "/no/such/folder.json";
  EXPECT_EQ(config_.OperateFileString(text, no_folder, true), -1);
  std::string folder = dir.path();
  // A folder fails both to read and to write.
  EXPECT_EQ(config_.OperateFileString(text, folder, false), -1);
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(config_.OperateFileString(text, folder, true), -1);
  // Only the missing-file read is checked to log one line naming its path.
  EXPECT_EQ(log_.Count('E', "input_path:" + missing), 1) << log_.Since();
}

}  // namespace
