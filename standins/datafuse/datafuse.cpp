#include "datafuse.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {

constexpr const char* kVersion = "Datafuse stand-in 1.0.0";

std::atomic<bool> g_gpu_requested{false};
std::atomic<bool> g_use_opencv{true};
std::atomic<int> g_threads{1};

std::mutex g_log_mutex;  // guards the log settings below
std::string g_log_folder;
int g_log_level = 0;
bool g_log_console = false;
DatafuseLogCallback g_log_callback = nullptr;
void* g_log_user = nullptr;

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
  g_gpu_requested = enable;
  if (enable) Log(1, "Datafuse: no GPU available, processing on the CPU");
}

DATAFUSE_API bool GetGpuEnable() { return false; }

DATAFUSE_API int SetLoadOpenCV(bool load) {
  g_use_opencv = load;
  return 0;
}

DATAFUSE_API void SetParallelThread(int threads) { g_threads = threads > 0 ? threads : 1; }

DATAFUSE_API void SetLogPath(const char* folder, int level, bool console) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_folder = folder != nullptr ? folder : "";
  g_log_level = level < 0 ? 0 : level;
  g_log_console = console;
}

DATAFUSE_API int SetLogCallback(DatafuseLogCallback callback, void* user) {
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log_callback = callback;
    g_log_user = user;
  }
  Log(0, "Datafuse: log callback installed");
  return 0;
}

DATAFUSE_API const char* GetLibVersion() { return kVersion; }
