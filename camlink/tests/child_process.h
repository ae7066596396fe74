// A program started by a test, with its standard output and error read line by line under a deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_lookup.h"

namespace testutil {

class ChildProcess {
 public:
  // argv[0] is looked up on the PATH. A program that is not there fails the test and is not started.
  explicit ChildProcess(const std::vector<std::string>& argv) {
    const ::testing::AssertionResult found = HaveProgram(ProgramOf(argv));
    if (!found) {
      ADD_FAILURE() << found.message();
      return;
    }
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
  }
  ~ChildProcess() {
    Stop(SIGKILL);
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Sends a signal without waiting (SIGSTOP and SIGCONT freeze and resume the child).
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }

  // Reads lines of both streams until match accepts one or the time is up; every line read is kept.
  bool WaitForLine(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (size_t i = next_; i < lines_.size(); ++i) {
        if (match(lines_[i])) {
          next_ = i + 1;
          return true;
        }
      }
      next_ = lines_.size();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
  }
  bool WaitForText(const std::string& text, std::chrono::milliseconds limit) {
    return WaitForLine([&text](const std::string& l) { return l.find(text) != std::string::npos; }, limit);
  }

  // Ends the program (first with sig, after a second with SIGKILL) and collects what it wrote last.
  void Stop(int sig = SIGTERM) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      ReadSome(10);
    }
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    while (ReadSome(0)) {
    }
    pid_ = -1;
  }

  const std::vector<std::string>& lines() const { return lines_; }
  std::string AllText() const {
    std::string t;
    for (const std::string& l : lines_) t += l + "\n";
    return t;
  }

 private:
  // One read from whichever stream has data; false on time-out or when both streams ended.
  bool ReadSome(int timeout_ms) {
    pollfd p[2];
    int n = 0;
    for (int i = 0; i < 2; ++i) {
      if (fds_[i] >= 0) p[n++] = pollfd{fds_[i], POLLIN, 0};
    }
    if (n == 0 || poll(p, static_cast<nfds_t>(n), timeout_ms) <= 0) return false;
    for (int i = 0; i < n; ++i) {
      if ((p[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      const int which = p[i].fd == fds_[0] ? 0 : 1;
      char buf[4096];
      const ssize_t r = read(p[i].fd, buf, sizeof buf);
      if (r <= 0) {
        close(fds_[which]);
        fds_[which] = -1;
        continue;
      }
      partial_[which].append(buf, static_cast<size_t>(r));
      for (size_t nl; (nl = partial_[which].find('\n')) != std::string::npos;) {
        lines_.push_back(partial_[which].substr(0, nl));
        partial_[which].erase(0, nl + 1);
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  std::string partial_[2];
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

}  // namespace testutil
