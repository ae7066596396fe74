/*
 * Runs the log probe as a child process in a fresh temporary folder per test and checks the files
 * it leaves behind. It covers the default monthly name, the line prefix and level names, size
 * rotation, one file shared by two libraries, the periodic flush, racing first calls and an
 * unusable file path. A test may write logconfig.json before calling probe, which changes into the
 * folder through a shell, captures standard output and stores the exit status in status_. A
 * parameterised suite feeds JSON text straight to readLogConfig to pin which keys it takes and
 * where it stops.
 */
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_config.h"
#include "test_support.h"

namespace fs = std::filesystem;
using cloudops_test::readFile;
using cloudops_test::writeFile;

namespace {

// Formats the local year and month as YYYY-MM, the only varying part of the default file name.
std::string currentMonth()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m", &local);
    return text;
}

// Splits on end and requires the text to finish with end. A trailing fragment without end is left
// out of the result and reported as a failure. Empty text gives no lines and passes.
std::vector<std::string> splitLines(const std::string& text, const std::string& end)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the last line is not ended";
    return lines;
}

// Runs the probe program in its own fresh folder, with a "logconfig.json" when one is given.
class LoggerProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable. A null
        // return stops the test before any folder is used.
        std::string pattern = (fs::temp_directory_path() / "cloudops-log-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void config(const std::string& json) { writeFile((folder_ / "logconfig.json").string(), json); }

    // The probe's standard output; its exit status in status_.
    std::string probe(const std::string& args)
    {
        // The probe path is spliced in by string-literal concatenation. The cd comes first so the
        // probe's relative logs folder and logconfig.json resolve inside this test's folder.
        const std::string command = "cd '" + folder_.string() + "' && '" CLOUDOPS_LOG_PROBE "' " + args;
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        // On popen failure status_ keeps its earlier value, -1 for a fresh fixture, so the status
        // assertions fail.
        if (!pipe)
            return out;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        const int status = ::pclose(pipe);
        // A probe ended by a signal records -1, which no exit code can equal.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }

    std::string file(const std::string& name) const { return readFile((folder_ / name).string()); }
    bool exists(const std::string& name) const { return fs::exists(folder_ / name); }
    std::uintmax_t size(const std::string& name) const { return fs::file_size(folder_ / name); }

    fs::path folder_;
    int status_ = -1;
};

}  // namespace

TEST_F(LoggerProcess, DefaultFileLevelsAndLinePattern)
{
    const std::string month = currentMonth();
    const std::string out = probe("levels");
    ASSERT_EQ(status_, 0);
    const std::string name = "logs/brevane_vision_" + month + "_.log";
    EXPECT_EQ(out, "QZ_LOGER_FILE: [ " + name + " ] \n");

    const std::vector<std::string> lines = splitLines(file(name), "\r\n");
    // The timestamp carries month and day but no year, followed by one of the five level names.
    const std::regex pattern(R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[(debug|info|warning|error|critical)\] (.*))");
    // Level 7 comes out as info with its text wrapped in two dots on each side. Shutdown adds a
    // debug line of its own, and the line logged after shutdown is absent.
    const std::vector<std::string> expected = {
        "[debug] level zero",       "[info] level one",     "[warning] level two",
        "[error] level three",      "[critical] level four", "[info] ..level seven..",
        "[info] braces {} {0} and 100% kept", "[debug] BrevaneLogger::shutdown() ...",
    };
    ASSERT_EQ(lines.size(), expected.size()) << file(name);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], pattern)) << lines[i];
        // Offset 21 skips the 20-character "[MM-DD hh:mm:ss.mmm]" and its space, so what remains
        // starts at the level.
        EXPECT_EQ(lines[i].substr(21), expected[i]);
        // Lines were split on \r\n, so a bare \n left inside a line would show a wrong line
        // ending.
        EXPECT_EQ(lines[i].find('\n'), std::string::npos);
    }
}

TEST_F(LoggerProcess, ConfiguredFileRotatesBySize)
{
    // filesize is counted in MiB, as the 1048576 limit below shows. maxfiles is the number of
    // older numbered files kept beside the current one.
    config(R"({"filesize":1,"maxfiles":2,"filename":"t/x.log"})");
    // 3.5 MiB over 1 MiB files needs at least four files. With maxfiles 2, only x.log, x.1.log and
    // x.2.log may remain.
    const std::string out = probe("fill 3670016");  // 3.5 MiB of text
    ASSERT_EQ(status_, 0);
    // The console line names the default file: it is written before the configuration is read.
    EXPECT_EQ(out, "QZ_LOGER_FILE: [ logs/brevane_vision_" + currentMonth() + "_.log ] \n");
    // No logs folder means the default file was named on the console but never created.
    EXPECT_FALSE(exists("logs"));
    for (const char* name : {"t/x.log", "t/x.1.log", "t/x.2.log"}) {
        ASSERT_TRUE(exists(name)) << name;
        EXPECT_LE(size(name), 1048576u) << name;
        EXPECT_GT(size(name), 0u) << name;
    }
    EXPECT_FALSE(exists("t/x.3.log"));
}

TEST_F(LoggerProcess, TwoLibrariesShareOneFileAndOneRotation)
{
    config(R"({"filesize":1,"maxfiles":4,"filename":"m.log"})");
    // 2400 lines of about 1010 bytes fill about three 1 MiB files, so maxfiles 4 keeps every line
    // and m.4.log must not appear.
    const int count = 2400;  // about 2.4 MB: three files, nothing rotated away
    probe("mixed " + std::to_string(count));
    ASSERT_EQ(status_, 0);
    ASSERT_FALSE(exists("m.4.log"));

    // Oldest file first, every numbered line exactly once and in order.
    std::vector<int> numbers;
    const std::regex numbered(R"(\] (direct|peer) (\d+) )");
    // Read from the highest number down, since rotation moves older content to higher numbers.
    // Absent files are skipped.
    for (const char* name : {"m.3.log", "m.2.log", "m.1.log", "m.log"}) {
        if (!exists(name))
            continue;
        EXPECT_LE(size(name), 1048576u) << name;
        for (const std::string& line : splitLines(file(name), "\r\n")) {
            std::smatch m;
            if (std::regex_search(line, m, numbered)) {
                const int n = std::stoi(m[2]);
                EXPECT_EQ(m[1], n % 2 == 0 ? "direct" : "peer") << line.substr(0, 60);
                numbers.push_back(n);
            }
        }
    }
    // An equal count, with position i holding i, means no line was lost, duplicated or reordered
    // across rotations.
    ASSERT_EQ(numbers.size(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(numbers[std::size_t(i)], i);
    // At least two rotations happened, so the order check crossed file boundaries.
    EXPECT_TRUE(exists("m.2.log"));
}

TEST_F(LoggerProcess, LinesReachTheFileByThePeriodicFlush)
{
    const std::string name = "logs/brevane_vision_" + currentMonth() + "_.log";
    const std::string out = probe("flushwait " + name);
    ASSERT_EQ(status_, 0) << out;
    // The line was missing at the first look and arrived within 4 s, while the probe still ran.
    EXPECT_NE(out.find("immediate=0"), std::string::npos) << out;
    const std::size_t at = out.find("waited_ms=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LE(std::stoi(out.substr(at + 10)), 4000);
}

TEST_F(LoggerProcess, ConcurrentFirstCallsCreateOneLogger)
{
    const std::string out = probe("threads 8");
    ASSERT_EQ(status_, 0);
    // A single console line shows the logger was set up once although eight threads made first
    // calls together.
    EXPECT_EQ(out, "QZ_LOGER_FILE: [ logs/brevane_vision_" + currentMonth() + "_.log ] \n");
    const std::string log = file("logs/brevane_vision_" + currentMonth() + "_.log");
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(log.find("] [info] thread " + std::to_string(i) + "\r\n"), std::string::npos) << i;
}

TEST_F(LoggerProcess, SinkFailureReachesTheCallerAndIsTriedAgain)
{
    // A regular file named blocker makes the folder for blocker/x.log impossible to create.
    writeFile((folder_ / "blocker").string(), "a file where a folder is needed");
    config(R"({"filename":"blocker/x.log"})");
    const std::string out = probe("retry");
    ASSERT_EQ(status_, 0);
    const std::string console = "QZ_LOGER_FILE: [ logs/brevane_vision_" + currentMonth() + "_.log ] \n";
    // Each attempt prints the console line again and then throws, so setup runs anew on the second
    // call instead of the failure being remembered.
    EXPECT_EQ(out, console + "caught\n" + console + "caught\n");
}

struct ConfigCase {
    const char* name;
    const char* json;
    int filesize;
    int maxfiles;
    const char* filename;  // nullptr: the default stays
};

// Lets gtest print a case by its name.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class LogConfigFile : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(LogConfigFile, TakesValidKeysAndStopsAtTheFirstError)
{
    brevane::detail::LogConfig config;
    config.filename = "default.log";
    std::istringstream in(GetParam().json);
    // The config starts from filesize 12 and maxfiles 5, as NoFile shows. readLogConfig overwrites
    // only the values it accepts.
    brevane::detail::readLogConfig(in, config);
    EXPECT_EQ(config.filesize, GetParam().filesize);
    EXPECT_EQ(config.maxfiles, GetParam().maxfiles);
    EXPECT_EQ(config.filename, GetParam().filename ? GetParam().filename : "default.log");
}

// Keys are taken in order until the first wrong type, so earlier keys stay; a malformed text takes
// none. Fractions truncate (2.9 gives 2), true counts as 1, and zero, negative and empty values
// leave the defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogConfigFile,
    ::testing::Values(ConfigCase{"NoFile", "", 12, 5, nullptr},
                      ConfigCase{"AllTaken", R"({"filesize":3,"maxfiles":7,"filename":"a/b.log"})", 3, 7, "a/b.log"},
                      ConfigCase{"ZeroAndEmptyIgnored", R"({"filesize":2,"maxfiles":0,"filename":""})", 2, 5, nullptr},
                      ConfigCase{"TypeErrorEndsReading", R"({"filesize":"20","maxfiles":3})", 12, 5, nullptr},
                      ConfigCase{"LaterTypeErrorKeepsEarlier", R"({"filesize":4,"maxfiles":"x","filename":"c.log"})",
                                 4, 5, nullptr},
                      ConfigCase{"FractionTruncated", R"({"maxfiles":2.9})", 12, 2, nullptr},
                      ConfigCase{"BooleanIsOne", R"({"filesize":true})", 1, 5, nullptr},
                      ConfigCase{"NegativeIgnored", R"({"filesize":-3,"maxfiles":-1})", 12, 5, nullptr},
                      ConfigCase{"Malformed", R"({"filesize":3,)", 12, 5, nullptr},
                      ConfigCase{"NotAnObject", "[1, 2]", 12, 5, nullptr}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(LogConfigFile, LargeFileSizesDoNotOverflow)
{
    brevane::detail::LogConfig config;
    config.filesize = 4096;
    // 4096 MiB is 2^32 bytes, beyond a 32-bit int, so the product must be formed in size_t.
    EXPECT_EQ(brevane::detail::logFileBytes(config), std::size_t(4096) * 1048576u);
}
