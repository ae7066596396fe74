/*
 * Configures the SDK's easylogging++ logger. SetDefaultLogConfiguration installs library-wide
 * defaults that send warnings and errors to ./log/qz_camera.log and to standard output.
 * SetInfoOutput later reconfigures the SDK logger for a chosen folder, level and console choice,
 * installs the roll-out callback and runs the optional hook. The remaining functions map integer
 * levels onto log lines or keep numbered copies of a rolled-out file.
 */
#include "sdk_log.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "api_version.h"
#include "qz_camera_types.h"
#include "qz_log.h"

namespace SQAPI {

// Set by every SetInfoOutput call and never cleared here.
std::atomic<bool> InfoOutputConfigured{false};

namespace {

constexpr const char* kLogFileName = "qz_camera.log";
constexpr const char* kFallbackFolder = "./log/";
constexpr const char* kDefaultFormat = "%datetime %level [%logger] %msg";
constexpr const char* kConfiguredFormat = "[%levshort%datetime %thread] %fbase %line %msg";
constexpr int kMaxRollOutCopies = 20;

std::mutex g_roll_out_mutex;  // guards g_roll_out_count
int g_roll_out_count = 0;

// Atomic, so SetLogOutputHook may replace the hook while SetInfoOutput runs on another thread.
std::atomic<LogOutputHook> g_log_output_hook{nullptr};

void CreateFolder(const std::string& folder) {
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) std::filesystem::create_directory(folder, ec);
}

// The user-folder location of the default log does not exist on this platform: "./log/".
std::string DefaultLogFolder() {
  CreateFolder(kFallbackFolder);
  return kFallbackFolder;
}

std::string NormaliseFolder(const char* folder) {
  // Examples: NULL or "" gives "./log/", "logs" gives "logs/", and "C:\logs\" becomes "C:\logs/",
  // which already ends in '/' and so gets no second separator.
  std::string f = (folder != nullptr && folder[0] != '\0') ? folder : kFallbackFolder;
  if (f.back() == '\\') f.back() = '/';
  if (f.back() != '/' && f.back() != '\\') f.push_back('/');
  return f;
}

void SetEnabledPerLevel(qzel::Configurations& conf, bool debug, bool info, bool warning, bool error) {
  using qzel::ConfigurationType;
  using qzel::Level;
  conf.set(Level::Debug, ConfigurationType::Enabled, debug ? "true" : "false");
  conf.set(Level::Info, ConfigurationType::Enabled, info ? "true" : "false");
  conf.set(Level::Warning, ConfigurationType::Enabled, warning ? "true" : "false");
  conf.set(Level::Error, ConfigurationType::Enabled, error ? "true" : "false");
}

// Sets a value for every level, and for the library's global level when include_global is set.
void SetForAllLevels(qzel::Configurations& conf, qzel::ConfigurationType type, const std::string& value,
                     bool include_global) {
  using qzel::Level;
  if (include_global) conf.set(Level::Global, type, value);
  for (Level l : {Level::Trace, Level::Debug, Level::Fatal, Level::Error, Level::Warning, Level::Verbose,
                  Level::Info}) {
    conf.set(l, type, value);
  }
}

// The library keeps one stream per file name for the life of the process and hands an existing
// one to any logger that names the same file: a relative name is therefore taken from the current
// directory of each call, so that a later call after a change of directory opens the new file.
std::string StreamFileName(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  return ec ? file : absolute.lexically_normal().string();
}

// Closes the streams that no logger writes to any more (the library never drops them itself).
// Runs under the logger's lock, which every line of that logger holds while it is written.
void ReleaseUnusedStreams(qzel::Logger* logger) {
  const qzel::base::LogStreamsReferenceMapPtr streams = qzel::Loggers::logStreamsReference();
  if (logger == nullptr || streams == nullptr) return;
  qzel::base::threading::ScopedLock lock(logger->lock());
  for (auto it = streams->begin(); it != streams->end();) {
    // A count of 1 means only the library's map still holds the stream, so no logger writes to it.
    if (it->second.use_count() == 1) {
      it = streams->erase(it);
    } else {
      ++it;
    }
  }
}

void ApplyToLogger(const qzel::Configurations& conf) {
  // The second argument makes the library create the logger when it does not exist yet; all
  // loggers are reconfigured instead only if that still yields null.
  qzel::Logger* logger = qzel::Loggers::getLogger(QZ_LOGGER_ID, true);
  if (logger != nullptr) {
    logger->configure(conf);
  } else {
    qzel::Loggers::reconfigureAllLoggers(conf);
  }
  ReleaseUnusedStreams(logger);
}

}  // namespace

void SetDefaultLogConfiguration() {
  using qzel::ConfigurationType;
  qzel::Configurations conf;
  // Everything starts disabled and only warnings and errors are turned on below, so Info and Debug
  // lines are dropped until SetInfoOutput enables them.
  SetForAllLevels(conf, ConfigurationType::Enabled, "false", true);
  SetForAllLevels(conf, ConfigurationType::Filename, DefaultLogFolder() + kLogFileName, true);
  SetForAllLevels(conf, ConfigurationType::ToFile, "true", true);
  SetForAllLevels(conf, ConfigurationType::ToStandardOutput, "true", true);
  SetForAllLevels(conf, ConfigurationType::SubsecondPrecision, "3", true);
  SetForAllLevels(conf, ConfigurationType::PerformanceTracking, "true", true);
  // 524288000 bytes is 500 MiB; SetInfoOutput uses 50 MiB instead.
  SetForAllLevels(conf, ConfigurationType::MaxLogFileSize, "524288000", true);
  SetForAllLevels(conf, ConfigurationType::LogFlushThreshold, "1", true);
  SetForAllLevels(conf, ConfigurationType::Format, kDefaultFormat, true);
  conf.set(qzel::Level::Info, ConfigurationType::Enabled, "false");
  conf.set(qzel::Level::Warning, ConfigurationType::Enabled, "true");
  conf.set(qzel::Level::Error, ConfigurationType::Enabled, "true");
  qzel::Loggers::setDefaultConfigurations(conf, true);
}

std::string LogFileForFolder(const char* folder) { return NormaliseFolder(folder) + kLogFileName; }

int SetInfoOutput(int level, bool console, const char* folder) {
  using qzel::ConfigurationType;
  InfoOutputConfigured = true;
  if (level < 0) level = 0;
  // Any level above 3 switches off debug, info, warning and error, leaves the file and format
  // settings as they were, and returns before the hook runs.
  if (level > 3) {
    qzel::Configurations off;
    SetEnabledPerLevel(off, false, false, false, false);
    ApplyToLogger(off);
    return QZ_SUCCESS;
  }

  qzel::Configurations conf;
  const std::string dir = NormaliseFolder(folder);
  CreateFolder(dir);
  const std::string file = dir + kLogFileName;
  // include_global is false, so only the per-level settings change and the library's global level
  // keeps its defaults.
  SetForAllLevels(conf, ConfigurationType::Filename, StreamFileName(file), false);
  SetForAllLevels(conf, ConfigurationType::MaxLogFileSize, "52428800", false);
  SetForAllLevels(conf, ConfigurationType::ToFile, "true", false);
  SetForAllLevels(conf, ConfigurationType::ToStandardOutput, console ? "true" : "false", false);
  SetForAllLevels(conf, ConfigurationType::Format, kConfiguredFormat, false);
  SetForAllLevels(conf, ConfigurationType::LogFlushThreshold, "1", false);
  qzel::Loggers::addFlag(qzel::LoggingFlag::DisableApplicationAbortOnFatalLog);
  qzel::Loggers::addFlag(qzel::LoggingFlag::StrictLogFileSizeCheck);
  // Level 0 enables all four, 1 warnings and errors, 2 errors only and 3 none. For example, level
  // 1 gives debug off, info off, warning on and error on.
  SetEnabledPerLevel(conf, level == 0, level == 0, level <= 1, level <= 2);
  ApplyToLogger(conf);
  // The callback is installed on every call. The two version and path lines below are written only
  // when warnings are enabled, that is for levels 0 to 2.
  qzel::Helpers::installPreRollOutCallback(LogPreRollOutCallback);

  QZLOG(WARNING) << "api version:" << ApiVersion();
  QZLOG(WARNING) << "api begin " << "SqSetInfoOutput" << " log_path:" << file << " log_level:" << level;

  if (const LogOutputHook hook = g_log_output_hook.load()) hook(folder, level, console);
  return QZ_SUCCESS;
}

void SetLogOutputHook(LogOutputHook hook) { g_log_output_hook.store(hook); }

int WriteUserLog(const char* text, int level) {
  // The line carries no NUL byte; a NULL text writes the prefix alone.
  const char* t = text != nullptr ? text : "";
  // Negative levels write nothing, 0 writes INFO, 1 writes WARNING and every level above 1 writes
  // ERROR.
  if (level < 0) return QZ_SUCCESS;
  if (level == 0) {
    QZLOG(INFO) << "USERLOG:" << t;
  } else if (level == 1) {
    QZLOG(WARNING) << "USERLOG:" << t;
  } else {
    QZLOG(ERROR) << "USERLOG:" << t;
  }
  return QZ_SUCCESS;
}

void DataFuseLogCallback(const char* text, int level, void* /*user*/) {
  if (text == nullptr) return;
  switch (level) {
    case 0: QZLOG(INFO) << text; break;
    case 1: QZLOG(WARNING) << text; break;
    case 2: QZLOG(ERROR) << text; break;
    // Levels other than 0, 1 and 2 are dropped, unlike WriteUserLog, which sends every level above
    // 1 to ERROR.
    default: break;
  }
}

void LogPreRollOutCallback(const char* path, size_t /*size*/) {
  int n;
  {
    std::lock_guard<std::mutex> lock(g_roll_out_mutex);
    // The counter wraps after 20 copies, so the numbers run from 1 to 20 and then start again,
    // overwriting the oldest copy.
    if (g_roll_out_count >= kMaxRollOutCopies) g_roll_out_count = 0;
    if (path == nullptr) return;
    const std::string p = path;
    // Paths without ".log" are not copied and do not advance the counter.
    if (p.rfind(".log") == std::string::npos) return;
    n = ++g_roll_out_count;
  }
  const std::string p = path;
  // The number goes before the last ".log": on the third roll-out, "./log/qz_camera.log" is copied
  // to "./log/qz_camera3.log".
  const std::string copy = p.substr(0, p.rfind(".log")) + std::to_string(n) + ".log";
  std::error_code ec;
  // Copy errors land in ec and are ignored; the copy is made outside the lock, which guards only
  // the counter.
  std::filesystem::copy_file(p, copy, std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace SQAPI
