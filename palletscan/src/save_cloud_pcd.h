#pragma once

// The debug-cloud writer is the point-cloud library's own, linked into this library as well from
// the static library the two share: each library keeps its copy among its hidden symbols.
#include "pcd_save.h"

namespace qzpl {

using brevane::detail::saveCloudPcd;

}  // namespace qzpl
