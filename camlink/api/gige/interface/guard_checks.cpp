/*
 * Runs one guard check: a failure sends the operation-prefixed text and the plain text to the
 * site, and a pass lets the site report the end of a failure run.
 */
#include "guard_checks.h"

namespace SQAPI {

bool GuardCheckAt(const LogPlace& place, RepeatLogSite& site, bool passed, const char* operation,
                  const std::string& device_name, const char* check_text) {
  if (!passed) {
    RepeatLogFailedAs(place, site, std::string(operation) + device_name + check_text, device_name + check_text);
    return false;
  }
  RepeatLogPassed(place, site, [&] { return device_name + check_text; });
  return true;
}

}  // namespace SQAPI
