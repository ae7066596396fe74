/*
 * Checks the parameter table of a TestLocator and how updatePara changes it. A fresh locator must
 * report the default text, and its table must be the stable level-sort of a fixed append order.
 * The full form wraps each flat value with a level and a description. A parameterized suite feeds
 * updatePara texts and compares both the log lines and what getParamObj reports afterwards. The
 * remaining tests cover how long locate_hole lasts, per-object tables after copy and move, and the
 * reused, bounded text buffer behind getParamStr.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_defaults.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;
using qzpl_test::TestLocator;

namespace {

// Shorthand for the flat key-to-value object; the parameterized cases read every checked value
// through it.
nlohmann::ordered_json params(TestLocator& locator)
{
    return locator.getParamObj();
}

}  // namespace

TEST(ParamTable, NewLocatorReportsTheDefaultsInTableOrder)
{
    // Construction alone must produce the default text, and exactly one warning about loading the
    // defaults. It must also leave the algorithm result at -100 and set up a 256 by 32
    // three-channel local result image before any detection runs.
    TestLocator locator;
    EXPECT_STREQ(locator.getParamStr(), kDefaultParameterText);
    // logDump is streamed only when the expectation fails, so a failure shows the whole log next
    // to the count.
    EXPECT_EQ(countLogged(qzpl::kWarning, "[default] loading exception: "), 1) << logDump();
    EXPECT_EQ(locator.getAlgResult(), -100);
    ASSERT_FALSE(locator.result_local_.empty());
    EXPECT_EQ(locator.result_local_.size(), cv::Size(256, 32));
    EXPECT_EQ(locator.result_local_.type(), CV_8UC3);
}

// The constructor appends the rows in an older order and sorts them by level, keeping rows of
// one level in that order; the table must be the result.
TEST(ParamTable, TableIsTheLevelSortOfTheAppendOrder)
{
    // The names in append order, one per table row. The stable sort below keeps this order among
    // rows of equal level, so it decides the order inside each level of the table.
    const std::vector<std::string> appended = {
        "ground_y", "min_leg", "max_leg", "thickness", "x-client", "orientation", "two_leg", "locate_hole",
        "min_z", "max_z", "min_x", "max_x", "scan_step", "quad", "scan_range", "log_level", "cutting_height",
        "space_dist", "max_legwidth_diff", "min_hole", "max_hole", "leg_dist_min", "leg_dist_max",
        "denoise_search_radius", "denoise_min_pts", "bar_check_dist", "bar_search_y", "max_hole_diff",
        "search_height", "bar_percent"};
    TestLocator locator;
    // R and t are not among the 30 rows even though getParamObj reports them; the full-form test
    // below relies on this too.
    ASSERT_EQ(locator.param_table_.size(), 30u);
    std::vector<ParamEntry> rows;
    // Rows are gathered by name in append order. A name missing from the table leaves fewer than
    // 30 rows, and the assert below stops the test.
    for (const std::string& name : appended)
        for (const ParamEntry& row : locator.param_table_)
            if (row.name == name)
                rows.push_back(row);
    ASSERT_EQ(rows.size(), 30u);
    // The sort compares only the level. For example, ground_y (level 1) is appended before two_leg
    // (level 0), yet the sorted table must put two_leg first.
    std::stable_sort(rows.begin(), rows.end(), [](const ParamEntry& a, const ParamEntry& b) { return a.level < b.level; });
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].name, locator.param_table_[i].name) << "row " << i;
    // x-client is the only row of type 2; every other row must be type 0.
    for (const ParamEntry& row : locator.param_table_)
        EXPECT_EQ(row.type, row.name == "x-client" ? 2 : 0) << row.name;
}

TEST(ParamTable, FullFormGivesValueLevelAndDescription)
{
    TestLocator locator;
    // getFullParamObj and getParamObj must list the same keys in the same order. Each full entry
    // holds exactly value, level and desc, in that order.
    const nlohmann::ordered_json full = locator.getFullParamObj();
    const nlohmann::ordered_json flat = locator.getParamObj();
    ASSERT_EQ(full.size(), flat.size());
    // f advances in step with it, so the key comparison checks the order of the keys as well as
    // the set.
    auto f = flat.begin();
    for (auto it = full.begin(); it != full.end(); ++it, ++f) {
        ASSERT_EQ(it.key(), f.key());
        std::vector<std::string> members;
        for (auto m = it->begin(); m != it->end(); ++m)
            members.push_back(m.key());
        EXPECT_EQ(members, (std::vector<std::string>{"value", "level", "desc"})) << it.key();
        EXPECT_EQ((*it)["value"], f.value()) << it.key();
    }
    // R and t sit outside the table but still carry a level and a non-empty description. The loop
    // below requires an empty description for every table row.
    EXPECT_EQ(full["R"]["level"], 1);
    EXPECT_EQ(full["R"]["desc"], "euler angles");
    EXPECT_EQ(full["t"]["level"], 1);
    EXPECT_EQ(full["t"]["desc"], "translation vectors");
    EXPECT_EQ(full["two_leg"]["level"], 0);
    EXPECT_EQ(full["ground_y"]["level"], 1);
    EXPECT_EQ(full["bar_percent"]["level"], 2);
    for (const ParamEntry& row : locator.param_table_)
        EXPECT_EQ(full[row.name]["desc"], "") << row.name;
}

// One updatePara text: what it logs and what it changes.
struct UpdateCase {
    // Also serves as the gtest instance name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* text;
    std::vector<std::pair<int, std::string>> logged;  // (level, text prefix), each exactly once
    std::vector<std::string> notLogged;               // prefixes at any level
    const char* expected;                             // JSON: keys of getParamObj and their values
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter, so a failing
// case shows its update text.
void PrintTo(const UpdateCase& c, std::ostream* out)
{
    *out << c.text;
}

class UpdatePara : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdatePara, LogsAndApplies)
{
    const UpdateCase& c = GetParam();
    // The log is cleared after construction, so the default-loading warning of the constructor
    // never counts toward a case.
    TestLocator locator;
    qzpl_test::clearLog();
    locator.updatePara(c.text);
    // updatePara must echo its whole input text once, at info level, whatever happens to the keys
    // afterwards.
    EXPECT_EQ(countLogged(qzpl::kInfo, std::string("PalletLocator::updatePara -> ") + c.text), 1) << logDump();
    for (const auto& [level, text] : c.logged)
        EXPECT_EQ(countLogged(level, text), 1) << text << "\n" << logDump();
    for (const std::string& text : c.notLogged)
        for (int level = 0; level <= 4; ++level)
            EXPECT_EQ(countLogged(level, text), 0) << text << "\n" << logDump();
    const nlohmann::ordered_json now = params(locator);
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(c.expected);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(now[it.key()], it.value()) << it.key();
}

// Keys are read in table order. In StringForIntStopsAtThatRow, ground_y is applied, then the
// string for min_leg throws, so max_z keeps 3200 and R keeps zeros.
// AnglesThatAreNoArrayStopTheRest shows R is read before t. Floats go toward zero: 45.9 becomes 45
// and -99.9 becomes -99, and true becomes 1. 1e300 saturates to 2147483647 and -1e300 to
// -2147483648, which min_z then refuses. 4294967297 is 2^32 + 1, so quad keeps 1. Unknown keys are
// listed sorted by bytes.
const UpdateCase kUpdateCases[] = {
    {"ChangedValueIsLogged", R"({"ground_y":-120})", {{qzpl::kInfo, "ground_y -100 --> -120"}}, {"Remaining keys: "},
     R"({"ground_y":-120})"},
    {"SameValueIsNotLogged", R"({"ground_y":-100,"min_leg":45})", {}, {"ground_y ", "min_leg "},
     R"({"ground_y":-100})"},
    {"NumbersBooleansAndTruncation", R"({"ground_y":-120,"min_leg":45.9,"two_leg":true,"max_leg":-99.9})",
     {{qzpl::kInfo, "ground_y -100 --> -120"}, {qzpl::kInfo, "two_leg 0 --> 1"}, {qzpl::kInfo, "max_leg 170 --> -99"}},
     {"min_leg "}, R"({"ground_y":-120,"min_leg":45,"two_leg":1,"max_leg":-99})"},
    {"StringForIntStopsAtThatRow", R"({"ground_y":-120,"min_leg":"45","max_z":1000,"R":[1,2,3]})",
     {{qzpl::kWarning, "Exception: [json.exception.type_error.302] type must be number, but is string"}},
     {"Euler ->", "Remaining keys: "}, R"({"ground_y":-120,"min_leg":45,"max_z":3200,"R":[0.0,0.0,0.0]})"},
    {"ClientMustBeAString", R"({"x-client":5})",
     {{qzpl::kWarning, "Exception: [json.exception.type_error.302] type must be string, but is number"}}, {},
     R"({"x-client":"none"})"},
    {"ClientIsTakenSilently", R"({"x-client":"line 7"})", {}, {"x-client"}, R"({"x-client":"line 7"})"},
    {"EulerAnglesWithThreeElements", R"({"R":[10,20.5,-30]})", {{qzpl::kInfo, "Euler ->10, 20.5, -30"}}, {},
     R"({"R":[10.0,20.5,-30.0]})"},
    {"TwoAnglesAreIgnored", R"({"R":[10,20],"t":[100,0,900]})", {}, {"Euler ->", "Remaining keys: ", "t"},
     R"({"R":[0.0,0.0,0.0],"t":[100.0,0.0,900.0]})"},
    {"AnglesThatAreNoArrayStopTheRest", R"({"R":"up","t":[1,2,3]})",
     {{qzpl::kWarning, "Exception: [json.exception.type_error.302] type must be array, but is string"}}, {},
     R"({"t":[0.0,0.0,0.0]})"},
    {"UnknownKeysInByteOrder", R"({"min_line_count":3,"fork_space":600})",
     {{qzpl::kWarning, R"(Remaining keys: {"fork_space":600,"min_line_count":3})"}}, {}, R"({"ground_y":-100})"},
    {"EmptyTextIsAParseError", "",
     {{qzpl::kWarning, "Exception: [json.exception.parse_error.101] parse error at line 1, column 1: "}},
     {}, R"({"ground_y":-100})"},
    {"NullChangesNothing", "null", {}, {"Exception: ", "Remaining keys: "}, R"({"ground_y":-100})"},
    {"TopLevelNumberIsLeftOver", "5", {{qzpl::kWarning, "Remaining keys: 5"}}, {}, R"({"ground_y":-100})"},
    {"CommentsAreRefused", "{\"ground_y\":-120 /* c */}", {{qzpl::kWarning, "Exception: [json.exception.parse_error.101]"}},
     {}, R"({"ground_y":-100})"},
    // Values the detection cannot run with are refused and the member keeps its value.
    {"ScanStepZeroIsRefused", R"({"scan_step":0})", {{qzpl::kWarning, "scan_step 0 refused"}}, {"scan_step 2 -->"},
     R"({"scan_step":2})"},
    {"NegativeScanStepIsRefused", R"({"scan_step":-3,"quad":1})",
     {{qzpl::kWarning, "scan_step -3 refused"}, {qzpl::kInfo, "quad 0 --> 1"}}, {}, R"({"scan_step":2,"quad":1})"},
    {"LowSearchHeightIsRefused", R"({"search_height":-85})", {{qzpl::kWarning, "search_height -85 refused"}}, {},
     R"({"search_height":256})"},
    {"LowestSearchHeightIsTaken", R"({"search_height":-84})", {{qzpl::kInfo, "search_height 256 --> -84"}}, {},
     R"({"search_height":-84})"},
    {"FarGroundIsRefused", R"({"ground_y":2000000})", {{qzpl::kWarning, "ground_y 2000000 refused"}}, {},
     R"({"ground_y":-100})"},
    {"HugeFloatSaturates", R"({"two_leg":1e300,"min_z":-1e300})",
     {{qzpl::kInfo, "two_leg 0 --> 2147483647"}, {qzpl::kWarning, "min_z -2147483648 refused"}}, {},
     R"({"two_leg":2147483647,"min_z":1200})"},
    {"LargeIntegerKeepsItsLow32Bits", R"({"quad":4294967297})", {{qzpl::kInfo, "quad 0 --> 1"}}, {},
     R"({"quad":1})"},
};

// The fourth argument names each instance after UpdateCase::name, so a failure reads as
// Cases/UpdatePara.LogsAndApplies/ScanStepZeroIsRefused.
INSTANTIATE_TEST_SUITE_P(Cases, UpdatePara, ::testing::ValuesIn(kUpdateCases),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

TEST(ParamTable, SecondIdenticalUpdateLogsNoChange)
{
    TestLocator locator;
    // The first call moves ground_y to -120; the log is cleared afterwards, so only the second,
    // identical call is counted.
    locator.updatePara(R"({"ground_y":-120})");
    qzpl_test::clearLog();
    locator.updatePara(R"({"ground_y":-120})");
    EXPECT_EQ(countLogged(qzpl::kInfo, "ground_y "), 0) << logDump();
}

TEST(ParamTable, PocketLocationLastsOneText)
{
    // locate_hole is reset by every updatePara call that does not set it again. A text without it,
    // an unparsable text and a null pointer all leave it at 0.
    TestLocator locator;
    locator.updatePara(R"({"locate_hole":1})");
    EXPECT_EQ(locator.locate_hole_, 1);
    locator.updatePara(R"({"quad":1})");
    EXPECT_EQ(locator.locate_hole_, 0);
    locator.updatePara(R"({"locate_hole":1})");
    // A lone brace fails to parse, yet the earlier value of locate_hole is still dropped.
    locator.updatePara("{");
    EXPECT_EQ(locator.locate_hole_, 0);
    locator.updatePara(R"({"locate_hole":1})");
    // A null text is not parsed; it is logged as a warning, exactly once across the whole test.
    locator.updatePara(nullptr);
    EXPECT_EQ(locator.locate_hole_, 0);
    EXPECT_EQ(countLogged(qzpl::kWarning, "PalletLocator::updatePara -> no text"), 1) << logDump();
}

// Rows point at the members of the object that owns the table, also after a copy or a move.
TEST(ParamTable, CopiesAndMovesHaveTablesOfTheirOwn)
{
    TestLocator original;
    original.updatePara(R"({"ground_y":-150,"x-client":"a"})");
    // Each copy must bind its rows to its own members, so updating the copy leaves ground_y and
    // x_client_ of the original as they were.
    TestLocator copy(original);
    copy.updatePara(R"({"ground_y":-170,"x-client":"b"})");
    EXPECT_EQ(original.getGroundY(), -150);
    EXPECT_EQ(original.x_client_, "a");
    EXPECT_EQ(copy.getGroundY(), -170);
    EXPECT_EQ(copy.x_client_, "b");

    TestLocator moved(std::move(copy));
    moved.updatePara(R"({"ground_y":-190})");
    EXPECT_EQ(moved.getGroundY(), -190);
    EXPECT_EQ(moved.x_client_, "b");
    // Every row's value pointer must fall within the moved object's own bytes; a row left pointing
    // at the moved-from copy would lie outside this range.
    const auto* begin = reinterpret_cast<const char*>(&moved);
    for (const ParamEntry& row : moved.param_table_) {
        const auto* member = static_cast<const char*>(row.value);
        EXPECT_TRUE(member >= begin && member < begin + sizeof moved) << row.name;
    }
}

TEST(ParamTable, ParameterTextBufferIsReusedAndBounded)
{
    TestLocator locator;
    // getParamStr must return the same char buffer before and after an update, with the text
    // refreshed in place.
    char* first = locator.getParamStr();
    locator.updatePara(R"({"ground_y":-120})");
    char* second = locator.getParamStr();
    EXPECT_EQ(first, second);
    EXPECT_NE(std::string(second).find("\"ground_y\": -120"), std::string::npos);

    // A client name far longer than the buffer: the text is cut, nothing past it is touched.
    locator.front_image_ = cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    // 2000 characters are more than param_str_ can hold, so the text must be cut.
    const std::string client(2000, 'c');
    locator.updatePara((R"({"x-client":")" + client + R"("})").c_str());
    qzpl_test::clearLog();
    const std::string full = locator.getParamObj().dump(2);
    const char* text = locator.getParamStr();
    // The text fills sizeof param_str_ minus one bytes and is the leading part of dump(2).
    // Together with the warning's 1023, this fixes the buffer at 1024 bytes.
    EXPECT_EQ(std::strlen(text), sizeof locator.param_str_ - 1);
    EXPECT_EQ(full.compare(0, std::strlen(text), text), 0);
    EXPECT_EQ(countLogged(qzpl::kWarning, "Parameter text cut to 1023 of "), 1) << logDump();
    EXPECT_EQ(locator.front_image_.size(), cv::Size(3, 2));
    EXPECT_EQ(locator.front_image_.at<cv::Vec3b>(1, 2), cv::Vec3b(1, 2, 3));
    // Only the text is cut; the member keeps the full 2000-character name.
    EXPECT_EQ(locator.getParamObj()["x-client"], client);
}
