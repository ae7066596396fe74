// Failure lines limited by a count per log site: every failure writes a DEBUG line, the first
// failure of a run also an ERROR line, and the first pass after a run of two or more failures one
// ERROR line ending in a blank and the count. A site is a process-wide static shared by all devices.
// Every line names the file and line of the place that checks (QZ_LOG_PLACE there), not this helper.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace SQAPI {

// Source file, line and function that a line written on the caller's behalf reports.
struct LogPlace {
  const char* file;
  int line;
  const char* func;
};
#define QZ_LOG_PLACE (::SQAPI::LogPlace{__FILE__, __LINE__, __PRETTY_FUNCTION__})

struct RepeatLogSite {
  // Failures since the last pass; an exact count under concurrent failures is not needed.
  std::atomic<int> failures{0};
};

void RepeatLogFailed(const LogPlace& place, RepeatLogSite& site, const std::string& message);
// The same with a DEBUG line that differs from the ERROR line.
void RepeatLogFailedAs(const LogPlace& place, RepeatLogSite& site, const std::string& debug_line,
                       const std::string& error_line);
// message is built only when the line is written.
void RepeatLogPassed(const LogPlace& place, RepeatLogSite& site, const std::function<std::string()>& message);
// One check at site: logs a failure, or a pass after a run of failures; returns passed.
bool RepeatLogCheck(const LogPlace& place, RepeatLogSite& site, bool passed,
                    const std::function<std::string()>& message);
// A chain of checks with one site each, evaluated up to the first that failed (count: all passed):
// the checks before it pass, that one fails. True when all passed.
bool RepeatLogChecks(const LogPlace& place, RepeatLogSite* sites, int count, int failed,
                     const std::function<std::string(int)>& message);

}  // namespace SQAPI
