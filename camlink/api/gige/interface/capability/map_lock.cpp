#include "map_lock.h"

#include <algorithm>
#include <vector>

namespace SQAPI {
namespace {

// The map mutexes the calling thread holds through a MapLock (a handful at most).
std::vector<const std::mutex*>& HeldMutexes() {
  thread_local std::vector<const std::mutex*> held;
  return held;
}

}  // namespace

MapLock::MapLock(std::mutex& mutex) {
  if (HeldByThisThread(mutex)) return;
  mutex.lock();
  taken_ = &mutex;
  HeldMutexes().push_back(&mutex);
}

MapLock::~MapLock() {
  if (!taken_) return;
  auto& held = HeldMutexes();
  held.erase(std::find(held.begin(), held.end(), taken_));
  taken_->unlock();
}

bool MapLock::HeldByThisThread(const std::mutex& mutex) {
  const auto& held = HeldMutexes();
  return std::find(held.begin(), held.end(), &mutex) != held.end();
}

}  // namespace SQAPI
