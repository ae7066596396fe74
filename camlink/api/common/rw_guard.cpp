/*
 * Each Make call blocks until its hold may start, and the guard's destructor ends the hold and
 * wakes the next waiters.
 */
#include "rw_guard.h"

namespace SQAPI {

std::shared_ptr<QZ_RWGuard> MakeReadGuard(RWCounter& counter) {
  std::unique_lock<std::mutex> lock(counter.mutex);
  // A reader waits while any writer is waiting or holding, which is what lets writers go first.
  counter.readers_cv.wait(lock, [&] { return counter.writers == 0; });
  ++counter.readers;
  // Constructed after the hold is taken, so a failure above leaves no half-made guard.
  return std::make_shared<QZ_RWGuard>(&counter, true);
}

std::shared_ptr<QZ_RWGuard> MakeWriteGuard(RWCounter& counter) {
  std::unique_lock<std::mutex> lock(counter.mutex);
  // The writer is counted before the wait, so readers that arrive meanwhile are held back.
  ++counter.writers;
  counter.writers_cv.wait(lock, [&] { return counter.readers == 0 && !counter.writer_active; });
  counter.writer_active = true;
  return std::make_shared<QZ_RWGuard>(&counter, false);
}

QZ_RWGuard::~QZ_RWGuard() {
  std::lock_guard<std::mutex> lock(counter_->mutex);
  if (read_) {
    if (counter_->readers > 0) {
      --counter_->readers;
      if (counter_->readers == 0 && counter_->writers > 0) counter_->writers_cv.notify_one();
    }
  } else {
    if (counter_->writers >= 1) --counter_->writers;
    // The last writer out wakes every reader; otherwise one waiting writer is woken.
    if (counter_->writers == 0) {
      counter_->readers_cv.notify_all();
    } else {
      counter_->writers_cv.notify_one();
    }
    counter_->writer_active = false;
  }
}

}  // namespace SQAPI
