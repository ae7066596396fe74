// The exported functions called from eight threads at once on one emulated camera, then on two, with a
// close of one camera meanwhile; and the frame callback re-registered while frames flow. Built for the
// ThreadSanitizer tree too, where a data race fails the run. Each phase runs QZ_CONCURRENCY_SECONDS
// seconds (default 4; the full check is 30: QZ_CONCURRENCY_SECONDS=30 ctest -R camlink_test_gige_concurrency).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gige_interface_probe.h"
#include "log_test_util.h"
#include "private_network_fixture.h"
#include "qz_camera_api.h"
#include "qz_camera_features.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kHostIp = "192.0.2.1";
const std::vector<std::string> kCameraIps = {"192.0.2.2", "192.0.2.3"};

std::chrono::seconds PhaseTime() {
  const char* text = std::getenv("QZ_CONCURRENCY_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return std::chrono::seconds(seconds > 0 ? seconds : 4);
}

// The answers one kind of call may give while streams start and stop and callbacks come and go
// around it; the closed camera's handle answers -15 (not found) to every call that takes a handle.
struct CallKind {
  const char* name;
  std::set<int> open_answers;
  std::set<int> closed_answers = {QZ_E_DEVICE_NOT_FOUND};
  // Further answers of a call that the close overlaps (a stream start whose stream the close stops).
  std::set<int> overlap_answers = {};
};

// Threads that call until told to stop and report when each has ended.
class Callers {
 public:
  void Add(const std::string& name, std::function<void()> body) {
    names_.push_back(name);
    threads_.emplace_back([this, body, index = names_.size() - 1] {
      while (!stop_) body();
      std::lock_guard<std::mutex> lock(mutex_);
      ended_.insert(index);
      cv_.notify_all();
    });
  }
  // Stops them; false (and the names of those still running) when any has not ended within limit.
  bool Stop(std::chrono::seconds limit, std::string& running) {
    stop_ = true;
    std::unique_lock<std::mutex> lock(mutex_);
    const bool all = cv_.wait_for(lock, limit, [&] { return ended_.size() == threads_.size(); });
    for (size_t i = 0; i < names_.size(); ++i) {
      if (ended_.count(i) == 0) running += names_[i] + " ";
    }
    lock.unlock();
    if (!all) return false;
    for (std::thread& t : threads_) t.join();
    return true;
  }
  ~Callers() {
    // A thread that never ended cannot be joined: the process ends here rather than hang.
    for (std::thread& t : threads_) {
      if (t.joinable()) {
        std::fprintf(stderr, "callers still running: the test program ends\n");
        std::_Exit(1);
      }
    }
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::string> names_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::set<size_t> ended_;
};

// Unexpected answers by call kind and handle state, gathered from every thread.
class Answers {
 public:
  void Check(const CallKind& kind, bool closed, int answer) {
    const bool expected = (closed ? kind.closed_answers : kind.open_answers).count(answer) != 0;
    if (expected) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++unexpected_[std::string(kind.name) + (closed ? " (closed)" : "") + " answered " + std::to_string(answer)];
  }
  std::string Unexpected() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const auto& [what, n] : unexpected_) text += what + " x" + std::to_string(n) + "\n";
    return text;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> unexpected_;
};

// A frame callback pair: each function expects its own user pointer.
struct CallbackCheck {
  std::mutex mutex;
  std::condition_variable cv;
  int calls = 0;
  int mismatched = 0;
  void Note(bool matched) {
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    mismatched += matched ? 0 : 1;
    cv.notify_all();
  }
  // Waits (bounded) for a call after the first n.
  int WaitBeyond(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, 2s, [&] { return calls > n; });
    return calls;
  }
};
CallbackCheck g_check;
int g_user_a = 0;
int g_user_b = 0;
void FrameA(FrameInfo* frame, void* user) { g_check.Note(frame != nullptr && user == &g_user_a); }
void FrameB(FrameInfo* frame, void* user) { g_check.Note(frame != nullptr && user == &g_user_b); }
void FrameQuiet(FrameInfo*, void*) {}
void StatusQuiet(CameraStatus*, void*) {}

class GigeConcurrency : public testutil::PrivateNetworkTest<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeNetwork(kHostIp, kCameraIps[0]));
    ASSERT_NO_FATAL_FAILURE(AddCameraAddress(kCameraIps[1]));
    SqSetInfoOutput(1, false, dir_.path().c_str(), 0);
  }
  void TearDown() override {
    for (SqHandle h : handles_) SqCloseDevice(h);
    PrivateNetworkTest::TearDown();
  }
  // Starts the emulated cameras, lists them and opens each by its address.
  std::vector<SqHandle> Open(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (!Start(kCameraIps[i])) return {};
    }
    QzDeviceInfo* list = nullptr;
    int listed = 0;
    EXPECT_EQ(SqGetDeviceList(&list, &listed), QZ_SUCCESS);
    EXPECT_EQ(listed, static_cast<int>(count));
    std::vector<SqHandle> opened;
    for (size_t i = 0; i < count; ++i) {
      SqHandle handle = 0;
      QzDeviceInfo info{};
      const QZ_STATE r = SqOpenDevice(1, kCameraIps[i].c_str(), &handle, &info);
      EXPECT_EQ(r, QZ_SUCCESS) << kCameraIps[i];
      if (r != QZ_SUCCESS) return {};
      handles_.push_back(handle);
      opened.push_back(handle);
    }
    return opened;
  }
  bool Start(const std::string& ip) {
    return StartEmulator({"--ip", ip, "--broadcast", "--lifetime", std::to_string(4 * PhaseTime().count() + 120),
                          "--ignore-stdin", "--scenario", R"({"features": {"1510": 30, "3011": 0}})"}) != nullptr;
  }
  // Eight threads calling on the handles for one phase; the first handle is closed halfway through.
  void RunPhase(const std::vector<SqHandle>& handles) {
    Answers answers;
    std::atomic<bool> closing{false};  // set before the close begins
    std::atomic<bool> closed{false};   // set once it has returned
    const SqHandle closed_handle = handles.front();
    const auto on = [&](size_t thread) { return handles[thread % handles.size()]; };
    // A call begun after the close answers as closed, one ended before it began as open; one that
    // overlaps the close may give either answer.
    const auto call = [&](const CallKind& kind, SqHandle h, const std::function<int()>& fn) {
      const bool after = h == closed_handle && closed;
      const int answer = fn();
      const bool overlapped = h == closed_handle && closing && !after;
      if (overlapped && (kind.closed_answers.count(answer) != 0 || kind.overlap_answers.count(answer) != 0)) return;
      answers.Check(kind, after, answer);
    };
    static const CallKind kIntRead{"SqGetIntValue", {QZ_SUCCESS}};
    static const CallKind kIntWrite{"SqSetIntValue", {QZ_SUCCESS}};
    static const CallKind kBool{"SqGet/SetBoolValue", {QZ_SUCCESS}};
    static const CallKind kFloat{"SqGetFloatValue", {QZ_SUCCESS}};
    // A start while another start or a stop runs, or a stop meanwhile: stream answers of the Parts.
    static const CallKind kStream{
        "SqStart/StopStream", {QZ_SUCCESS, QZ_E_NOT_RECEIVE_STREAM}, {QZ_E_DEVICE_NOT_FOUND}, {QZ_ERROR}};
    static const CallKind kCallback{"SqRegister/Unregister callbacks", {QZ_SUCCESS}};
    // No frame yet, a stream stopped meanwhile, or parts of one frame only.
    static const CallKind kFetch{"SqSetCmd(5001)",
                                 {QZ_SUCCESS, QZ_E_TIME_OUT, QZ_E_FUNCTION_CALL_LOGIC_ERROR, QZ_E_NOT_RECEIVE_STREAM,
                                  QZ_E_FRAME_ID_NOT_MATCH}};
    // -4 until a fetch has succeeded.
    static const CallKind kFrame{"SqGetPtrValue(6009)", {QZ_SUCCESS, QZ_E_INPUT_ILLEGAL}};
    static const CallKind kList{"SqGetDeviceList", {QZ_SUCCESS}};
    // The text of a handle that is not (or no longer) open is read all the same.
    static const CallKind kError{"SqGetLastError", {QZ_SUCCESS}, {QZ_SUCCESS}};
    static const CallKind kErrorCode{"SqGetLastErrorCode", {QZ_SUCCESS}};

    Callers callers;
    callers.Add("int", [&] {
      for (size_t i = 0; i < handles.size(); ++i) {
        QzIntValueInfo value{};
        call(kIntRead, handles[i], [&] { return SqGetIntValue(handles[i], QZ_INT_FIRST_EXPOSURE, &value); });
        call(kIntWrite, handles[i], [&] { return SqSetIntValue(handles[i], QZ_INT_FIRST_EXPOSURE, 1000 + i); });
      }
    });
    callers.Add("bool and float", [&, h = on(1)] {
      bool flag = false;
      call(kBool, h, [&] { return SqGetBoolValue(h, QZ_BOOL_ENABLE_SYNC_FRAME, &flag); });
      call(kBool, h, [&] { return SqSetBoolValue(h, QZ_BOOL_ENABLE_SYNC_FRAME, !flag); });
      QzFloatValueInfo level{};
      call(kFloat, h, [&] { return SqGetFloatValue(h, QZ_FLOAT_FILTER_LEVEL, &level); });
    });
    callers.Add("stream", [&, h = on(2)] {
      call(kStream, h, [&] { return SqStartStream(h); });
      call(kStream, h, [&] { return SqStopStream(h); });
    });
    callers.Add("frame callback", [&, h = on(3)] {
      call(kCallback, h, [&] { return SqRegisterFrameCallback(h, FrameQuiet, nullptr); });
      call(kCallback, h, [&] { return SqUnregisterFrameCallback(h); });
    });
    callers.Add("status callback", [&, h = on(4)] {
      call(kCallback, h, [&] { return SqRegisterCameraStatusCallback(h, StatusQuiet, nullptr); });
      call(kCallback, h, [&] { return SqUnregisterCameraStatusCallback(h); });
    });
    callers.Add("frame pointer", [&] {
      for (SqHandle h : handles) {
        void* frame = nullptr;
        call(kFetch, h, [&] { return SqSetCmd(h, QZ_CMD_GET_NEW_FRAME); });
        call(kFrame, h, [&] { return SqGetPtrValue(h, QZ_PTR_FRAME_DATA, &frame); });
      }
    });
    callers.Add("device list", [&] {
      QzDeviceInfo* list = nullptr;
      int count = 0;
      answers.Check(kList, false, SqGetDeviceList(&list, &count));
    });
    callers.Add("last error", [&, h = on(7)] {
      char text[256];
      int code = 0;
      answers.Check(kError, false, SqGetLastError(text, sizeof text, 0));
      call(kError, h, [&] { return SqGetLastError(text, sizeof text, h); });
      call(kErrorCode, h, [&] { return SqGetLastErrorCode(h, &code); });
      (void)SqGetErrorStateString(code);
    });

    std::this_thread::sleep_for(PhaseTime() / 2);  // the phase's length, not a wait for an event
    closing = true;
    EXPECT_EQ(SqCloseDevice(closed_handle), QZ_SUCCESS);
    closed = true;
    handles_.erase(std::remove(handles_.begin(), handles_.end(), closed_handle), handles_.end());
    std::this_thread::sleep_for(PhaseTime() / 2);
    std::string running;
    EXPECT_TRUE(callers.Stop(30s, running)) << "still running: " << running;
    EXPECT_EQ(answers.Unexpected(), "");
    // The camera left open still answers.
    for (SqHandle h : handles) {
      if (h == closed_handle) continue;
      QzIntValueInfo value{};
      EXPECT_EQ(SqGetIntValue(h, QZ_INT_FIRST_EXPOSURE, &value), QZ_SUCCESS);
    }
    QzIntValueInfo value{};
    EXPECT_EQ(SqGetIntValue(closed_handle, QZ_INT_FIRST_EXPOSURE, &value), QZ_E_DEVICE_NOT_FOUND);
  }

  testutil::TempDir dir_;
  std::vector<SqHandle> handles_;
};

TEST_F(GigeConcurrency, EightThreadsOnOneCameraClosedMeanwhile) {
  const std::vector<SqHandle> handles = Open(1);
  ASSERT_EQ(handles.size(), 1u);
  RunPhase(handles);
}

TEST_F(GigeConcurrency, EightThreadsOnTwoCamerasOneClosedMeanwhile) {
  const std::vector<SqHandle> handles = Open(2);
  ASSERT_EQ(handles.size(), 2u);
  RunPhase(handles);
}

// One thread registers FrameA, unregisters, registers FrameB, ... while the stream runs: every call
// sees its own user pointer, never a null one or the other function's.
TEST_F(GigeConcurrency, FrameCallbackReRegisteredWhileFramesFlow) {
  const std::vector<SqHandle> handles = Open(1);
  ASSERT_EQ(handles.size(), 1u);
  const SqHandle h = handles[0];
  ASSERT_EQ(SqRegisterFrameCallback(h, FrameA, &g_user_a), QZ_SUCCESS);
  ASSERT_EQ(SqStartStream(h), QZ_SUCCESS);
  Callers callers;
  std::atomic<int> registrations{0};
  // Each round waits for a frame's callback, then changes the pair twice while the next frames come.
  int seen = 0;
  callers.Add("re-registration", [&] {
    seen = g_check.WaitBeyond(seen);
    for (int i = 0; i < 2; ++i) {
      const bool a = registrations++ % 2 == 0;
      EXPECT_EQ(SqUnregisterFrameCallback(h), QZ_SUCCESS);
      EXPECT_EQ(SqRegisterFrameCallback(h, a ? FrameB : FrameA, a ? &g_user_b : &g_user_a), QZ_SUCCESS);
    }
  });
  std::this_thread::sleep_for(PhaseTime());  // the phase's length
  std::string running;
  EXPECT_TRUE(callers.Stop(30s, running)) << "still running: " << running;
  EXPECT_EQ(SqStopStream(h), QZ_SUCCESS);
  EXPECT_EQ(SqUnregisterFrameCallback(h), QZ_SUCCESS);
  std::lock_guard<std::mutex> lock(g_check.mutex);
  std::printf("%d registrations, %d frame callbacks\n", registrations.load(), g_check.calls);
  EXPECT_GT(g_check.calls, 0);
  EXPECT_EQ(g_check.mismatched, 0);
}

}  // namespace
