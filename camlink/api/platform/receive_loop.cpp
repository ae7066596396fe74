#include "receive_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "threads.h"

namespace SQAPI {
namespace platform {

// Lives as long as the loop's thread needs it, which can be longer than the ReceiveLoop.
struct ReceiveLoop::Shared {
  std::atomic<bool> stop{false};
  const int wake;

  explicit Shared(int wake_fd) : wake(wake_fd) {}
  ~Shared() { close(wake); }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  void RequestStop() {
    stop = true;
    const uint64_t one = 1;
    // Fails only when the counter would overflow, and then the descriptor is readable already.
    [[maybe_unused]] const ssize_t n = write(wake, &one, sizeof one);
  }
};

ReceiveLoop::~ReceiveLoop() {
  // Destroyed on its own thread, which cannot join itself: the thread ends by itself.
  if (Stop()) Detach();
}

void ReceiveLoop::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.joinable()) thread_.detach();
}

void ReceiveLoop::Start(const std::string& name, std::function<void()> body) {
  // Restarted from its own thread: the old thread ends once its cycle returns.
  if (Stop()) Detach();
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  auto shared = std::make_shared<Shared>(wake);
  std::lock_guard<std::mutex> lock(mutex_);
  shared_ = std::move(shared);
  thread_ = std::thread(std::move(body));
  thread_id_ = thread_.get_id();
  SetNativeThreadName(thread_.native_handle(), name);
}

void ReceiveLoop::Run(SocketHandle s, int timeout_ms, const CycleFunction& cycle) const {
  std::shared_ptr<Shared> shared;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shared = shared_;
  }
  if (!shared) return;
  while (!shared->stop) {
    const WaitResult w = WaitReadableOrWoken(s, shared->wake, timeout_ms);
    if (w == WaitResult::kWoken || shared->stop) break;
    if (!cycle(w)) break;
  }
}

std::error_code ReceiveLoop::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shared_) shared_->RequestStop();
    if (thread_id_ == std::this_thread::get_id()) return std::make_error_code(std::errc::resource_deadlock_would_occur);
    if (!thread_.joinable()) return {};
    thread = std::move(thread_);
  }
  const std::thread::id id = thread.get_id();
  thread.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // A later thread may get the same id; from now on a Stop from it is no Stop from the loop. The
  // joined loop's wake-up descriptor goes with it (a Start makes a new one).
  if (thread_id_ == id) {
    thread_id_ = std::thread::id();
    shared_.reset();
  }
  return {};
}

bool ReceiveLoop::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thread_.joinable();
}

}  // namespace platform
}  // namespace SQAPI
