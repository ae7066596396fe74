// Parameter texts and settings files nested deeper than the limit: refused before they are
// parsed or logged, with one warning, on a small thread stack as well.

#include <pthread.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "json_depth.h"
#include "palletscan/qzpl_api.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::InScratchDir;
using qzpl_test::logDump;
using qzpl_test::readFile;
using qzpl_test::TestLocator;
using qzpl_test::writeFile;

namespace {

// Warnings that refuse a text as too deep: before + the parse error at some byte + after.
int countTooDeep(const std::string& before, const std::string& after = "")
{
    const std::string head = before + "[json.exception.parse_error.101] parse error at byte ";
    const std::string tail = ": nesting deeper than 64 levels" + after;
    int n = 0;
    for (const qzpl_test::LogEntry& line : qzpl_test::loggedLines())
        n += line.level == qzpl::kWarning && line.text.size() > head.size() + tail.size() &&
             line.text.compare(0, head.size(), head) == 0 &&
             line.text.compare(line.text.size() - tail.size(), tail.size(), tail) == 0;
    return n;
}

// levels nested arrays, or objects under the key "a", around 0.
std::string nested(std::size_t levels, bool objects)
{
    std::string text;
    text.reserve(levels * 5 + 1);
    for (std::size_t i = 0; i < levels; ++i)
        text += objects ? R"({"a":)" : "[";
    text += "0";
    text.append(levels, objects ? '}' : ']');
    return text;
}

// Runs the body on a thread with a stack of the given size, as a host application's worker may
// have; a body that overflows it kills the test process.
void runOnStack(std::size_t bytes, const std::function<void()>& body)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    auto call = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&body)), 0);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

std::string parameterText(QzplHandle handle)
{
    char* text = nullptr;
    QZPL_GetParameters(&text, handle);
    return text ? text : "";
}

struct JsonDepthCase {
    const char* name;
    std::string text;
    std::size_t max_depth;
    std::size_t expected;  // offset of the bracket too deep, or npos
};

constexpr std::size_t kNone = std::string::npos;

class NestingScan : public ::testing::TestWithParam<JsonDepthCase> {};

}  // namespace

TEST_P(NestingScan, FindsTheFirstBracketTooDeep)
{
    const JsonDepthCase& c = GetParam();
    EXPECT_EQ(qzpl::findTooDeepNesting(c.text, c.max_depth), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NestingScan,
    ::testing::Values(JsonDepthCase{"Empty", "", 2, kNone},
                      JsonDepthCase{"AtTheLimit", R"({"R":[1,2,3]})", 2, kNone},
                      JsonDepthCase{"OneBeyond", R"({"R":[[1]]})", 2, 6},
                      JsonDepthCase{"SiblingsDoNotAddUp", "[[],[],[[]],[]]", 3, kNone},
                      JsonDepthCase{"BracketsInStringsDoNotCount", R"({"x-client":"[[[{{{"})", 1, kNone},
                      JsonDepthCase{"EscapedQuoteStaysInTheString", R"({"a":"\"[[[","b":[0]})", 2, kNone},
                      JsonDepthCase{"EscapedBackslashEndsBeforeTheQuote", R"(["\\",[[0]]])", 2, 7},
                      JsonDepthCase{"StrayClosersDoNotGoNegative", "]]]][[", 1, 5},
                      JsonDepthCase{"UnterminatedStringHidesTheRest", R"(["[[[[)", 1, kNone},
                      JsonDepthCase{"DeepArrays", nested(100, false), 64, 64},
                      JsonDepthCase{"DeepObjects", nested(100, true), 64, 64 * 5},
                      JsonDepthCase{"DefaultLimitAllowsSixtyFour", nested(64, false), qzpl::kMaxJsonDepth, kNone}),
    [](const ::testing::TestParamInfo<JsonDepthCase>& info) { return std::string(info.param.name); });

class DeepParameterText : public ::testing::TestWithParam<bool> {
protected:
    InScratchDir dir_;
};

// 100,000 levels on a 1 MiB stack: the library's printer would need far more.
TEST_P(DeepParameterText, IsRefusedOnASmallStackAndChangesNothing)
{
    QzplHandle handle = QZPL_CreateLocator();
    ASSERT_NE(handle, nullptr);
    // Pocket location is reset by every text that reaches the table; a refused one does not.
    QZPL_SetParameters(R"({"ground_y":500,"locate_hole":1})", nullptr, handle);
    const std::string before = parameterText(handle);
    const std::string text = nested(100000, GetParam());
    qzpl_test::clearLog();
    runOnStack(1 << 20, [&] { QZPL_SetParameters(text.c_str(), nullptr, handle); });
    EXPECT_EQ(countTooDeep("QZPL_SetParameters", "!!!"), 1) << logDump();
    EXPECT_EQ(qzpl_test::loggedLines().size(), 1u) << logDump();
    EXPECT_EQ(parameterText(handle), before);
    QZPL_DestroyLocator(&handle);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepParameterText, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Objects" : "Arrays"; });

TEST(DeepParameterText, InsideAValidDocumentNothingOfItIsApplied)
{
    InScratchDir dir;
    QzplHandle handle = QZPL_CreateLocator();
    const std::string before = parameterText(handle);
    const std::string text = R"({"ground_y":-120,"fork_space":)" + nested(65, false) + "}";
    qzpl_test::clearLog();
    QZPL_SetParameters(text.c_str(), nullptr, handle);
    EXPECT_EQ(qzpl_test::loggedLines().size(), 1u) << logDump();
    EXPECT_EQ(parameterText(handle), before);

    // Sixty-four levels are still a text: the unknown key is reported, the known one applied.
    const std::string deepest = R"({"ground_y":-120,"fork_space":)" + nested(63, false) + "}";
    qzpl_test::clearLog();
    QZPL_SetParameters(deepest.c_str(), nullptr, handle);
    EXPECT_EQ(countLogged(qzpl::kInfo, "ground_y -100 --> -120"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kWarning, "Remaining keys: {\"fork_space\":[[["), 1) << logDump();
    QZPL_DestroyLocator(&handle);
}

TEST(DeepParameterText, UpdateParaRefusesItWithoutLoggingIt)
{
    TestLocator locator;
    locator.locate_hole_ = 1;
    const std::string text = nested(100000, true);
    qzpl_test::clearLog();
    runOnStack(1 << 20, [&] { locator.updatePara(text.c_str()); });
    EXPECT_EQ(countTooDeep("Exception: "), 1) << logDump();
    EXPECT_EQ(qzpl_test::loggedLines().size(), 1u) << logDump();
    // As for any text that fails to parse.
    EXPECT_EQ(locator.locate_hole_, 0);
    EXPECT_EQ(locator.getGroundY(), -100);
}

TEST(DeepSettingsFile, DefaultSettingsFailAsABrokenFile)
{
    InScratchDir dir;
    writeFile("default_settings.json", R"({"ground_y":{"value":)" + nested(100000, false) + "}}");
    qzpl_test::clearLog();
    std::string exported;
    runOnStack(1 << 20, [&] {
        TestLocator locator;
        exported = locator.exportDefaultSettings();
    });
    EXPECT_EQ(countTooDeep("[default] loading exception: "), 1) << logDump();
    EXPECT_EQ(nlohmann::json::parse(exported)["ground_y"]["value"], -100);
}

TEST(DeepSettingsFile, DumpExternalParaWritesTheCurrentValuesOnly)
{
    InScratchDir dir;
    writeFile("pallet.json", R"({"kept":)" + nested(100000, true) + "}");
    TestLocator locator;
    qzpl_test::clearLog();
    int result = -1;
    runOnStack(1 << 20, [&] { result = locator.dumpExternalPara("pallet.json"); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(countTooDeep("loading origin: "), 1) << logDump();
    const nlohmann::json written = nlohmann::json::parse(readFile("pallet.json"));
    EXPECT_FALSE(written.contains("kept"));
    EXPECT_EQ(written["ground_y"], -100);
}
