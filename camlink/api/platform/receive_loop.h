// A receive thread over one socket that can be stopped at once: it waits on the socket and on a wake-up
// descriptor of its own, so that Stop never has to close the socket under it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "net_socket.h"

namespace SQAPI {
namespace platform {

// Usage: Start(name, body) runs body on a new thread; body calls Run, which waits on the socket cycle by
// cycle and hands each wait's outcome to a cycle function, until Stop. The owner closes the socket only
// after Stop has joined the thread, so the thread never waits on a closed (or reused) descriptor.
//
// Stop may come from any thread. From the loop's own thread (a callback that closes its socket or destroys
// its owner) it cannot join: the loop ends as soon as the running cycle function returns, and a later Stop
// from another thread, or the destructor, takes care of the thread.
class ReceiveLoop {
 public:
  // Called on the loop's thread after every wait that Stop did not end, with what the wait saw: readable
  // (a datagram or a pending error), exception, time-out or a failed wait. False ends the loop.
  using CycleFunction = std::function<bool(WaitResult)>;

  ReceiveLoop() = default;
  // Stops the loop. On the loop's own thread the thread is detached; it leaves once its cycle returns and
  // touches nothing of this object after that.
  ~ReceiveLoop();
  ReceiveLoop(const ReceiveLoop&) = delete;
  ReceiveLoop& operator=(const ReceiveLoop&) = delete;

  // Stops a loop still running, then starts the thread running body, named name (cut to the system's
  // 15 bytes). Throws std::system_error when the wake-up descriptor or the thread cannot be created.
  void Start(const std::string& name, std::function<void()> body);

  // On the loop's thread, from body: waits for s to become readable, at most timeout_ms per wait (below 0:
  // no time-out), and calls cycle after each wait. Returns when Stop was called or cycle returned false.
  // Touches no member once cycle has run, so the loop may be destroyed from inside cycle.
  void Run(SocketHandle s, int timeout_ms, const CycleFunction& cycle) const;

  // Ends the loop: a wait in progress returns at once, a running cycle function finishes first. Joins
  // the thread and returns no error; called on the loop's own thread it cannot join and returns
  // resource_deadlock_would_occur (the thread is still joined by a later Stop from elsewhere).
  std::error_code Stop();

  // A thread was started and not yet joined.
  bool started() const;

 private:
  struct Shared;

  void Detach();

  // Guards thread_ (handed out to exactly one joiner), thread_id_ and shared_ (all replaced by Start).
  mutable std::mutex mutex_;
  std::thread thread_;
  // The id of the thread started last, until it has been joined: a Stop from it while another thread joins
  // it is still recognised.
  std::thread::id thread_id_;
  // Stop flag and wake-up descriptor of the current thread; Run holds a reference of its own.
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform
}  // namespace SQAPI
