/*
 * Unit tests of small shared helpers: hex text parsing, netmask checking, byte-to-text formatting,
 * elapsed-time measurement and thread naming. Each case feeds fixed inputs and checks the exact
 * answer, so the expected values record each helper's edge rules. The thread-name tests start a
 * real thread and read back the name the system reports from inside it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common.h"
#include "threads.h"

namespace {

TEST(HexTextToInt, Cases) {
  // "1aF" is 1*256 + 10*16 + 15 = 431, so lower and upper case letters both count.
  EXPECT_EQ(SQAPI::HexTextToInt("1aF", 3), 431);
  EXPECT_EQ(SQAPI::HexTextToInt("ff", 0), 0);
  EXPECT_EQ(SQAPI::HexTextToInt(nullptr, 2), -1);
  EXPECT_EQ(SQAPI::HexTextToInt("12", -1), -1);
  // A character that is not a hex digit counts as 0 instead of ending the parse: "G1" reads as 0,1
  // = 1 and "A:B" as A,0,B = 0xA0B.
  EXPECT_EQ(SQAPI::HexTextToInt("G1", 2), 1);
  EXPECT_EQ(SQAPI::HexTextToInt("A:B", 3), 0xA0B);
  EXPECT_EQ(SQAPI::HexTextToInt("ffffffffffffffff", 16), -1);  // only the low 64 bits remain
}

TEST(IsValidNetmask, Cases) {
  for (const char* ok : {"0.0.0.0", "255.255.255.255", "255.255.255.0", " 255.255.255.0", "255.255.255.0x",
                         "255.255.128.0"}) {
    EXPECT_TRUE(SQAPI::IsValidNetmask(ok)) << ok;
  }
  for (const char* bad : {"255.0.255.0", "255.255.255", "256.0.0.0", "255.255.x.0", "255..255.0",
                          "255.255.255.0.0", "", "-1.0.0.0", "255.255.255.1", "99999999999.0.0.0"}) {
    EXPECT_FALSE(SQAPI::IsValidNetmask(bad)) << bad;
  }
}

TEST(BytesToText, Cases) {
  const uint8_t ip[] = {192, 168, 1, 10};
  // The two numbers are a start and an end index with the end excluded: (1,1) gives nothing and
  // (2,3) only the byte 0. Hex pads each byte to two digits, decimal does not, and a separator of
  // 0 joins with nothing.
  EXPECT_EQ(SQAPI::BytesToText(ip, 0, 4, false, '.'), "192.168.1.10");
  const uint8_t b[] = {10, 255, 0};
  EXPECT_EQ(SQAPI::BytesToText(b, 0, 2, true, ':'), "0a:ff");
  EXPECT_EQ(SQAPI::BytesToText(b, 0, 2, true, 0), "0aff");
  EXPECT_EQ(SQAPI::BytesToText(b, 1, 1, true, ':'), "");
  EXPECT_EQ(SQAPI::BytesToText(b, 1, 1, false, 0), "");
  EXPECT_EQ(SQAPI::BytesToText(b, 2, 3, false, 0), "0");
  EXPECT_EQ(SQAPI::BytesToText(b, 2, 3, true, 0), "00");
  EXPECT_EQ(SQAPI::BytesToText(b, 1, 2, false, 0), "255");
}

TEST(ElapsedMsSince, TruncatesAndGoesNegativeForFutureStart) {
  const int64_t now = SQAPI::SteadyNowNs();
  // The start lies 1999999 ns back, just under 2 ms, so the answer is at least 1; the bound of
  // 1000 only leaves room for a slow run.
  const int64_t e = SQAPI::ElapsedMsSince(now - 1999999);
  EXPECT_GE(e, 1);
  EXPECT_LT(e, 1000);
  EXPECT_LT(SQAPI::ElapsedMsSince(SQAPI::SteadyNowNs() + 5000000000LL), 0);
}

// Runs a thread that waits until named, then reports the system name it sees.
std::string NameSeenByThread(const std::string& name) {
  std::mutex m;
  std::condition_variable cv;
  bool named = false;
  std::string seen;
  // The thread reads its name only after named is set, which happens after SetThreadName, so it
  // never sees the name it had before.
  std::thread t([&] {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return named; });
    seen = SQAPI::platform::GetNativeThreadName(pthread_self());
  });
  SQAPI::SetThreadName(t, name);
  {
    std::lock_guard<std::mutex> lock(m);
    named = true;
  }
  cv.notify_one();
  t.join();
  return seen;
}

TEST(SetThreadName, NamesTheThreadAndCutsToSystemLimit) {
  EXPECT_EQ(NameSeenByThread("api_ptp_work_"), "api_ptp_work_");
  EXPECT_EQ(NameSeenByThread(""), "worker");
  // The cut keeps 15 bytes: "api_mgr_inactive_gc" becomes "api_mgr_inactiv".
  EXPECT_EQ(NameSeenByThread("api_mgr_inactive_gc"), "api_mgr_inactiv");
  // A multi-byte character is not split at the cut.
  EXPECT_EQ(NameSeenByThread("abcdefghijklmn\xe4\xb8\xad"), "abcdefghijklmn");
}

TEST(SetThreadName, IgnoresThreadThatIsNotRunning) {
  // A default-constructed std::thread runs nothing, so there is no thread to name.
  std::thread t;
  SQAPI::SetThreadName(t, "x");  // no crash, nothing to name
  SUCCEED();
}

}  // namespace
