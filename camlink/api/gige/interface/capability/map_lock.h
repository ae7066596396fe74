// A capability-map mutex taken unless the calling thread holds it already through a MapLock further
// up its stack. The feature writer runs under whatever map lock its caller holds (the int-map lock
// for an int feature, the feature-mode lock for a bool feature or a command) and its follow-ups
// touch both maps; with MapLock they take only what the thread does not hold yet. A caller that
// holds a map lock across SetCapability takes it through MapLock, and one that holds the int-map
// lock holds the feature-mode lock first, so the two are never taken against their order.
#pragma once

#include <mutex>

namespace SQAPI {

class MapLock {
 public:
  explicit MapLock(std::mutex& mutex);
  ~MapLock();
  MapLock(const MapLock&) = delete;
  MapLock& operator=(const MapLock&) = delete;

  // The calling thread holds mutex through a MapLock.
  static bool HeldByThisThread(const std::mutex& mutex);

 private:
  std::mutex* taken_ = nullptr;  // null when an outer MapLock of this thread holds it
};

}  // namespace SQAPI
