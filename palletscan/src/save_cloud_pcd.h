#pragma once

// The debug-cloud writer is the point-cloud library's own source, compiled into this library as
// well: each library keeps its copy among its hidden symbols.
#include "../../cloudops/src/pcd_save.h"

namespace qzpl {

using brevane::detail::saveCloudPcd;

}  // namespace qzpl
