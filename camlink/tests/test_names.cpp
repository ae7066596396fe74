/*
 * Pins the name lookups of the camera API: feature ids to names or decimal text, the feature
 * table's size and the prefixes of each id range, command names, state texts and the version
 * string. The cases show ids above 10000 looked up as the id less 10000, and decimal text whenever
 * no name is found.
 */
#include <gtest/gtest.h>

#include <string>

#include "feature_names.h"
#include "qz_camera_api.h"

namespace {

struct NameCase {
  int id;
  const char* text;
};

class FeatureStringTest : public ::testing::TestWithParam<NameCase> {};

// EXPECT_STREQ compares text, since GetFeatureString hands back a C string.
TEST_P(FeatureStringTest, GivesNameOrDecimalText) {
  EXPECT_STREQ(GetFeatureString(GetParam().id), GetParam().text);
}

// Ids 0 to 43 give command names and 44 gives empty text. 45 to 64 and unnamed ids give decimal
// text. 11001 acts as 1001 and 10001 as 1. INT_MIN is written as -2147483647 - 1 because the
// literal 2147483648 does not fit in int.
INSTANTIATE_TEST_SUITE_P(
    Ids, FeatureStringTest,
    ::testing::Values(NameCase{1001, "QZ_INT_FIRST_EXPOSURE"}, NameCase{11001, "QZ_INT_FIRST_EXPOSURE"},
                      NameCase{16009, "QZ_PTR_FRAME_DATA"}, NameCase{100, "TOF_Roi_brx"},
                      NameCase{108, "TOF_RmFlyFilterK0"}, NameCase{1522, "QZ_INI_RELOC_DEBUG_MODE"},
                      NameCase{5102, "QZ_CMD_SAVE_DEFAULT_PARARM"}, NameCase{6109, "QZ_PTR_RGB_IMAGE_INFO"},
                      NameCase{0, "NULL"}, NameCase{2, "GET_RAYS"}, NameCase{43, "GET_EXTRA_IMAGE_JPEG"},
                      NameCase{44, ""}, NameCase{65, "65"}, NameCase{1020, "1020"}, NameCase{10000, "10000"},
                      NameCase{10001, "1"}, NameCase{45, "45"}, NameCase{64, "64"}, NameCase{-1, "-1"},
                      NameCase{-2147483647 - 1, "-2147483648"}));

TEST(FeatureNames, TableHoldsEveryNamedIdOnce) {
  EXPECT_EQ(SQAPI::FeatureNameCount(), 241u);
  int named = 0;
  // Scanning 65 to 10000 must find exactly the table's count, so no id is named twice and none
  // lies outside that span.
  for (int id = 65; id <= 10000; ++id) {
    if (SQAPI::FindFeatureName(id) != nullptr) ++named;
  }
  EXPECT_EQ(named, 241);
}

TEST(FeatureNames, SecondWordGivesValueTypeOfRange) {
  struct Range {
    int lo, hi;
    const char* prefix;
  } ranges[] = {{1000, 1999, "QZ_INT_"}, {2000, 2999, "QZ_FLOAT_"}, {3000, 3999, "QZ_BOOL_"},
                {4000, 4999, "QZ_STRING_"}, {5000, 5999, "QZ_CMD_"}, {6000, 6999, "QZ_PTR_"}};
  for (const Range& r : ranges) {
    for (int id = r.lo; id <= r.hi; ++id) {
      const char* name = SQAPI::FindFeatureName(id);
      // 1522 is skipped because its name starts QZ_INI_ though it lies in the integer range.
      if (name == nullptr || id == 1522) continue;
      // rfind from position 0 can only match at the start, so this is a prefix check.
      EXPECT_EQ(std::string(name).rfind(r.prefix, 0), 0u) << id << " " << name;
    }
  }
}

TEST(CommandNames, HasFortyFiveEntries) {
  // 45 entries cover ids 0 to 44; the last one is empty text.
  EXPECT_EQ(SQAPI::kCommandNameCount, 45);
  EXPECT_EQ(SQAPI::CommandName(1), "GET_SIZE");
  EXPECT_EQ(SQAPI::CommandName(44), "");
}

TEST(StateTexts, KnownAndUnknownValues) {
  const struct {
    int state;
    const char* text;
  } cases[] = {{0, " QZ_SUCCESS"},
               {-15, " QZ_E_DEVICE_NOT_FOUND"},
               {25, " QZ_W_LOAD_DATAFUSELIB_ERROR"},
               {2, " QZ_W_NOT_SUPPORT"},
               {-29, " QZ_E_FRAME_MULTI_MACHINE"},
               {-25, " QZ_E_LOAD_DATAFUSELIB_ERROR"},
               {1, " Unknow Error"},
               {3, " Unknow Error"},
               {24, " Unknow Error"},
               {26, " Unknow Error"},
               {-30, " Unknow Error"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(SqGetErrorStateString(c.state), c.text) << c.state;
    EXPECT_STREQ(SqGetErrorString(c.state), c.text) << c.state;
  }
  int known = 0;
  // Counts the states from -1000 to 1000 whose text is not the fallback; exactly 32 are known.
  for (int s = -1000; s <= 1000; ++s) known += std::string(SqGetErrorStateString(s)) != " Unknow Error";
  EXPECT_EQ(known, 32);
}

TEST(ApiVersion, SameTextAndPointerEveryCall) {
  EXPECT_STREQ(SqGetApiVersion(), "2.4.60,20251212");
  // Equal pointers show each call returns the same buffer.
  EXPECT_EQ(SqGetApiVersion(), SqGetApiVersion());
}

}  // namespace
