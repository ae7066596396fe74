// Outside programs the tests start (tshark, ptp4l, the emulator's python3, aravis' fake camera): found on
// the PATH before they are started, so that a missing one fails the test with a line naming it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testutil {

// The full path of an executable program: name itself when it holds a '/', otherwise the first match on
// the PATH. Empty when there is none.
inline std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t begin = 0; begin <= dirs.size();) {
    size_t end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > begin ? dirs.substr(begin, end - begin) : ".";
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return {};
}

// The program a command line finally runs, past the wrappers the tests put in front of it
// ("ip netns exec NAME ...", "timeout DURATION ...").
inline std::string ProgramOf(const std::vector<std::string>& argv) {
  size_t at = 0;
  for (;;) {
    if (argv.size() > at + 3 && argv[at] == "ip" && argv[at + 1] == "netns" && argv[at + 2] == "exec") {
      if (FindProgram("ip").empty()) return "ip";
      at += 4;
    } else if (argv.size() > at + 2 && argv[at] == "timeout") {
      if (FindProgram("timeout").empty()) return "timeout";
      at += 2;
    } else {
      return at < argv.size() ? argv[at] : std::string();
    }
  }
}

// Success when the program is on the PATH; otherwise a failure that names it.
inline ::testing::AssertionResult HaveProgram(const std::string& name) {
  if (!FindProgram(name).empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the program " << name
                                       << " is not on the PATH (scripts/packages.txt lists the package that "
                                          "installs it; scripts/install-deps.sh installs them)";
}

}  // namespace testutil
