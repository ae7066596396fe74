/*
 * Checks the JSON helpers for filter settings, matching captured log lines by level.
 * OperateFilterStringValue rewrites a full text in place and drops entries named in a removal
 * list. It can also complete the filter_func list with seven default entries and
 * motion_blur_tolerance, and can write a public text. GetFilterJsonValue and SetFilterJsonValue
 * handle filter_mode at the top level, the level keys inside filter_module and filter_level inside
 * filter_simple, while findJsonValueByKey reads top-level members. Failures return an error and
 * leave the caller's texts and values as given, and texts nested too deep are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "config.h"
#include "filter_json.h"
#include "json_read.h"
#include "log_capture.h"

namespace {

using SQAPI::findJsonValueByKey;
using SQAPI::GetFilterJsonValue;
using SQAPI::OperateFilterStringValue;
using SQAPI::SetFilterJsonValue;

// The seven default entries of a completed list, written out by hand in their listed order.
const std::string kDefaultEntries =
    R"([{"func_name":"median","func_param":{"r":2},"is_enable":false},)"
    R"({"func_name":"floodfill","func_param":{"distance_b":10,"distance_k":0.02,"threshold":20},"is_enable":false},)"
    R"({"func_name":"rmFlyPix","func_param":{"k0":20,"k1":0.04,"r":2},"is_enable":false},)"
    R"({"func_name":"bilateral","func_param":{"sigma_a":1,"sigma_d":1},"is_enable":false},)"
    R"({"func_name":"kalman","func_param":{"rest_diff":0.01},"is_enable":false},)"
    R"({"func_name":"overexposurefilter","func_param":{"overexposure_r":10,"overexposure_thr":1800},"is_enable":false},)"
    R"({"func_name":"L1Smooth","func_param":null,"is_enable":false}])";
// Keys come out sorted, so filter_func precedes motion_blur_tolerance; 1000 is the tolerance added
// when the text has none.
const std::string kCompletedText = R"({"filter_func":)" + kDefaultEntries + R"(,"motion_blur_tolerance":1000})";

class FilterJson : public ::testing::Test {
 protected:
  // Records log lines from Mark() on, so each loop round checks only its own lines.
  testutil::LogCapture log_;
};

// The fourth argument asks for the public text and the fifth for completion. The full text gains
// the seven defaults, while the public text keeps an empty list and only the tolerance.
TEST_F(FilterJson, CompletingAnEmptyListGivesTheFullAndThePublicText) {
  std::string full = R"({"filter_func":[]})";
  std::string pub = "untouched";
  EXPECT_EQ(OperateFilterStringValue(full, "filter_func", pub, true, true), QZ_SUCCESS);
  EXPECT_EQ(full, kCompletedText);
  EXPECT_EQ(pub, R"({"filter_func":[],"motion_blur_tolerance":1000})");

  // A text without the list is completed the same way; dropped members go, other members stay.
  std::string bare = R"({"rm_area":[1,2],"zeta":{"b":1,"a":2},"det_area":{}})";
  // With the same string passed as both texts and the public text off, it ends up holding the
  // completed full text. rm_area and det_area are dropped, and zeta's keys come out sorted.
  EXPECT_EQ(OperateFilterStringValue(bare, "filter_func", bare, false, true), QZ_SUCCESS);
  EXPECT_EQ(bare, R"({"filter_func":)" + kDefaultEntries + R"(,"motion_blur_tolerance":1000,"zeta":{"a":2,"b":1}})");
}

// A key other than filter_func returns success without even reformatting the text, spaces
// included. Unparsable text, the empty string among it, fails for either key with an exception
// line and an error line echoing the input.
TEST_F(FilterJson, OtherKeyChangesNothingAndBadTextFailsWhateverTheKey) {
  const std::string original = "{ \"filter_func\" : [ ] ,\"b\":1 }";
  std::string text = original, pub = "p";
  EXPECT_EQ(OperateFilterStringValue(text, "filter_funcs", pub, true, true), QZ_SUCCESS);
  EXPECT_EQ(text, original);
  EXPECT_EQ(pub, "p");

  for (const char* key : {"filter_func", "other"}) {
    for (const char* bad : {"", "not json", "{\"filter_func\":[}"}) {
      log_.Mark();
      std::string t = bad, p = "p";
      EXPECT_EQ(OperateFilterStringValue(t, key, p, true, true), QZ_E_FILE_INVALID) << key << " " << bad;
      EXPECT_EQ(t, bad);
      EXPECT_EQ(p, "p");
      EXPECT_TRUE(log_.Has('E', std::string("ocured std::exception ,[json.exception.parse_error")))
          << log_.Since();
      EXPECT_TRUE(log_.Has('E', std::string(" : parse input_json failed, input_json:") + bad)) << log_.Since();
    }
  }
  // Comments are not JSON.
  std::string commented = "/* c */{\"filter_func\":[]}", p;
  // Comments make the text unparsable, so it fails even with completion and the public text off.
  EXPECT_EQ(OperateFilterStringValue(commented, "filter_func", p, false, false), QZ_E_FILE_INVALID);
}

// With completion off, a text without a filter_func list fails with exactly one warning, whether
// it is an empty object, null, an array or another key. With completion on, "{}" becomes the full
// default text.
TEST_F(FilterJson, MissingListFailsOnlyWithoutCompletion) {
  for (const char* text : {"{}", "null", "[1]", "{\"filter\":[]}"}) {
    log_.Mark();
    std::string t = text, p = "p";
    EXPECT_EQ(OperateFilterStringValue(t, "filter_func", p, true, false), QZ_E_FILE_INVALID) << text;
    EXPECT_EQ(t, text);
    EXPECT_EQ(p, "p");
    EXPECT_EQ(log_.Count('W', " not exist filter_func in filterjson"), 1) << log_.Since();
  }
  std::string t = "{}", p;
  EXPECT_EQ(OperateFilterStringValue(t, "filter_func", p, true, true), QZ_SUCCESS);
  EXPECT_EQ(t, kCompletedText);
}

// Entries whose func_name is Binning, mode, global, depth_calib, merge, scale or edgePreserve are
// dropped. Matching is case-sensitive, so "binning" stays, and entries that are not objects or
// lack a string func_name stay too. The public text still shows an empty list. With completion,
// the defaults follow the kept entries, since none of them shares a default name.
TEST_F(FilterJson, RemovalListIsAppliedWithAndWithoutCompletion) {
  const std::string input =
      R"({"filter_func":[{"func_name":"Binning"},{"func_name":"binning"},7,{"func_name":"mode","x":1},)"
      R"({"func_param":{}},{"func_name":3},{"func_name":"global"},{"func_name":"depth_calib"},)"
      R"({"func_name":"merge"},{"func_name":"scale"},{"func_name":"edgePreserve"},{"func_name":"custom","is_enable":true}]})";
  const std::string kept = R"([{"func_name":"binning"},7,{"func_param":{}},{"func_name":3},)"
                           R"({"func_name":"custom","is_enable":true}])";
  std::string plain = input, pub;
  EXPECT_EQ(OperateFilterStringValue(plain, "filter_func", pub, true, false), QZ_SUCCESS);
  EXPECT_EQ(plain, R"({"filter_func":)" + kept + "}");
  EXPECT_EQ(pub, R"({"filter_func":[]})");

  std::string completed = input;
  EXPECT_EQ(OperateFilterStringValue(completed, "filter_func", completed, false, true), QZ_SUCCESS);
  // Joins kept and the defaults into one array by cutting kept's closing bracket and the defaults'
  // opening one.
  EXPECT_EQ(completed, R"({"filter_func":)" + kept.substr(0, kept.size() - 1) + "," + kDefaultEntries.substr(1) +
                           R"(,"motion_blur_tolerance":1000})");
}

// Completion fills only members an entry lacks. Median keeps r 5 and gains is_enable false, kalman
// keeps is_enable true and gains the default func_param, and rmFlyPix's partial func_param gets no
// k1. The second median entry stays as it is. Defaults for absent names are appended in their
// listed order, and the existing tolerance of 5 is kept.
TEST_F(FilterJson, CompletionAddsOnlyMissingMembersOfExistingEntries) {
  std::string text =
      R"({"motion_blur_tolerance":5,"filter_func":[{"func_name":"median","func_param":{"r":5}},)"
      R"({"func_name":"kalman","is_enable":true},{"func_name":"rmFlyPix","func_param":{"k0":1,"r":3},"is_enable":true},)"
      R"({"func_name":"median","x":0}]})";
  std::string p;
  ASSERT_EQ(OperateFilterStringValue(text, "filter_func", p, false, true), QZ_SUCCESS);
  const std::string expected =
      R"({"filter_func":[{"func_name":"median","func_param":{"r":5},"is_enable":false},)"
      R"({"func_name":"kalman","func_param":{"rest_diff":0.01},"is_enable":true},)"
      R"({"func_name":"rmFlyPix","func_param":{"k0":1,"r":3},"is_enable":true},{"func_name":"median","x":0},)"
      R"({"func_name":"floodfill","func_param":{"distance_b":10,"distance_k":0.02,"threshold":20},"is_enable":false},)"
      R"({"func_name":"bilateral","func_param":{"sigma_a":1,"sigma_d":1},"is_enable":false},)"
      R"({"func_name":"overexposurefilter","func_param":{"overexposure_r":10,"overexposure_thr":1800},"is_enable":false},)"
      R"({"func_name":"L1Smooth","func_param":null,"is_enable":false}],"motion_blur_tolerance":5})";
  EXPECT_EQ(text, expected);
}

// The text is re-serialized: keys sorted, spaces dropped, 1e2 written as 100.0, and the characters
// after the object discarded without an error.
TEST_F(FilterJson, OutputIsSortedAndTrailingCharactersGo) {
  std::string text = "{\"z\":1,  \"filter_func\":[{\"is_enable\":true,\"func_name\":\"x\"}], \"a\":[0.5,1e2]} tail";
  std::string p;
  EXPECT_EQ(OperateFilterStringValue(text, "filter_func", p, false, false), QZ_SUCCESS);
  EXPECT_EQ(text, R"({"a":[0.5,100.0],"filter_func":[{"func_name":"x","is_enable":true}],"z":1})");
}

// With completion on, null and [1] fail as type errors, whereas with completion off they fail as a
// missing list. A filter_func that is a number or an object also fails.
TEST_F(FilterJson, TypeErrorsLeaveTextsUnchanged) {
  // Not an object, or a list that is neither list nor null, with completion on.
  for (const char* text : {"null", "[1]", "{\"filter_func\":5}", "{\"filter_func\":{\"a\":1}}"}) {
    log_.Mark();
    std::string t = text, p = "p";
    EXPECT_EQ(OperateFilterStringValue(t, "filter_func", p, true, true), QZ_E_FILE_INVALID) << text;
    EXPECT_EQ(t, text);
    EXPECT_EQ(p, "p");
    EXPECT_TRUE(log_.Has('E', "ocured std::exception ,[json.exception.type_error")) << log_.Since();
  }
  // A null list counts as empty.
  std::string t = R"({"filter_func":null})", p;
  EXPECT_EQ(OperateFilterStringValue(t, "filter_func", p, true, true), QZ_SUCCESS);
  EXPECT_EQ(t, kCompletedText);
}

// Numbers are converted to the target type: 2.9 and -2.9 truncate toward zero to 2 and -2, true
// reads as 1, and characters after the object are ignored. Each key is looked up only in its
// container: noise_level in filter_module, filter_level in filter_simple, filter_mode at the top.
TEST_F(FilterJson, GetReadsNumbersFromTheirContainers) {
  const struct {
    const char* text;
    const char* key;
    int expected;
  } ints[] = {
      {R"({"filter_mode":2})", "filter_mode", 2},
      {R"({"filter_mode":2.9})", "filter_mode", 2},
      {R"({"filter_mode":-2.9})", "filter_mode", -2},
      {R"({"filter_mode":true})", "filter_mode", 1},
      {R"({"filter_module":{"smooth_level":3,"noise_level":4,"time_level":5,"fill_level":6}})", "noise_level", 4},
      {R"({"filter_module":{"fill_level":6}} trailing)", "fill_level", 6},
      {R"({"filter_simple":{"filter_level":7.5}})", "filter_level", 7},
  };
  for (const auto& c : ints) {
    int v = -100;
    EXPECT_EQ(GetFilterJsonValue<int>(c.text, c.key, v), QZ_SUCCESS) << c.text;
    EXPECT_EQ(v, c.expected) << c.text;
  }
  float f = 0;
  EXPECT_EQ(GetFilterJsonValue<float>(R"({"filter_simple":{"filter_level":0.25}})", "filter_level", f), QZ_SUCCESS);
  EXPECT_EQ(f, 0.25f);
  // The module keys are not read from the top level.
  int v = -100;
  EXPECT_EQ(GetFilterJsonValue<int>(R"({"smooth_level":1,"filter_module":{}})", "smooth_level", v),
            QZ_E_FILE_INVALID);
  EXPECT_EQ(v, -100);
}

// A missing container, or filter_mode missing at the top, logs one warning. A key missing inside
// an existing container reads as null and fails as a type error, logged at info level like the
// other type and parse errors. Each failure writes exactly one record and leaves the value at
// -100.
TEST_F(FilterJson, GetFailuresAndTheirLines) {
  const struct {
    const char* text;
    const char* key;
    char level;
    std::string line;
  } cases[] = {
      {"{}", "filter_level", 'W', " not exist filter_simple in filterjson"},
      {"null", "smooth_level", 'W', " not exist filter_module in filterjson"},
      {"{}", "filter_mode", 'W', " not exist filter_mode in filterjson"},
      {"[2]", "filter_mode", 'W', " not exist filter_mode in filterjson"},
      {R"({"filter_simple":{}})", "filter_level", 'I',
       "ocured std::exception ,[json.exception.type_error.302] type must be number, but is null : parse "
       "input_json failed, input_key:filter_level"},
      {R"({"filter_simple":3})", "filter_level", 'I', " : parse input_json failed, input_key:filter_level"},
      {R"({"filter_mode":"2"})", "filter_mode", 'I', "type must be number, but is string"},
      {R"({"filter_mode":null})", "filter_mode", 'I', "type must be number, but is null"},
      {"garbage", "filter_mode", 'I', "[json.exception.parse_error.101]"},
  };
  for (const auto& c : cases) {
    log_.Mark();
    int v = -100;
    EXPECT_EQ(GetFilterJsonValue<int>(c.text, c.key, v), QZ_E_FILE_INVALID) << c.text;
    EXPECT_EQ(v, -100);
    EXPECT_EQ(log_.Count(c.level, c.line), 1) << c.text << "\n" << log_.Since();
    EXPECT_EQ(log_.Records(), 1) << log_.Since();
  }
}

// With default_mode true, filter_mode and the module levels are written only where absent, so an
// existing 1 or 3 stays; with false, they are overwritten. A null text becomes an object and a
// missing container is created: null with smooth_level 1 gives
// {"filter_module":{"smooth_level":1}}. Output is re-serialized and trailing characters dropped.
TEST_F(FilterJson, SetWritesNumbersInTheirContainers) {
  const struct {
    const char* text;
    const char* key;
    int value;
    bool default_mode;
    const char* expected;
  } ints[] = {
      {R"({ "filter_mode" : 1, "b":2 })", "filter_mode", 2, false, R"({"b":2,"filter_mode":2})"},
      {R"({"filter_mode":1})", "filter_mode", 2, true, R"({"filter_mode":1})"},
      {R"({ "a" : 1 })", "filter_mode", 2, true, R"({"a":1,"filter_mode":2})"},
      {"null", "filter_mode", 2, true, R"({"filter_mode":2})"},
      {"null", "smooth_level", 1, true, R"({"filter_module":{"smooth_level":1}})"},
      {R"({"filter_module":{}})", "smooth_level", 1, true, R"({"filter_module":{"smooth_level":1}})"},
      {R"({"filter_module":{"smooth_level":3}})", "smooth_level", 1, true, R"({"filter_module":{"smooth_level":3}})"},
      {R"({"filter_module":{"smooth_level":3}})", "smooth_level", 1, false, R"({"filter_module":{"smooth_level":1}})"},
      {R"({"filter_module":{}})", "time_level", 0, false, R"({"filter_module":{"time_level":0}})"},
      {R"({"a":1} tail)", "a", 1, true, R"({"a":1})"},
  };
  for (const auto& c : ints) {
    std::string t = c.text;
    EXPECT_EQ(SetFilterJsonValue<int>(t, c.key, c.value, c.default_mode), QZ_SUCCESS) << c.text;
    EXPECT_EQ(t, c.expected) << c.text;
  }
  // A float is stored widened to double, so 0.3f is written as 0.30000001192092896, and a NaN is
  // written as null.
  const struct {
    const char* text;
    float value;
    bool default_mode;
    const char* expected;
  } floats[] = {
      {R"({"filter_simple":{"filter_level":1.0}})", 0.3f, false, R"({"filter_simple":{"filter_level":0.30000001192092896}})"},
      {R"({"filter_simple":{}})", 0.0f, false, R"({"filter_simple":{"filter_level":0.0}})"},
      {R"({"filter_simple":{}})", 0.0f, true, R"({"filter_simple":{}})"},
      {"null", 0.0f, true, R"({"filter_simple":{"filter_level":0.0}})"},
      {R"({"filter_simple":{}})", std::numeric_limits<float>::quiet_NaN(), false,
       R"({"filter_simple":{"filter_level":null}})"},
  };
  for (const auto& c : floats) {
    std::string t = c.text;
    EXPECT_EQ(SetFilterJsonValue<float>(t, "filter_level", c.value, c.default_mode), QZ_SUCCESS) << c.text;
    EXPECT_EQ(t, c.expected) << c.text;
  }
  // A not-a-number written as null does not read back.
  float f = 5;
  EXPECT_EQ(GetFilterJsonValue<float>(R"({"filter_simple":{"filter_level":null}})", "filter_level", f),
            QZ_E_FILE_INVALID);
  EXPECT_EQ(f, 5);
}

// Overwrite mode needs the container, and filter_mode itself, to exist already, so null and {}
// fail. A text that is a number, a container that is not an object, and broken text also fail.
// Each failure logs its line once at warning level, unlike the getter's info lines, and leaves the
// text as given.
TEST_F(FilterJson, SetFailuresLeaveTheText) {
  const struct {
    const char* text;
    const char* key;
    bool default_mode;
    std::string line;
  } cases[] = {
      {"null", "filter_level", false, " not exist filter_simple in filterjson"},
      {"null", "fill_level", false, " not exist filter_module in filterjson"},
      {"null", "filter_mode", false, " not exist filter_mode in filterjson"},
      {"{}", "filter_mode", false, " not exist filter_mode in filterjson"},
      {"5", "filter_mode", true, "ocured std::exception ,[json.exception.type_error.305]"},
      {R"({"filter_module":4})", "smooth_level", true, " : parse input_json failed, input_json:{\"filter_module\":4}"},
      {"{", "filter_mode", true, "ocured std::exception ,[json.exception.parse_error"},
  };
  for (const auto& c : cases) {
    log_.Mark();
    std::string t = c.text;
    EXPECT_EQ(SetFilterJsonValue<int>(t, c.key, 1, c.default_mode), QZ_E_FILE_INVALID) << c.text;
    EXPECT_EQ(t, c.text);
    EXPECT_EQ(log_.Count('W', c.line), 1) << c.text << "\n" << log_.Since();
  }
}

// Without presence mode, the member is converted to the requested type: -2.7 truncates to -2 for
// int64_t, and 1700000000123 needs more than 32 bits. With the last argument true, only presence
// counts: any member type is accepted and the value is not written. Nested members, non-object
// texts and absent keys return false without a log line.
TEST_F(FilterJson, FindReadsTopLevelMembersStrictly) {
  bool b = false;
  EXPECT_TRUE(findJsonValueByKey<bool>(R"({"unified_depth":true})", "unified_depth", &b, false));
  EXPECT_TRUE(b);
  double d = 0;
  EXPECT_TRUE(findJsonValueByKey<double>(R"({"x":5,"y":-1.5})", "x", &d, false));
  EXPECT_EQ(d, 5.0);
  EXPECT_TRUE(findJsonValueByKey<double>(R"({"x":5,"y":-1.5})", "y", &d, false));
  EXPECT_EQ(d, -1.5);
  int64_t i = 0;
  EXPECT_TRUE(findJsonValueByKey<int64_t>(R"({"timestamp":-2.7})", "timestamp", &i, false));
  EXPECT_EQ(i, -2);
  EXPECT_TRUE(findJsonValueByKey<int64_t>(R"({"timestamp":1700000000123})", "timestamp", &i, false));
  EXPECT_EQ(i, 1700000000123);

  // Presence only: any member type, the value untouched.
  d = 9;
  EXPECT_TRUE(findJsonValueByKey<double>(R"({"StartBuildMap":{}})", "StartBuildMap", &d, true));
  EXPECT_EQ(d, 9);

  log_.Mark();
  for (const char* text : {R"({"a":{"b":1}})", "[1]", "null", "{}"}) {
    EXPECT_FALSE(findJsonValueByKey<double>(text, "b", &d, true)) << text;
  }
  EXPECT_EQ(log_.Records(), 0) << log_.Since();
}

// A wrong type or unparsable text returns false, leaves the value as it was and logs one error
// line. Unlike GetFilterJsonValue, characters after the object make the text fail here.
TEST_F(FilterJson, FindFailuresAreLogged) {
  const struct {
    const char* text;
    int kind;  // 0 bool, 1 double, 2 int64
    std::string line;
  } cases[] = {
      {R"({"k":1})", 0, "json:{\"k\":1}key:kjson pasrse rec exception: [json.exception.type_error.302] type must be boolean"},
      {R"({"k":true})", 1, "json pasrse rec exception: [json.exception.type_error.302] type must be number"},
      {R"({"k":true})", 2, "type must be number, but is boolean"},
      {R"({"k":"1"})", 2, "type must be number, but is string"},
      {R"({"k":1} x)", 1, "json pasrse rec exception: [json.exception.parse_error"},
      {"", 0, "json pasrse rec exception: [json.exception.parse_error"},
  };
  for (const auto& c : cases) {
    log_.Mark();
    bool b = false;
    double d = 3;
    int64_t i = 3;
    const bool found = c.kind == 0   ? findJsonValueByKey<bool>(c.text, "k", &b, false)
                       : c.kind == 1 ? findJsonValueByKey<double>(c.text, "k", &d, false)
                                     : findJsonValueByKey<int64_t>(c.text, "k", &i, false);
    EXPECT_FALSE(found) << c.text;
    EXPECT_TRUE(!b && d == 3 && i == 3);
    EXPECT_EQ(log_.Count('E', c.line), 1) << c.text << "\n" << log_.Since();
  }
  // A wrong type is still present.
  bool b = false;
  EXPECT_TRUE(findJsonValueByKey<bool>(R"({"k":1})", "k", &b, true));
}

}  // namespace

namespace {

// Wraps depth nested arrays in filter_func, so Nested(2) is {"filter_func":[[]]}, three levels
// counting the outer object.
std::string Nested(size_t depth) {
  return R"({"filter_func":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

}  // namespace

// Deeply nested texts are refused before parsing (the library would copy and print them recursively);
// the bound counts the outer object too.
TEST_F(FilterJson, TextsNestedTooDeepAreRefusedUnchanged) {
  // Nested(kMaxJsonDepth) has kMaxJsonDepth + 1 levels and fails in every helper and in
  // OnlyCheckJsonFile, leaving the text unchanged; 100000 levels are refused the same way.
  for (size_t depth : {size_t{100000}, SQAPI::kMaxJsonDepth}) {
    const std::string nested = Nested(depth);
    std::string text = nested, public_text;
    EXPECT_EQ(OperateFilterStringValue(text, "filter_func", public_text, true, true), QZ_E_FILE_INVALID) << depth;
    EXPECT_EQ(text, nested);
    int value = 0;
    EXPECT_EQ(GetFilterJsonValue(nested, "filter_level", value), QZ_E_FILE_INVALID);
    EXPECT_EQ(SetFilterJsonValue(text, "filter_amp", 1, true), QZ_E_FILE_INVALID);
    EXPECT_EQ(text, nested);
    bool found = false;
    EXPECT_FALSE(findJsonValueByKey(nested, "filter_func", &found, true));
    EXPECT_FALSE(SQAPI::Config::GetInstance().OnlyCheckJsonFile(nested));
  }
  // kMaxJsonDepth levels in all: the deepest text that is still accepted.
  const std::string deepest = Nested(SQAPI::kMaxJsonDepth - 1);
  EXPECT_TRUE(SQAPI::Config::GetInstance().OnlyCheckJsonFile(deepest));
  std::string text = deepest, public_text;
  EXPECT_EQ(OperateFilterStringValue(text, "filter_func", public_text, true, false), QZ_SUCCESS);
}
