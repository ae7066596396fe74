// The device-state checks of the typed reads: the remembering style of the interface's gate.
#pragma once

#include "guard_checks.h"

namespace SQAPI {

using ReadCheckFlags = GuardFlags;

}  // namespace SQAPI
