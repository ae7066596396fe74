// The device-state checks that open the interface's operations: device object present, device open,
// not reconnecting, in two styles of report. Counting (GuardSites): each check of each call site has
// a process-wide failure counter shared by all devices; every failure writes a DEBUG line (operation,
// device name, check text), the first of a run also an ERROR line (device name, check text); every
// pass resets the counter, and the first pass after a run of two or more writes one ERROR line ending
// in a blank and the count; the last-error text is left alone. Remembering (GuardFlags): each check
// of each call site has a process-wide flag, set until a failure; every failure writes a DEBUG line
// (operation, a blank, device name, check text), one while the flag is set also that line as an ERROR
// line, and keeps device name and check text as the last error; a pass sets the flag again.
#pragma once

#include <atomic>
#include <string>

#include "repeat_log.h"

namespace SQAPI {

enum GuardCheck : int {
  kCheckPresent = 1,    // device_ is not null: -4 (or the caller's code), " device is NULL"
  kCheckOpen = 2,       // the device is open: -13, " device not open"
  kCheckConnected = 4,  // is_connected_: -5, " device is reconnecting"
};

// The counters of one call site, one per check.
struct GuardSites {
  RepeatLogSite present;
  RepeatLogSite open;
  RepeatLogSite connected;
};

// The flags of one call site in the remembering style, one per check.
struct GuardFlags {
  std::atomic<bool> present{true};
  std::atomic<bool> open{true};
  std::atomic<bool> connected{true};
};

// One check at a call site: logs its failure or the pass after a run of failures; returns passed.
bool GuardCheckAt(const LogPlace& place, RepeatLogSite& site, bool passed, const char* operation,
                  const std::string& device_name, const char* check_text);

}  // namespace SQAPI
