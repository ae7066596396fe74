/*
 * Tests the SDK's process-wide logging: SqSetInfoOutput picks folder and level, reconfigures the
 * shared logger and writes version and call lines; SqLog, SqLogEx and the processing-library
 * callback add lines at mapped levels; and the roll-out callback copies a full log into numbered
 * copies. All tests share one logger and one roll-out count, so each test points output at its own
 * temporary folder before writing and then reads the file back to see what reached it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "log_test_util.h"
#include "qz_camera_api.h"
#include "qz_log.h"
#include "sdk_log.h"

namespace {

using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;

// Every configured folder holds its log under this one file name.
std::string LogOf(const TempDir& dir) { return ReadFile(dir.path() + "/qz_camera.log"); }

// Matches line endings so that the timestamp and source prefix of each line can be ignored.
bool HasLineEndingWith(const std::string& log, const std::string& tail) {
  for (const std::string& l : Lines(log)) {
    if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) return true;
  }
  return false;
}

TEST(SqSetInfoOutput, WritesVersionLinesInConfiguredFormat) {
  TempDir dir;
  EXPECT_EQ(SqSetInfoOutput(0, false, dir.path().c_str(), 0), QZ_SUCCESS);
  EXPECT_TRUE(SQAPI::InfoOutputConfigured);
  const std::string log = LogOf(dir);
  const std::regex version_line(
      R"(\[W\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} [^\]]+\] sdk_log\.cpp \d+ api version:2\.4\.60,20251212)");
  bool found = false;
  for (const std::string& l : Lines(log)) found = found || std::regex_match(l, version_line);
  EXPECT_TRUE(found) << log;
  EXPECT_TRUE(HasLineEndingWith(log, "api begin SqSetInfoOutput log_path:" + dir.path() + "/qz_camera.log log_level:0"))
      << log;
  // This test binary finds the processing-library stand-in beside it.
  EXPECT_TRUE(HasLineEndingWith(log, "DataFuse version:1.0.0 Datafuse stand-in")) << log;
  // The stand-in's own line arrives through the log callback.
  EXPECT_TRUE(HasLineEndingWith(log, "Datafuse: log callback installed")) << log;
}

TEST(ProcessingLibrarySwitches, AnswerZeroWithTheLibraryLoaded) {
  bool on = true;
  EXPECT_EQ(SqGetGpuEnable(&on), QZ_SUCCESS);
  EXPECT_FALSE(on);  // the stand-in has no GPU
  EXPECT_EQ(SqSetGpuEnable(true), QZ_SUCCESS);
  EXPECT_EQ(SqSetParallelThread(4), QZ_SUCCESS);
  EXPECT_EQ(SqSetLoadCv(false), QZ_SUCCESS);
}

TEST(SqSetInfoOutput, NegativeLevelAndNullFolderUseDefaultFolderAtLevelZero) {
  // The default file of the process is ./log/qz_camera.log in the working folder; read what this call adds.
  const std::string file = "./log/qz_camera.log";
  // Only bytes added after this point are checked, since earlier runs and tests append to the same
  // default file.
  const size_t before = ReadFile(file).size();
  // A level below zero is logged as level 0 and a null folder as the default file.
  EXPECT_EQ(SqSetInfoOutput(-3, false, nullptr, 0), QZ_SUCCESS);
  const std::string log = ReadFile(file).substr(before);
  EXPECT_TRUE(HasLineEndingWith(log, "log_path:./log/qz_camera.log log_level:0")) << log;
}

TEST(SqSetInfoOutput, LevelsChooseWhatIsWritten) {
  // Level 0 writes all four severities, 1 from warning up, 2 only errors, 3 nothing.
  const struct {
    int level;
    bool debug, info, warning, error;
  } cases[] = {{0, true, true, true, true}, {1, false, false, true, true}, {2, false, false, false, true},
               {3, false, false, false, false}};
  for (const auto& c : cases) {
    TempDir dir;
    SqSetInfoOutput(c.level, false, dir.path().c_str(), 0);
    const std::string tag = "L" + std::to_string(c.level);
    QZLOG(DEBUG) << tag << "debug-line";
    QZLOG(INFO) << tag << "info-line";
    QZLOG(WARNING) << tag << "warning-line";
    QZLOG(ERROR) << tag << "error-line";
    const std::string log = LogOf(dir);
    EXPECT_EQ(HasLineEndingWith(log, tag + "debug-line"), c.debug) << c.level;
    EXPECT_EQ(HasLineEndingWith(log, tag + "info-line"), c.info) << c.level;
    EXPECT_EQ(HasLineEndingWith(log, tag + "warning-line"), c.warning) << c.level;
    EXPECT_EQ(HasLineEndingWith(log, tag + "error-line"), c.error) << c.level;
  }
}

TEST(SqSetInfoOutput, LevelAboveThreeSwitchesEverythingOffAndWritesNothing) {
  TempDir on, off;
  SqSetInfoOutput(0, false, on.path().c_str(), 0);
  // A level above 3 turns logging off without creating the named folder's file, and the file
  // configured before gets nothing more either.
  EXPECT_EQ(SqSetInfoOutput(5, false, off.path().c_str(), 0), QZ_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(off.path() + "/qz_camera.log"));
  QZLOG(ERROR) << "after-off";
  EXPECT_FALSE(HasLineEndingWith(LogOf(on), "after-off"));
  // A later call with a level of 0..3 switches the log on again.
  SqSetInfoOutput(1, false, on.path().c_str(), 0);
  QZLOG(ERROR) << "after-on";
  EXPECT_TRUE(HasLineEndingWith(LogOf(on), "after-on"));
}

TEST(SqSetInfoOutput, FolderTextIsNormalised) {
  // A trailing backslash is dropped before "/qz_camera.log" is added, inner backslashes stay, and
  // an empty or null folder falls back to the default file.
  EXPECT_EQ(SQAPI::LogFileForFolder("D:\\logs\\"), "D:\\logs/qz_camera.log");
  EXPECT_EQ(SQAPI::LogFileForFolder("D:/logs"), "D:/logs/qz_camera.log");
  EXPECT_EQ(SQAPI::LogFileForFolder("logs/"), "logs/qz_camera.log");
  EXPECT_EQ(SQAPI::LogFileForFolder(""), "./log/qz_camera.log");
  EXPECT_EQ(SQAPI::LogFileForFolder(nullptr), "./log/qz_camera.log");
}

TEST(SqLog, UserLinesCarryPrefixAndNoNulByte) {
  TempDir dir;
  SqSetInfoOutput(0, false, dir.path().c_str(), 0);
  // SqLog writes at warning level; SqLogEx maps 7 to error and 0 to info and drops -1; a null text
  // still returns success.
  EXPECT_EQ(SqLog("abc"), QZ_SUCCESS);
  EXPECT_EQ(SqLogEx("seven", 7), QZ_SUCCESS);
  EXPECT_EQ(SqLogEx("zero", 0), QZ_SUCCESS);
  EXPECT_EQ(SqLogEx("minus", -1), QZ_SUCCESS);
  EXPECT_EQ(SqLog(nullptr), QZ_SUCCESS);
  const std::string log = LogOf(dir);
  // The stored text must not carry the terminating NUL of the user's string.
  EXPECT_EQ(log.find('\0'), std::string::npos);
  bool abc = false, seven = false, zero = false;
  for (const std::string& l : Lines(log)) {
    // rfind at position 0 only tests whether the line starts with the level prefix.
    abc = abc || (l.rfind("[W", 0) == 0 && HasLineEndingWith(l, " USERLOG:abc"));
    seven = seven || (l.rfind("[E", 0) == 0 && HasLineEndingWith(l, " USERLOG:seven"));
    zero = zero || (l.rfind("[I", 0) == 0 && HasLineEndingWith(l, " USERLOG:zero"));
  }
  EXPECT_TRUE(abc && seven && zero) << log;
  EXPECT_FALSE(HasLineEndingWith(log, "USERLOG:minus"));
}

TEST(DataFuseLogCallback, MapsLevelsAndDropsOthers) {
  TempDir dir;
  SqSetInfoOutput(0, false, dir.path().c_str(), 0);
  // Level 0 maps to info, 1 to warning, 2 to error; any other level is dropped, and a null text is
  // accepted.
  SQAPI::DataFuseLogCallback("df-info", 0, nullptr);
  SQAPI::DataFuseLogCallback("df-warn", 1, nullptr);
  SQAPI::DataFuseLogCallback("df-err", 2, nullptr);
  SQAPI::DataFuseLogCallback("df-other", 3, nullptr);
  SQAPI::DataFuseLogCallback(nullptr, 1, nullptr);
  const std::string log = LogOf(dir);
  for (const auto& [prefix, text] : {std::pair<const char*, const char*>{"[I", " df-info"}, {"[W", " df-warn"},
                                     {"[E", " df-err"}}) {
    bool found = false;
    for (const std::string& l : Lines(log)) found = found || (l.rfind(prefix, 0) == 0 && HasLineEndingWith(l, text));
    EXPECT_TRUE(found) << text;
  }
  EXPECT_FALSE(HasLineEndingWith(log, "df-other"));
}

TEST(LogPreRollOutCallback, NumbersCopiesOneToTwentyThenStartsAgain) {
  TempDir dir;
  const std::string file = dir.path() + "/qz_camera.log";
  // Twenty-one roll-outs: calls 1..20 fill copies 1..20 and call 21 wraps round to copy 1, so copy
  // 2 still holds the second content.
  for (int i = 1; i <= 21; ++i) {
    { std::ofstream(file, std::ios::trunc) << "content " << i; }
    SQAPI::LogPreRollOutCallback(file.c_str(), 0);
  }
  EXPECT_EQ(ReadFile(dir.path() + "/qz_camera20.log"), "content 20");
  EXPECT_EQ(ReadFile(dir.path() + "/qz_camera1.log"), "content 21");
  EXPECT_EQ(ReadFile(dir.path() + "/qz_camera2.log"), "content 2");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/qz_camera21.log"));
  // No ".log" in the name, or no name: no copy and no count.
  SQAPI::LogPreRollOutCallback((dir.path() + "/other.txt").c_str(), 0);
  SQAPI::LogPreRollOutCallback(nullptr, 0);
  { std::ofstream(file, std::ios::trunc) << "content 22"; }
  SQAPI::LogPreRollOutCallback(file.c_str(), 0);
  EXPECT_EQ(ReadFile(dir.path() + "/qz_camera2.log"), "content 22");
}

TEST(SdkLog, FullFileIsRolledOutIntoNumberedCopy) {
  TempDir dir;
  SqSetInfoOutput(0, false, dir.path().c_str(), 0);
  // A small limit makes the library roll the file out through our callback.
  qzel::Configurations small;
  // A 2048-byte limit at warning level is far below what 100 filler lines take, so the logger must
  // roll out at least once.
  small.set(qzel::Level::Warning, qzel::ConfigurationType::MaxLogFileSize, "2048");
  qzel::Loggers::getLogger(QZ_LOGGER_ID)->configure(small);
  for (int i = 0; i < 100; ++i) QZLOG(WARNING) << "filler line " << i;
  // The copies are numbered by a count of the process, which earlier roll-outs have moved on.
  const std::regex copy_name(R"(qz_camera([1-9]|1[0-9]|20)\.log)");
  bool copied = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    copied = copied || std::regex_match(entry.path().filename().string(), copy_name);
  }
  EXPECT_TRUE(copied);
}

TEST(SdkLog, DefaultConfigurationWritesOnlyWarningsAndErrors) {
  // What the logger has before SqSetInfoOutput, whatever earlier tests of this process configured since.
  qzel::Configurations defaults;
  // setFromBase takes a non-const pointer, hence the const_cast; the copy is read, never written
  // back.
  defaults.setFromBase(const_cast<qzel::Configurations*>(qzel::Loggers::defaultConfigurations()));
  const auto value = [&](qzel::Level level, qzel::ConfigurationType type) {
    const qzel::Configuration* c = defaults.get(level, type);
    // A setting with no entry reads as "<unset>" so a failure prints a readable value.
    return c != nullptr ? c->value() : std::string("<unset>");
  };
  using qzel::ConfigurationType;
  using qzel::Level;
  EXPECT_EQ(value(Level::Info, ConfigurationType::Enabled), "false");
  EXPECT_EQ(value(Level::Debug, ConfigurationType::Enabled), "false");
  EXPECT_EQ(value(Level::Warning, ConfigurationType::Enabled), "true");
  EXPECT_EQ(value(Level::Error, ConfigurationType::Enabled), "true");
  EXPECT_EQ(value(Level::Warning, ConfigurationType::Filename), "./log/qz_camera.log");
  EXPECT_EQ(value(Level::Global, ConfigurationType::MaxLogFileSize), "524288000");
}

int OpenDescriptors() {
  int n = 0;
  // On Linux each open descriptor of the process is a symlink under /proc/self/fd.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
  return n;
}

TEST(SqSetInfoOutput, MovingToAnotherFolderClosesThePreviousFile) {
  TempDir first;
  SqSetInfoOutput(0, false, first.path().c_str(), 0);
  const int before = OpenDescriptors();
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 50; ++i) {
    dirs.push_back(std::make_unique<TempDir>());
    SqSetInfoOutput(0, false, dirs.back()->path().c_str(), 0);
    QZLOG(WARNING) << "period " << i << ".";
  }
  // Fifty changes of folder may leave at most one more descriptor open than before, so each change
  // closed the file it left.
  EXPECT_LE(OpenDescriptors(), before + 1);
  for (int i = 0; i < 50; ++i) {
    const std::string log = LogOf(*dirs[static_cast<size_t>(i)]);
    EXPECT_TRUE(HasLineEndingWith(log, "period " + std::to_string(i) + ".")) << i;
    // Each folder holds its own period line but not the next one, so the switch took effect at
    // each call.
    if (i + 1 < 50) {
      EXPECT_FALSE(HasLineEndingWith(log, "period " + std::to_string(i + 1) + ".")) << i;
    }
  }
  EXPECT_FALSE(HasLineEndingWith(LogOf(first), "period 0."));
}

// Enters a folder for the life of the object and goes back to the previous working folder.
class WorkingFolder {
 public:
  // The previous folder is saved before the change so the destructor can return to it even when an
  // assertion ends the test body.
  explicit WorkingFolder(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~WorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(SqSetInfoOutput, DefaultFolderFollowsTheWorkingFolderOfEachCall) {
  // The default folder is relative, so it is resolved against the working folder at the moment of
  // each call.
  SqSetInfoOutput(0, false, nullptr, 0);  // ./log/ of the folder the test started in
  const std::string here = "./log/qz_camera.log";
  TempDir elsewhere;
  {
    WorkingFolder in(elsewhere.path());
    SqSetInfoOutput(0, false, nullptr, 0);
    QZLOG(WARNING) << "written after the change of folder";
  }
  const std::string log = ReadFile(elsewhere.path() + "/log/qz_camera.log");
  EXPECT_TRUE(HasLineEndingWith(log, "api begin SqSetInfoOutput log_path:./log/qz_camera.log log_level:0")) << log;
  EXPECT_TRUE(HasLineEndingWith(log, "written after the change of folder")) << log;
  // Lines written after the change go only to the new default file under elsewhere.
  EXPECT_FALSE(HasLineEndingWith(ReadFile(here), "written after the change of folder"));
}

}  // namespace
