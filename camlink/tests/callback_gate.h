// Holds a receive callback inside itself until the test lets it go, so that a test can act while it runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testutil {

class CallbackGate {
 public:
  // In the callback: marks it inside, waits for Release, returns after it.
  void Pass() {
    std::unique_lock<std::mutex> lock(m_);
    inside_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
  }
  bool WaitInside(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, limit, [&] { return inside_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool inside_ = false;
  bool released_ = false;
};

// Checks done() until it holds, for at most limit; for a state another thread reaches with no event to wait on.
template <class Done>
bool SpinUntil(Done done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace testutil
