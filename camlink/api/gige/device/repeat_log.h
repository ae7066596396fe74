// Failure lines limited by a count per log site: every failure writes a DEBUG line, the first
// failure of a run also an ERROR line, and the first pass after a run of two or more failures one
// ERROR line ending in a blank and the count. A site is a process-wide static shared by all devices.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace SQAPI {

struct RepeatLogSite {
  // Failures since the last pass; an exact count under concurrent failures is not needed.
  std::atomic<int> failures{0};
};

void RepeatLogFailed(RepeatLogSite& site, const std::string& message);
// message is built only when the line is written.
void RepeatLogPassed(RepeatLogSite& site, const std::function<std::string()>& message);
// One check at site: logs a failure, or a pass after a run of failures; returns passed.
bool RepeatLogCheck(RepeatLogSite& site, bool passed, const std::function<std::string()>& message);
// A chain of checks with one site each, evaluated up to the first that failed (count: all passed):
// the checks before it pass, that one fails. True when all passed.
bool RepeatLogChecks(RepeatLogSite* sites, int count, int failed, const std::function<std::string(int)>& message);

}  // namespace SQAPI
