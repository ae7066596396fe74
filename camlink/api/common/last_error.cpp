/*
 * Keeps one process-wide error text behind a mutex; reads and writes copy it whole, and the
 * C-string form copies it into a per-thread buffer.
 */
#include "last_error.h"

#include <mutex>

namespace SQAPI {
namespace {
std::mutex g_mutex;  // guards g_text
std::string g_text = "success, no error.";
}  // namespace

void SetGlobalLastError(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_text = text;
}

std::string GetGlobalLastError() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_text;
}

const char* GlobalLastErrorCStr() {
  thread_local std::string copy;
  copy = GetGlobalLastError();
  return copy.c_str();
}

}  // namespace SQAPI
