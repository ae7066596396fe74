#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "log_test_util.h"
#include "qz_camera_api.h"
#include "qz_log.h"
#include "sdk_log.h"

namespace {

using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;

std::string LogOf(const TempDir& dir) { return ReadFile(dir.path() + "/qz_camera.log"); }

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
  EXPECT_TRUE(HasLineEndingWith(log, "DataFuse version:Datafuse stand-in 1.0.0")) << log;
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
  const size_t before = ReadFile(file).size();
  EXPECT_EQ(SqSetInfoOutput(-3, false, nullptr, 0), QZ_SUCCESS);
  const std::string log = ReadFile(file).substr(before);
  EXPECT_TRUE(HasLineEndingWith(log, "log_path:./log/qz_camera.log log_level:0")) << log;
}

TEST(SqSetInfoOutput, LevelsChooseWhatIsWritten) {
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
  EXPECT_EQ(SQAPI::LogFileForFolder("D:\\logs\\"), "D:\\logs/qz_camera.log");
  EXPECT_EQ(SQAPI::LogFileForFolder("D:/logs"), "D:/logs/qz_camera.log");
  EXPECT_EQ(SQAPI::LogFileForFolder("logs/"), "logs/qz_camera.log");
  EXPECT_EQ(SQAPI::LogFileForFolder(""), "./log/qz_camera.log");
  EXPECT_EQ(SQAPI::LogFileForFolder(nullptr), "./log/qz_camera.log");
}

TEST(SqLog, UserLinesCarryPrefixAndNoNulByte) {
  TempDir dir;
  SqSetInfoOutput(0, false, dir.path().c_str(), 0);
  EXPECT_EQ(SqLog("abc"), QZ_SUCCESS);
  EXPECT_EQ(SqLogEx("seven", 7), QZ_SUCCESS);
  EXPECT_EQ(SqLogEx("zero", 0), QZ_SUCCESS);
  EXPECT_EQ(SqLogEx("minus", -1), QZ_SUCCESS);
  EXPECT_EQ(SqLog(nullptr), QZ_SUCCESS);
  const std::string log = LogOf(dir);
  EXPECT_EQ(log.find('\0'), std::string::npos);
  bool abc = false, seven = false, zero = false;
  for (const std::string& l : Lines(log)) {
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
  small.set(qzel::Level::Warning, qzel::ConfigurationType::MaxLogFileSize, "2048");
  qzel::Loggers::getLogger(QZ_LOGGER_ID)->configure(small);
  for (int i = 0; i < 100; ++i) QZLOG(WARNING) << "filler line " << i;
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/qz_camera1.log"));
}

TEST(SdkLog, DefaultConfigurationWritesOnlyWarningsAndErrors) {
  // Before SqSetInfoOutput the default file is ./log/qz_camera.log of the loading process.
  qzel::Logger* logger = qzel::Loggers::getLogger(QZ_LOGGER_ID, false);
  ASSERT_NE(logger, nullptr);
  EXPECT_FALSE(logger->typedConfigurations()->enabled(qzel::Level::Info));
  EXPECT_FALSE(logger->typedConfigurations()->enabled(qzel::Level::Debug));
  EXPECT_TRUE(logger->typedConfigurations()->enabled(qzel::Level::Warning));
  EXPECT_TRUE(logger->typedConfigurations()->enabled(qzel::Level::Error));
  EXPECT_EQ(logger->typedConfigurations()->filename(qzel::Level::Warning), "./log/qz_camera.log");
}

}  // namespace
