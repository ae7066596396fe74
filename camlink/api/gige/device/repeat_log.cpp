/*
 * Writes failure logs limited per site. Each failure logs at DEBUG, only the first of a run also
 * logs at ERROR, and the first pass after a run of two or more writes a closing ERROR line with
 * the count. The counter of each site is atomic, so one site can be used from several threads.
 */
#include "repeat_log.h"

#include "qz_log.h"

namespace SQAPI {
namespace {

// One line of the SDK log, reported at place.
void WriteAt(const LogPlace& place, qzel::Level level, const std::string& message) {
  // The writer is given the caller's place, so the line reports that file, line and function
  // rather than this helper.
  qzel::base::Writer(level, place.file, static_cast<qzel::base::type::LineNumber>(place.line), place.func)
          .construct(1, QZ_LOGGER_ID)
      << message;
}

}  // namespace

void RepeatLogFailed(const LogPlace& place, RepeatLogSite& site, const std::string& message) {
  RepeatLogFailedAs(place, site, message, message);
}

void RepeatLogFailedAs(const LogPlace& place, RepeatLogSite& site, const std::string& debug_line,
                       const std::string& error_line) {
  WriteAt(place, qzel::Level::Debug, debug_line);
  // fetch_add returns the old count, so only the failure that moves it from 0 to 1 writes the
  // ERROR line.
  if (site.failures.fetch_add(1) == 0) WriteAt(place, qzel::Level::Error, error_line);
}

void RepeatLogPassed(const LogPlace& place, RepeatLogSite& site, const std::function<std::string()>& message) {
  // The plain load keeps an ordinary pass, with no run behind it, from writing to the shared
  // counter.
  if (site.failures.load() == 0) return;
  const int failures = site.failures.exchange(0);
  // A run of one failure closes silently, since its single ERROR line is already written. Three
  // failures then a pass write the message followed by " 3".
  if (failures > 1) WriteAt(place, qzel::Level::Error, message() + " " + std::to_string(failures));
}

bool RepeatLogCheck(const LogPlace& place, RepeatLogSite& site, bool passed,
                    const std::function<std::string()>& message) {
  if (passed) {
    RepeatLogPassed(place, site, message);
  } else {
    RepeatLogFailed(place, site, message());
  }
  return passed;
}

// Example: count 3 and failed 1 pass site 0, fail site 1 and leave site 2 untouched. Any failed
// value outside 0..count−1 passes all three.
bool RepeatLogChecks(const LogPlace& place, RepeatLogSite* sites, int count, int failed,
                     const std::function<std::string(int)>& message) {
  for (int check = 0; check < count; ++check) {
    if (check == failed) {
      RepeatLogFailed(place, sites[check], message(check));
      return false;
    }
    RepeatLogPassed(place, sites[check], [&] { return message(check); });
  }
  return true;
}

}  // namespace SQAPI
