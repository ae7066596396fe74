/*
 * Tests how a PalletLocator reads "default_settings.json" when it is built, and how
 * dumpExternalPara rewrites an external settings file. Each test runs in a scratch folder, writes
 * the file, and builds a TestLocator while standard output is captured. It then checks the printed
 * key changes, the warnings recorded by the log tap, and the documents returned by
 * exportDefaultSettings and the parameter objects. The defaults tests show that only an entry's
 * "value" replaces a default, that unknown keys are dropped, and that loading stops at the first
 * entry that throws. The external tests check key order, the keeping of foreign keys, the return
 * codes 0 and -2, and that the rewritten file reads back through updatePara.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::InScratchDir;
using qzpl_test::logDump;
using qzpl_test::readFile;
using qzpl_test::TestLocator;
using qzpl_test::writeFile;

namespace {

// A locator made in a folder holding only the given "default_settings.json"; returns what the
// constructor printed.
std::string constructWith(const std::string& settings, std::unique_ptr<TestLocator>& locator)
{
    // The file must exist before the constructor runs, because the constructor reads it. Capture
    // starts after the write, so only the constructor's printing is returned.
    writeFile("default_settings.json", settings);
    ::testing::internal::CaptureStdout();
    // make_unique builds the new locator before the assignment destroys the old one, so a second
    // call in one test reads the file it has just written.
    locator = std::make_unique<TestLocator>();
    return ::testing::internal::GetCapturedStdout();
}

// ordered_json keeps insertion order, so comparing these vectors checks the order of the keys as
// well as which keys are present.
std::vector<std::string> keysOf(const nlohmann::ordered_json& doc)
{
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

}  // namespace

TEST(DefaultSettings, FullFormEntryRestatesTheDefaultOnly)
{
    InScratchDir dir;
    std::unique_ptr<TestLocator> locator;
    const std::string printed =
        constructWith(R"({"ground_y": {"value": -120, "level": 1, "desc": "ground", "current": 7},
                          "min_leg": {"value": 45.0, "level": 1, "desc": ""},
                          "unknown": {"value": 1}})",
                      locator);
    // Only ground_y is printed, going from its default -100 to -120. The min_leg entry and the
    // unknown key print nothing.
    EXPECT_EQ(printed, "** key: [ground_y] -100 -> -120\n");
    EXPECT_EQ(countLogged(qzpl::kWarning, "[default] loading exception: "), 0) << logDump();
    const nlohmann::ordered_json exported = nlohmann::ordered_json::parse(locator->exportDefaultSettings());
    // The exported entry keeps value, level and desc but drops the extra "current" member.
    EXPECT_EQ(exported["ground_y"], nlohmann::ordered_json::parse(R"({"value": -120, "level": 1, "desc": "ground"})"));
    EXPECT_FALSE(exported.contains("unknown"));
    // The exported defaults have the same keys in the same order as the live parameter object, so
    // the unknown key added nothing.
    EXPECT_EQ(keysOf(exported), keysOf(locator->getParamObj()));
    // The file changes only the default. The running value of ground_y stays at -100.
    EXPECT_EQ(locator->getParamObj()["ground_y"], -100);
    EXPECT_EQ(locator->getGroundY(), -100);
}

TEST(DefaultSettings, NullEntryAndEntryWithoutValueBecomeNullValues)
{
    InScratchDir dir;
    std::unique_ptr<TestLocator> locator;
    const std::string printed = constructWith(R"({"max_z": null, "min_z": {"level": 2}})", locator);
    // The lines come out in the order min_z, max_z, even though the file lists max_z first.
    EXPECT_EQ(printed, "** key: [min_z] 1200 -> null\n** key: [max_z] 3200 -> null\n");
    const nlohmann::ordered_json exported = nlohmann::ordered_json::parse(locator->exportDefaultSettings());
    // A bare null becomes an entry that holds only a null value.
    EXPECT_EQ(exported["max_z"], nlohmann::ordered_json::parse(R"({"value": null})"));
    // An entry without "value" keeps its other members and gains a null value.
    EXPECT_EQ(exported["min_z"], nlohmann::ordered_json::parse(R"({"level": 2, "value": null})"));
}

// The flat form is no defaults document: its first key in document order ("R") fails.
TEST(DefaultSettings, FlatFormStopsAtTheFirstKey)
{
    InScratchDir dir;
    std::unique_ptr<TestLocator> locator;
    const std::string printed = constructWith(R"({"R": [1, 2, 3], "ground_y": -120})", locator);
    // Nothing is printed, because no entry was replaced before the error.
    EXPECT_EQ(printed, "");
    // "R" holds an array, and indexing it with a string key throws the type_error 305 quoted in
    // the warning.
    EXPECT_EQ(countLogged(qzpl::kWarning,
                          "[default] loading exception: [json.exception.type_error.305] cannot use operator[] with a "
                          "string argument with array"),
              1)
        << logDump();
    const nlohmann::ordered_json exported = nlohmann::ordered_json::parse(locator->exportDefaultSettings());
    // With no default replaced, the export equals the full parameter object.
    EXPECT_EQ(exported, locator->getFullParamObj());
}

// Entries replaced before an error stay replaced.
TEST(DefaultSettings, EntriesBeforeAnErrorStay)
{
    InScratchDir dir;
    std::unique_ptr<TestLocator> locator;
    // two_leg is a full-form entry and is applied. ground_y is a bare number, and indexing it by a
    // string key throws type_error 305.
    constructWith(R"({"two_leg": {"value": 1}, "ground_y": 5})", locator);
    EXPECT_EQ(countLogged(qzpl::kWarning, "[default] loading exception: [json.exception.type_error.305]"), 1)
        << logDump();
    const nlohmann::ordered_json exported = nlohmann::ordered_json::parse(locator->exportDefaultSettings());
    EXPECT_EQ(exported["two_leg"]["value"], 1);
    // ground_y keeps its default of -100 because the error came at its own entry.
    EXPECT_EQ(exported["ground_y"]["value"], -100);
}

TEST(DefaultSettings, BrokenOrNonObjectFiles)
{
    InScratchDir dir;
    std::unique_ptr<TestLocator> locator;
    // The truncated JSON fails to parse with parse_error 101, which is logged as a loading
    // exception.
    constructWith("{\"ground_y\": ", locator);
    EXPECT_EQ(countLogged(qzpl::kWarning, "[default] loading exception: [json.exception.parse_error.101]"), 1)
        << logDump();
    // The log is cleared so the next count sees only the second construction.
    qzpl_test::clearLog();
    // A top-level array parses, logs no loading exception and replaces no default.
    constructWith("[1, 2]", locator);
    EXPECT_EQ(countLogged(qzpl::kWarning, "[default] loading exception: "), 0) << logDump();
    EXPECT_EQ(nlohmann::ordered_json::parse(locator->exportDefaultSettings()), locator->getFullParamObj());
}

TEST(ExternalSettings, RewritesWithCurrentValuesAndKeepsForeignKeys)
{
    InScratchDir dir;
    TestLocator locator;
    // log_level 1 turns on the console listing, and ground_y -140 is the current value that
    // replaces the file's 0.
    locator.updatePara(R"({"ground_y":-140,"log_level":1})");
    writeFile("pallet.json", R"({"zeta": [1], "ground_y": 0, "fork_space": 600, "alpha": "x", "min_line_count": 2})");
    qzpl_test::clearLog();
    ::testing::internal::CaptureStdout();
    // 0 means the file was read and written back.
    EXPECT_EQ(locator.dumpExternalPara("pallet.json"), 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Foreign keys are named on the console when log_level is above 0, in byte order.
    EXPECT_EQ(printed, "alpha origin: \"x\"\nfork_space origin: 600\nmin_line_count origin: 2\nzeta origin: [1]\n");

    const std::string written = readFile("pallet.json");
    // The file has no trailing newline. The later check shows it is exactly dump(2) of the
    // document.
    EXPECT_NE(written.back(), '\n');
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(written);
    // The expected key order is "R" and "t", then each table row except log_level in table order,
    // then the keys the table lacks in byte order. So fork_space and min_line_count take their
    // table places, and "zeta" moves after "alpha".
    std::vector<std::string> expected = {"R", "t"};
    for (const ParamEntry& row : locator.param_table_)
        if (row.name != "log_level")
            expected.push_back(row.name);
    expected.push_back("alpha");
    expected.push_back("zeta");
    EXPECT_EQ(keysOf(doc), expected);
    EXPECT_EQ(doc["ground_y"], -140);
    EXPECT_EQ(doc["alpha"], "x");
    EXPECT_EQ(written, doc.dump(2));
    // The written text is also logged once at info level, after "New-json: ".
    EXPECT_EQ(countLogged(qzpl::kInfo, "New-json: " + written), 1) << logDump();

    // The written file reads back through updatePara without leftovers.
    TestLocator reader;
    qzpl_test::clearLog();
    // updatePara takes the written document and reads ground_y back. It warns only about alpha and
    // zeta as unused, so "R" and "t" are consumed.
    reader.updatePara(written.c_str());
    EXPECT_EQ(reader.getGroundY(), -140);
    EXPECT_EQ(countLogged(qzpl::kWarning, R"(Remaining keys: {"alpha":"x","zeta":[1]})"), 1) << logDump();
}

TEST(ExternalSettings, MissingFileIsWrittenWithCurrentValues)
{
    InScratchDir dir;
    TestLocator locator;
    // A missing file still returns 0. The failed read is logged as "loading origin" with
    // parse_error 101, and a new file is written.
    EXPECT_EQ(locator.dumpExternalPara("new.json"), 0);
    EXPECT_EQ(countLogged(qzpl::kWarning, "loading origin: [json.exception.parse_error.101]"), 1) << logDump();
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(readFile("new.json"));
    // The 31 keys are "R", "t" and every table row except log_level, since there are no foreign
    // keys to add.
    EXPECT_EQ(doc.size(), 31u);
    EXPECT_FALSE(doc.contains("log_level"));
}

TEST(ExternalSettings, UnwritablePathAnswersMinusTwo)
{
    InScratchDir dir;
    TestLocator locator;
    // -2 means the output could not be opened. The read failure is logged first, then "NOT Open!",
    // and no folder is created.
    EXPECT_EQ(locator.dumpExternalPara("no-such-folder/pallet.json"), -2);
    EXPECT_EQ(countLogged(qzpl::kWarning, "loading origin: "), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kWarning, "no-such-folder/pallet.json NOT Open!"), 1) << logDump();
    EXPECT_FALSE(std::filesystem::exists("no-such-folder"));
}
