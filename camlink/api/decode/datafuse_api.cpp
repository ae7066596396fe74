#include "datafuse_api.h"

#include "dynamic_library.h"

namespace SQAPI {
namespace datafuse {

// Bound during static initialisation, in this order; released before the holder frees the library.
const std::function<void(bool)> SetEnableGpu = GetDatafuseLibrary()->GetFunction<void(bool)>("SetEnableGpu");
const std::function<bool()> GetGpuEnable = GetDatafuseLibrary()->GetFunction<bool()>("GetGpuEnable");
const std::function<int(bool)> SetLoadOpenCV = GetDatafuseLibrary()->GetFunction<int(bool)>("SetLoadOpenCV");
const std::function<void(int)> SetParallelThread =
    GetDatafuseLibrary()->GetFunction<void(int)>("SetParallelThread");
const std::function<void(const char*, int, bool)> SetLogPath =
    GetDatafuseLibrary()->GetFunction<void(const char*, int, bool)>("SetLogPath");
const std::function<int(LogCallback, void*)> SetLogCallback =
    GetDatafuseLibrary()->GetFunction<int(LogCallback, void*)>("SetLogCallback");
const std::function<const char*()> GetLibVersion = GetDatafuseLibrary()->GetFunction<const char*()>("GetLibVersion");

bool Loaded() { return GetDatafuseLibrary()->module() != nullptr; }

}  // namespace datafuse

namespace mpp {
namespace {
// Binding the MPP holder at load; no entry point is looked up while it has no module.
const bool kMppBound = GetMppLibrary() != nullptr;
}  // namespace
bool Loaded() { return kMppBound && GetMppLibrary()->module() != nullptr; }
}  // namespace mpp

}  // namespace SQAPI
