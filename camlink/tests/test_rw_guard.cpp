/*
 * Tests a reader–writer counter whose mutex-guarded fields track readers, waiting or active
 * writers and a writer flag. MakeReadGuard and MakeWriteGuard block until they may hold it and
 * return guards that release on reset, with copies sharing one hold; a waiting writer makes later
 * readers wait behind it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rw_guard.h"

namespace {

// Waits until the counter shows the expected number of waiting writers.
void WaitForWriters(SQAPI::RWCounter& c, int writers) {
  // Polls under the counter's own mutex, yielding between looks, so reading writers never races
  // the guards.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(c.mutex);
      if (c.writers == writers) return;
    }
    std::this_thread::yield();
  }
}

TEST(RWGuard, ReadersShareAndWritersExclude) {
  SQAPI::RWCounter c;
  auto r1 = SQAPI::MakeReadGuard(c);
  auto r2 = SQAPI::MakeReadGuard(c);
  EXPECT_EQ(c.readers, 2);
  r1.reset();
  r2.reset();
  auto w = SQAPI::MakeWriteGuard(c);
  EXPECT_TRUE(c.writer_active);
  w.reset();
  EXPECT_FALSE(c.writer_active);
  EXPECT_EQ(c.writers, 0);
}

TEST(RWGuard, WaitingWriterHoldsOffNewReaders) {
  SQAPI::RWCounter c;
  std::atomic<int> order{0};
  std::atomic<int> writer_at{-1}, late_reader_at{-1};
  auto first_reader = SQAPI::MakeReadGuard(c);
  // This writer blocks because first_reader still holds, which shows up as writers == 1.
  std::thread writer([&] {
    auto w = SQAPI::MakeWriteGuard(c);
    writer_at = order++;
  });
  WaitForWriters(c, 1);
  std::thread late_reader([&] {
    auto r = SQAPI::MakeReadGuard(c);
    late_reader_at = order++;
  });
  first_reader.reset();
  writer.join();
  late_reader.join();
  // The late reader arrived while only a reader held the counter, yet it ran after the writer.
  EXPECT_EQ(writer_at, 0);
  EXPECT_EQ(late_reader_at, 1);
}

TEST(RWGuard, CopiesHoldUntilTheLastIsDropped) {
  SQAPI::RWCounter c;
  auto w = SQAPI::MakeWriteGuard(c);
  auto copy = w;
  w.reset();
  EXPECT_TRUE(c.writer_active);
  copy.reset();
  EXPECT_FALSE(c.writer_active);
}

}  // namespace
