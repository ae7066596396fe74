// Threads of the test process by name, as the system keeps them (names cut to 15 bytes).
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace testutil {

// Threads of this process whose name begins with prefix.
inline int ThreadsNamed(const std::string& prefix) {
  int n = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

// Waits up to `within` for `count` threads whose name begins with prefix, and answers the count then:
// a thread is named by the one that starts it, just after the start, so a thread that already works
// may not carry its name yet.
inline int WaitThreadsNamed(const std::string& prefix, int count,
                            std::chrono::milliseconds within = std::chrono::milliseconds(2000)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  int n = ThreadsNamed(prefix);
  while (n != count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = ThreadsNamed(prefix);
  }
  return n;
}

}  // namespace testutil
