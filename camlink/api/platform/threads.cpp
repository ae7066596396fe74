#include "threads.h"

#include <pthread.h>

namespace SQAPI {
namespace platform {

void SetNativeThreadName(std::thread::native_handle_type thread, const std::string& name) {
  std::string cut = name.substr(0, kMaxNativeThreadName);
  // Do not split a UTF-8 sequence at the cut.
  while (!cut.empty() && cut.size() < name.size() && (static_cast<unsigned char>(name[cut.size()]) & 0xC0) == 0x80) {
    cut.pop_back();
  }
  pthread_setname_np(thread, cut.c_str());
}

std::string GetNativeThreadName(std::thread::native_handle_type thread) {
  char buf[64] = {0};
  if (pthread_getname_np(thread, buf, sizeof buf) != 0) return {};
  return buf;
}

}  // namespace platform
}  // namespace SQAPI
