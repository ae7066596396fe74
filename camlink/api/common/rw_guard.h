// Writer-preferring reader/writer guard over an RWCounter. A hold lasts until the last copy of
// the shared pointer is dropped. Not re-entrant.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace SQAPI {

struct RWCounter {
  int readers = 0;
  int writers = 0;  // waiting writers plus the one holding
  bool writer_active = false;
  std::mutex mutex;  // guards the three counters
  std::condition_variable readers_cv;
  std::condition_variable writers_cv;
};

class QZ_RWGuard {
 public:
  QZ_RWGuard(RWCounter* counter, bool read) : counter_(counter), read_(read) {}
  ~QZ_RWGuard();
  QZ_RWGuard(const QZ_RWGuard&) = delete;
  QZ_RWGuard& operator=(const QZ_RWGuard&) = delete;

 private:
  RWCounter* counter_;
  bool read_;
};

std::shared_ptr<QZ_RWGuard> MakeReadGuard(RWCounter& counter);
std::shared_ptr<QZ_RWGuard> MakeWriteGuard(RWCounter& counter);

}  // namespace SQAPI
