// The device-state checks of the typed reads, in the flag form: every failure writes a DEBUG line
// (operation, device name, message), the first failure after a pass also an ERROR line; one
// process-wide flag per read and check, shared by all devices, set again whenever the check passes.
#pragma once

#include <atomic>

namespace SQAPI {

struct ReadCheckFlags {
  std::atomic<bool> present{true};
  std::atomic<bool> open{true};
  std::atomic<bool> connected{true};
};

}  // namespace SQAPI
