// Sends the SDK log of a test to a file of its own and finds the lines written since a mark.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "log_test_util.h"
#include "qz_camera_api.h"

namespace testutil {

class LogCapture {
 public:
  LogCapture() {
    SqSetInfoOutput(0, false, dir_.path().c_str(), 0);
    Mark();
  }

  void Mark() { mark_ = ReadFile(File()).size(); }
  std::string Since() const { return ReadFile(File()).substr(mark_); }

  // Lines since the mark of a level ('D', 'I', 'W', 'E') whose message holds text.
  int Count(char level, const std::string& text) const {
    int n = 0;
    for (const std::string& l : Lines(Since())) {
      if (l.size() > 1 && l[0] == '[' && l[1] == level && l.find(text) != std::string::npos) ++n;
    }
    return n;
  }
  bool Has(char level, const std::string& text) const { return Count(level, text) > 0; }
  // Waits until at least n such lines are written (or the limit passes).
  bool WaitCount(char level, const std::string& text, int n, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Count(level, text) < n) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Lines since the mark that begin a log record (continuation lines of a multi-line message excluded).
  int Records() const {
    int n = 0;
    for (const std::string& l : Lines(Since())) n += (l.size() > 1 && l[0] == '[') ? 1 : 0;
    return n;
  }

 private:
  std::string File() const { return dir_.path() + "/qz_camera.log"; }

  TempDir dir_;
  size_t mark_ = 0;
};

}  // namespace testutil
