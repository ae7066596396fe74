/*
 * Reads facts about the process from Linux: the executable path from /proc/self/exe and root
 * rights from the effective user id.
 */
#include "process.h"

#include <unistd.h>

#include <climits>

namespace SQAPI {
namespace platform {

std::string ExecutablePath() {
  char buf[PATH_MAX + 1] = {0};
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

bool IsPrivilegedUser() { return geteuid() == 0; }

}  // namespace platform
}  // namespace SQAPI
