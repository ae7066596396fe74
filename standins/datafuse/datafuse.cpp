// Process-wide switches, the log hooks and the version text of the stand-in.
#include "datafuse.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "call_log.h"

namespace {

// Begins with a dotted number, as Camlink compares it with "1.2.11".
constexpr const char* kVersion = "1.0.0 Datafuse stand-in";

std::atomic<bool> g_gpu_requested{false};
std::atomic<bool> g_use_opencv{true};
std::atomic<int> g_threads{1};

std::mutex g_log_mutex;  // guards the log settings below
std::string g_log_folder;
int g_log_level = 0;
bool g_log_console = false;
DatafuseLogCallback g_log_callback = nullptr;
void* g_log_user = nullptr;
std::string g_version;  // the text last handed out

// Sends one line to the registered callback (level 0 info, 1 warning, 2 error).
void Log(int level, const std::string& text) {
  DatafuseLogCallback cb;
  void* user;
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    if (level < g_log_level) return;
    cb = g_log_callback;
    user = g_log_user;
  }
  if (cb != nullptr) cb(text.c_str(), level, user);
}

}  // namespace

DATAFUSE_API void SetEnableGpu(bool enable) {
  standin::LogCall("SetEnableGpu", enable);
  g_gpu_requested = enable;
  if (enable) Log(1, "Datafuse: no GPU available, processing on the CPU");
}

DATAFUSE_API bool GetGpuEnable() {
  standin::LogCall("GetGpuEnable");
  return false;
}

DATAFUSE_API int SetLoadOpenCV(bool load) {
  DATAFUSE_ENTER("SetLoadOpenCV", load);
  g_use_opencv = load;
  return 0;
}

DATAFUSE_API void SetParallelThread(int threads) {
  standin::LogCall("SetParallelThread", threads);
  g_threads = threads > 0 ? threads : 1;
}

DATAFUSE_API void SetLogPath(const char* folder, int level, bool console) {
  standin::LogCall("SetLogPath", folder, level, console);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_folder = folder != nullptr ? folder : "";
  g_log_level = level < 0 ? 0 : level;
  g_log_console = console;
}

DATAFUSE_API int SetLogCallback(DatafuseLogCallback callback, void* user) {
  DATAFUSE_ENTER("SetLogCallback", callback, static_cast<const void*>(user));
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log_callback = callback;
    g_log_user = user;
  }
  Log(0, "Datafuse: log callback installed");
  return 0;
}

// DATAFUSE_STANDIN_VERSION chooses the text (tests of the version comparison).
DATAFUSE_API const char* GetLibVersion() {
  standin::LogCall("GetLibVersion");
  const char* chosen = std::getenv("DATAFUSE_STANDIN_VERSION");
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_version = (chosen != nullptr && chosen[0] != '\0') ? chosen : kVersion;
  return g_version.c_str();
}
