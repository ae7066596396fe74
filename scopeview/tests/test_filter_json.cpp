// The filter-list operations and the filter text, without a window or a camera.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

#include "filter_json.h"
#include "shell_support.h"

namespace {

// Parses a JSON text and returns its top-level array. QJsonDocument::array() gives an empty array
// for invalid text or for an object, so a malformed literal in a test shows up as an empty list,
// not as a parse error.
QJsonArray List(const char* json) { return QJsonDocument::fromJson(json).array(); }

// Only object entries whose func_name is a string that exactly equals the asked name count as
// matches.
TEST(FilterList, FindsTheFirstEntryOfANameOnly) {
  // Index 0 is not an object, 1 has a numeric func_name, 2 has no func_name and 3 differs only in
  // case, so the first exact match is index 4. The later duplicate at index 5 must be ignored.
  const QJsonArray list = List(R"([1, {"func_name": 5}, {"x": "median"}, {"func_name": "Median"},
                                   {"func_name": "median", "is_enable": true}, {"func_name": "median"}])");
  EXPECT_EQ(FindFilterIndex(list, "median"), 4);
  // A name that is not found gives list.size(), here 6, one past the last entry, rather than -1.
  EXPECT_EQ(FindFilterIndex(list, "kalman"), list.size());
  // The enabled flag is read from the entry found at index 4, whose is_enable is true.
  EXPECT_TRUE(FilterEnabled(list, "median"));
  // A missing name yields an empty object, not an error.
  EXPECT_TRUE(FindFilterEntry(list, "kalman").isEmpty());
}

TEST(FilterList, SetsSwitchesAndParametersInPlace) {
  QJsonArray list = List(R"([{"func_name": "foo", "x": 1}, {"func_name": "median", "func_param": 3}])");
  SetFilterParam(list, "kalman", "rest_diff", 0.5f);  // no entry: nothing
  // The size check shows that setting a parameter on a missing filter neither adds an entry nor
  // changes the list.
  EXPECT_EQ(list.size(), 2);
  SetFilterEnabled(list, "median", false);
  SetFilterParam(list, "median", "r", 2.0f);  // a non-object func_param starts empty
  // Enabling a missing filter appends a new entry holding func_name and is_enable. The next call
  // can then add its parameter to that entry.
  SetFilterEnabled(list, "kalman", true);
  SetFilterParam(list, "kalman", "rest_diff", 0.001f);
  // Compact output writes each object's keys in sorted order. The unrelated entry "foo" is left
  // untouched, median's numeric func_param is replaced by an object, and 2.0f is written as the
  // integer text 2.
  EXPECT_EQ(QJsonDocument(list).toJson(QJsonDocument::Compact),
            R"([{"func_name":"foo","x":1},{"func_name":"median","func_param":{"r":2},"is_enable":false},)"
            R"({"func_name":"kalman","func_param":{"rest_diff":0.0010000000474974513},"is_enable":true}])");
}

// Values pass through a 32-bit float and are written in the shortest form that reads back the same.
TEST(FilterList, WritesTheFloatsExactValueInShortestForm) {
  // Each case pairs a float with the text written for that float once it is widened to a double.
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.05f, "0.05000000074505806"}, {0.001f, "0.0010000000474974513"}, {200.0f, "200"}, {0.0f, "0"}};
  for (const auto& c : cases) {
    // Each case uses a fresh list, so a value from an earlier case cannot leak into the written
    // text.
    QJsonArray list = List(R"([{"func_name": "f"}])");
    // 0.05f is not exactly 0.05. As a double it is 0.05000000074505806, and that is the text
    // written, so the float's rounding is visible in the file.
    SetFilterParam(list, "f", "v", c.value);
    EXPECT_EQ(QJsonDocument(list).toJson(QJsonDocument::Compact),
              QByteArray(R"([{"func_name":"f","func_param":{"v":)") + c.text + "}}]")
        << c.text;
  }
}

// Each case gives the parse result for one text: whether the document counts as empty, whether the
// top level was an array, and how many list entries were taken.
TEST(FilterText, ParsesObjectsArraysAndRefusesTheRest) {
  const struct {
    const char* text;
    bool empty;
    bool array;
    int entries;
  } cases[] = {{"abc", true, false, 0},
               {"", true, false, 0},
               {"{}", true, false, 0},
               {"[]", true, true, 0},
               {R"({"motion_blur_tolerance":500,"log_level":2})", false, false, 0},
               {R"({"filter_func":{"a":1}})", false, false, 0},
               {R"([{"func_name":"median"}])", false, true, 1}};
  for (const auto& c : cases) {
    const FilterDocument doc = ParseFilterText(c.text);
    // Invalid text, an empty text and "{}" are all empty. "[]" is also empty but still marks
    // is_array. An object whose keys include no list under filter_func is not empty, yet it has 0
    // entries.
    EXPECT_EQ(doc.empty(), c.empty) << c.text;
    EXPECT_EQ(doc.is_array, c.array) << c.text;
    EXPECT_EQ(doc.list.size(), c.entries) << c.text;
  }
  // Top-level numbers are truncated toward zero, so 1.9 gives 1 and -2.7 gives -2. A string gives
  // 0, and 1e300 is clamped to 2147483647, the largest int.
  EXPECT_EQ(FilterTopInt(ParseFilterText(R"({"a":1.9,"b":-2.7,"c":"x","d":1e300})"), "a"), 1);
  EXPECT_EQ(FilterTopInt(ParseFilterText(R"({"a":1.9,"b":-2.7})"), "b"), -2);
  EXPECT_EQ(FilterTopInt(ParseFilterText(R"({"c":"x"})"), "c"), 0);
  EXPECT_EQ(FilterTopInt(ParseFilterText(R"({"d":1e300})"), "d"), 2147483647);
}

TEST(FilterText, KeepsOtherKeysAndWrapsABareList) {
  FilterDocument object = ParseFilterText(R"({"keep":{"a":[1,2]},"filter_func":[]})");
  object.list.append(QJsonObject{{"func_name", "median"}});
  // The list is written back under filter_func and every other top-level key is kept. Keys come
  // out sorted, so filter_func precedes keep.
  EXPECT_EQ(FilterText(object), R"({"filter_func":[{"func_name":"median"}],"keep":{"a":[1,2]}})");
  const FilterDocument bare = ParseFilterText(R"([{"func_name":"median","is_enable":true,"func_param":{"r":2}}])");
  // A document parsed from a bare array is written as an object that wraps the list under
  // filter_func.
  EXPECT_EQ(FilterText(bare), R"({"filter_func":[{"func_name":"median","func_param":{"r":2},"is_enable":true}]})");
}

TEST(WriteTextFile, WritesUpToTheFirstNulAndReportsUnopenablePaths) {
  WorkingFolder folder;
  // The QString holds five characters with a NUL at index 2, and only the two characters before it
  // reach the file.
  EXPECT_TRUE(WriteTextFile(folder.file("a.json"), QString::fromUtf8("ab\0cd", 5)));
  EXPECT_EQ(folder.Read("a.json"), "ab");
  EXPECT_TRUE(WriteTextFile(folder.file("a.json"), "x\ny"));  // truncated, no line-end change here
  EXPECT_EQ(folder.Read("a.json"), "x\ny");
  // A path whose folder does not exist returns false, and no file is created there.
  EXPECT_FALSE(WriteTextFile(folder.file("missing/a.json"), "x"));
  EXPECT_FALSE(QFile::exists(folder.file("missing/a.json")));
}

}  // namespace
