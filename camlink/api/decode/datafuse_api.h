// Entry points of the outside processing library, bound by name while Camlink loads.
// Each is empty when the library or the name is missing; callers test before calling.
#pragma once

#include <functional>

namespace SQAPI {
namespace datafuse {

using LogCallback = void (*)(const char* text, int level, void* user);

extern const std::function<void(bool)> SetEnableGpu;
extern const std::function<bool()> GetGpuEnable;
extern const std::function<int(bool)> SetLoadOpenCV;
extern const std::function<void(int)> SetParallelThread;
extern const std::function<void(const char*, int, bool)> SetLogPath;
extern const std::function<int(LogCallback, void*)> SetLogCallback;
extern const std::function<const char*()> GetLibVersion;

// True when the library itself is loaded.
bool Loaded();

}  // namespace datafuse

namespace mpp {
bool Loaded();
}  // namespace mpp

}  // namespace SQAPI
