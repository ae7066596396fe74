// The exported functions against the emulated camera on a veth pair in a private network: the reason a
// failed open leaves, the IMU switch while streaming and stopped, and what open/stream/close cycles
// leave behind (memory, descriptors, threads).
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "log_test_util.h"
#include "private_network_fixture.h"
#include "qz_camera_api.h"
#include "qz_camera_features.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QZ_TEST_ASAN 1
#endif
#ifdef QZ_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

using namespace std::chrono_literals;

constexpr const char* kHostIp = "192.0.2.1";
constexpr const char* kCameraIp = "192.0.2.2";

// IMU samples handed to the callback.
class ImuSamples {
 public:
  static void Take(QzImuData*, void* user) {
    auto* self = static_cast<ImuSamples*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    ++self->count_;
    self->cv_.notify_all();
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // Waits until more than seen samples came; false when none came within limit.
  bool More(size_t seen, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return count_ > seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  size_t count_ = 0;
};

size_t Entries(const char* folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder)) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.' ? 1 : 0;
    closedir(d);
  }
  return n;
}

// Resident bytes of the process.
long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// Bytes the process has allocated and not freed: under AddressSanitizer freed memory sits in its
// quarantine for a while, so the resident size says little there.
long LiveHeapBytes() {
#ifdef QZ_TEST_ASAN
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  return ResidentBytes();
#endif
}

class GigeApiNetns : public testutil::PrivateNetworkTest<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeNetwork(kHostIp, kCameraIp));
    SqSetInfoOutput(0, false, dir_.path().c_str(), 0);
  }
  void Camera(const std::vector<std::string>& options) {
    std::vector<std::string> argv{"--lifetime", "300", "--ip", kCameraIp};
    argv.insert(argv.end(), options.begin(), options.end());
    ASSERT_NE(StartEmulator(argv), nullptr);
  }
  std::string LastError() {
    char text[512] = {};
    EXPECT_EQ(SqGetLastError(text, sizeof text, 0), QZ_SUCCESS);
    return text;
  }

  testutil::TempDir dir_;
};

TEST_F(GigeApiNetns, OpenOfACameraThatNeverAnswersLeavesItsReason) {
  ASSERT_NO_FATAL_FAILURE(Camera({"--silent"}));
  SqHandle handle = 0;
  QzDeviceInfo info{};
  EXPECT_EQ(SqOpenDevice_(kCameraIp, 0, &handle, &info), QZ_E_NETWORK_ERROR);
  const std::string text = LastError();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("success"), std::string::npos) << text;
  EXPECT_NE(text.find("open_dev failed"), std::string::npos) << text;
}

// The IMU switch has no register: streaming, "off" stops the IMU; stopped, "on" is kept for the next
// start.
TEST_F(GigeApiNetns, ImuSwitchFollowsTheStream) {
  // A camera whose function list names the IMU.
  ASSERT_NO_FATAL_FAILURE(Camera({"--scenario", R"({"features": {"3003": 0, "3011": 0, "1510": 30}, "memory":
      {"FUNC_CAPABILITY_ADDR": {"json": {"capability_list": [{"enable_3d_depth": 1}, {"imu": 1}]}}}})"}));
  SqHandle handle = 0;
  QzDeviceInfo info{};
  const QZ_STATE opened = SqOpenDevice_(kCameraIp, 0, &handle, &info);
  ASSERT_TRUE(opened == QZ_SUCCESS || opened == QZ_W_LOAD_DATAFUSELIB_ERROR) << opened << LastError();
  ImuSamples samples;
  ASSERT_EQ(SqRegisterImuDataCallback(handle, &ImuSamples::Take, &samples), QZ_SUCCESS);
  ASSERT_EQ(SqSetBoolValue(handle, QZ_BOOL_ENABLE_IMU, true), QZ_SUCCESS);
  EXPECT_FALSE(samples.More(0, 100ms)) << "stopped, the switch alone starts nothing";
  ASSERT_EQ(SqStartStream(handle), QZ_SUCCESS);
  ASSERT_TRUE(samples.More(0, 3s)) << "the start did not start the IMU";

  ASSERT_EQ(SqSetBoolValue(handle, QZ_BOOL_ENABLE_IMU, false), QZ_SUCCESS);
  const size_t after_off = samples.count();
  EXPECT_FALSE(samples.More(after_off, 200ms)) << "IMU samples after the switch went off";
  bool on = true;
  EXPECT_EQ(SqGetBoolValue(handle, QZ_BOOL_ENABLE_IMU, &on), QZ_SUCCESS);
  EXPECT_FALSE(on);

  ASSERT_EQ(SqStopStream(handle), QZ_SUCCESS);
  ASSERT_EQ(SqSetBoolValue(handle, QZ_BOOL_ENABLE_IMU, true), QZ_SUCCESS);
  const size_t stopped = samples.count();
  ASSERT_EQ(SqStartStream(handle), QZ_SUCCESS);
  EXPECT_TRUE(samples.More(stopped, 3s)) << "the next start did not start the IMU";
  EXPECT_EQ(SqCloseDevice(handle), QZ_SUCCESS);
}

// Closed cameras keep no image memory: after QZ_CLOSE_CYCLES open/stream/close cycles (default 50) of one
// 640 x 480 camera the process holds what it held after the first close, within 30 MB; descriptors
// and threads too.
TEST_F(GigeApiNetns, OpenStreamCloseCyclesLeaveNothingBehind) {
  ASSERT_NO_FATAL_FAILURE(Camera({"--scenario", R"({"features": {"3002": 1, "3003": 1, "3011": 0, "1510": 30}})"}));
  const char* text = std::getenv("QZ_CLOSE_CYCLES");
  const int cycles = text != nullptr && std::atoi(text) > 1 ? std::atoi(text) : 50;
  constexpr long kSlack = 30l << 20;
  long heap_first = 0, resident_first = 0;
  size_t fds_first = 0, threads_first = 0;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SqHandle handle = 0;
    QzDeviceInfo info{};
    const QZ_STATE opened = SqOpenDevice_(kCameraIp, 0, &handle, &info);
    ASSERT_TRUE(opened == QZ_SUCCESS || opened == QZ_W_LOAD_DATAFUSELIB_ERROR) << cycle << " " << opened;
    ASSERT_EQ(SqStartStream(handle), QZ_SUCCESS) << cycle;
    int frames = 0;
    for (int fetch = 0; fetch < 20 && frames < 3; ++fetch) {
      const QZ_STATE r = SqSetCmd(handle, QZ_CMD_GET_NEW_FRAME);
      frames += r == QZ_SUCCESS || r == QZ_E_LOAD_DATAFUSELIB_ERROR ? 1 : 0;
    }
    ASSERT_EQ(frames, 3) << cycle;
    void* xyz = nullptr;
    EXPECT_EQ(SqGetPtrValue(handle, QZ_PTR_XYZ_DATA, &xyz), QZ_SUCCESS);
    ASSERT_EQ(SqStopStream(handle), QZ_SUCCESS);
    ASSERT_EQ(SqCloseDevice(handle), QZ_SUCCESS);
    if (cycle == 0) {
      heap_first = LiveHeapBytes();
      resident_first = ResidentBytes();
      fds_first = Entries("/proc/self/fd");
      threads_first = Entries("/proc/self/task");
    }
  }
  const long heap_last = LiveHeapBytes();
  std::printf("%d cycles: %s %ld MB after the first close, %ld MB after the last; resident %ld MB, %ld MB\n", cycles,
#ifdef QZ_TEST_ASAN
              "live heap",
#else
              "resident",
#endif
              heap_first >> 20, heap_last >> 20, resident_first >> 20, ResidentBytes() >> 20);
  EXPECT_LE(heap_last - heap_first, kSlack);
  // Threads of the last close may still be ending: waited for, 5 s at most.
  for (int look = 0; look < 500 && (Entries("/proc/self/task") > threads_first || Entries("/proc/self/fd") > fds_first);
       ++look) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(Entries("/proc/self/fd"), fds_first);
  EXPECT_EQ(Entries("/proc/self/task"), threads_first);
}

}  // namespace
