// Entry points of the outside processing library, bound by name while Camlink loads.
// Each is empty when the library or the name is missing; callers test before calling.
#pragma once

#include <functional>

#include "datafuse_types.h"
#include "mpp_api.h"

namespace SQAPI {
namespace datafuse {

using LogCallback = DatafuseLogCallback;

// One process-wide function object per entry point, e.g. datafuse::JpegToImage.
#define QZ_DATAFUSE_DECLARE(name, result, arguments) extern const std::function<result arguments> name;
QZ_DATAFUSE_LOAD_TIME_ENTRY_POINTS(QZ_DATAFUSE_DECLARE)
#undef QZ_DATAFUSE_DECLARE

// W5GetPointCloud, looked up anew at each call (empty when the library or the name is missing).
std::function<datafuse_signature::W5GetPointCloud> BindW5GetPointCloud();

// True when the library itself is loaded.
bool Loaded();

}  // namespace datafuse
}  // namespace SQAPI
