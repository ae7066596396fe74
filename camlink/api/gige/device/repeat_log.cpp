#include "repeat_log.h"

#include "qz_log.h"

namespace SQAPI {

void RepeatLogFailed(RepeatLogSite& site, const std::string& message) {
  QZLOG(DEBUG) << message;
  if (site.failures.fetch_add(1) == 0) QZLOG(ERROR) << message;
}

void RepeatLogPassed(RepeatLogSite& site, const std::function<std::string()>& message) {
  if (site.failures.load() == 0) return;
  const int failures = site.failures.exchange(0);
  if (failures > 1) QZLOG(ERROR) << message() << " " << failures;
}

bool RepeatLogCheck(RepeatLogSite& site, bool passed, const std::function<std::string()>& message) {
  if (passed) {
    RepeatLogPassed(site, message);
  } else {
    RepeatLogFailed(site, message());
  }
  return passed;
}

bool RepeatLogChecks(RepeatLogSite* sites, int count, int failed, const std::function<std::string(int)>& message) {
  for (int check = 0; check < count; ++check) {
    if (check == failed) {
      RepeatLogFailed(sites[check], message(check));
      return false;
    }
    RepeatLogPassed(sites[check], [&] { return message(check); });
  }
  return true;
}

}  // namespace SQAPI
