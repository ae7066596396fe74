// SQAPI::InterfaceGige's streaming side on a scripted device object: Start and Stop with the status
// they set, the status callback and its thread (a callback may close the device or unregister
// itself), the sync-frame thread delivering fetched frames to the frame callback on its own thread,
// the per-stream error states, and the IMU and MSOP callback registrations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "fake_device_gige.h"
#include "gige_interface_probe.h"
#include "interface_gige_test_access.h"
#include "log_capture.h"

namespace {

using testutil::FakeDeviceFactory;
using testutil::FakeDeviceGige;
using Access = SQAPI::InterfaceGigeTestAccess;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = std::chrono::seconds(2);

std::string ThisThreadName() {
  std::ifstream comm("/proc/thread-self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Calls of one callback kind, recorded with the thread they came on; a test waits for a count.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<CameraStatus> statuses;
  std::vector<std::string> threads;
  int frames = 0;
  std::function<void()> inside;  // run inside the callback (after recording)

  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, done);
  }
  static void OnStatus(CameraStatus* status, void* user) {
    auto* self = static_cast<Recorder*>(user);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->statuses.push_back(*status);
    }
    if (self->inside) self->inside();
    self->changed.notify_all();
  }
  static void OnFrame(FrameInfo*, void* user) {
    auto* self = static_cast<Recorder*>(user);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      ++self->frames;
      self->threads.push_back(ThisThreadName());
    }
    if (self->inside) self->inside();
    self->changed.notify_all();
  }
};

// The frame delivery of the interface: calls the frame callback with the frame record, as 6009 does.
class StreamingProbe : public testutil::InterfaceGigeProbe {
 public:
  using InterfaceGigeProbe::InterfaceGigeProbe;
  QZ_STATE GetPtrValue(int id, void** value) override {
    if (id != QZ_PTR_FRAME_DATA) return InterfaceGigeProbe::GetPtrValue(id, value);
    const FrameCallback pair = GetFrameCallback();
    if (pair.callback) pair.callback(&frame_info_, pair.user);
    return QZ_SUCCESS;
  }
};

// A scripted fetch: answers the queued codes in turn, then "no stream received".
struct ScriptedFetch {
  std::mutex mutex;
  std::vector<QZ_STATE> answers;
  int calls = 0;
  QZ_STATE operator()(int) {
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    if (answers.empty()) return QZ_E_NOT_RECEIVE_STREAM;
    const QZ_STATE r = answers.front();
    answers.erase(answers.begin());
    return r;
  }
};

class GigeStreaming : public ::testing::Test {
 protected:
  void Open(unsigned trigger_mode = 0) {
    factory.script = [=](FakeDeviceGige& f) {
      f.memory[SQAPI::reg::FILTER_MEM_ADDR] = "{}";
      f.params[QZ_INT_TRIGGER_MODE] = trigger_mode;
    };
    const QZ_STATE opened = iface.OpenAt("192.0.2.10");
    ASSERT_TRUE(opened == QZ_SUCCESS || opened == QZ_W_LOAD_DATAFUSELIB_ERROR) << iface.GetLastError();
    fake = factory.last;
    ASSERT_NE(fake, nullptr);
    name = iface.device_name();
    log.Mark();
  }
  int Count(const std::string& member) {
    int n = 0;
    for (const auto& c : fake->Calls()) n += c.member == member ? 1 : 0;
    return n;
  }

  testutil::LogCapture log;
  FakeDeviceFactory factory;
  StreamingProbe iface{factory.Make()};
  FakeDeviceGige* fake = nullptr;
  std::string name;
  Recorder recorder;
};

TEST_F(GigeStreaming, StartWithoutADeviceOrOnOldFirmwareIsRefusedAndRemembered) {
  EXPECT_EQ(iface.Start(), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(iface.GetLastError(), " device is NULL");
  EXPECT_FALSE(iface.RegistCallback(&Recorder::OnFrame, &recorder));
  EXPECT_EQ(iface.StartMsop(), QZ_E_INPUT_ILLEGAL);

  ASSERT_NO_FATAL_FAILURE(Open());
  fake->version_flags.dev_ver_lower = true;
  EXPECT_EQ(iface.Start(), QZ_E_DEVICE_NEED_UPDATE);
  EXPECT_EQ(iface.GetLastError(), name + " dev firmware version is lower, please upgrade first");
  EXPECT_EQ(Count("start_stream"), 0);
  EXPECT_EQ(iface.Status(), 1);
}

// The status after Start: 2 with a frame callback or in a trigger mode (nothing split); in free run
// without a callback the first frame must split, else -22 and the status stays; a failed start_stream
// leaves the status alone.
TEST_F(GigeStreaming, StartSetsStreamingByCallbackTriggerModeOrTheFirstSplit) {
  struct Case {
    const char* what;
    unsigned trigger_mode;
    bool callback;
    bool camera_refuses;
    QZ_STATE answer;
    int status;
  };
  const Case cases[] = {
      {"frame callback", 0, true, false, QZ_SUCCESS, 2},
      {"trigger mode", 1, false, false, QZ_SUCCESS, 2},
      {"free run, no frame to split", 0, false, false, QZ_E_PARSE_STREAM_FAILED, 1},
      {"camera refuses", 0, true, true, QZ_E_DEVICE_NOT_CONNECTED, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Open(c.trigger_mode));
    if (c.callback) {
      ASSERT_TRUE(iface.RegistCallback(&Recorder::OnFrame, &recorder));
    }
    if (c.camera_refuses) fake->opened = false;
    EXPECT_EQ(iface.Start(), c.answer);
    EXPECT_EQ(iface.Status(), c.status);
    EXPECT_EQ(log.Count('E', name + " start stream success, but partitionData failed"),
              c.answer == QZ_E_PARSE_STREAM_FAILED ? 1 : 0);
    EXPECT_FALSE(Access::FrameFetched(iface));
    fake->opened = true;
    iface.Stop();
    EXPECT_EQ(iface.Status(), 1);
    EXPECT_FALSE(fake->started);
  }
}

// Registered while streaming, the status callback is silent until the next change, which it gets
// with its time; a null registration is refused and keeps the callback and its thread.
TEST_F(GigeStreaming, StatusCallbackReportsOnlyChangesWithTheirTime) {
  ASSERT_NO_FATAL_FAILURE(Open(1));
  ASSERT_EQ(iface.Start(), QZ_SUCCESS);
  iface.RegisterStatusCallback(&Recorder::OnStatus, &recorder);
  iface.RegisterStatusCallback(nullptr, nullptr);
  EXPECT_EQ(log.Count('E', name + " callback_func is NULL"), 1);
  EXPECT_EQ(iface.Status(), 2);

  const int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  iface.Stop();
  ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.statuses.empty(); }));
  {
    std::lock_guard<std::mutex> lock(recorder.mutex);
    EXPECT_EQ(recorder.statuses[0].camera_status, 1) << "the status 2 set by the registration is not reported";
    EXPECT_GE(recorder.statuses[0].change_time_ms, before);
    EXPECT_LT(recorder.statuses[0].change_time_ms, before + 1000);
  }
  iface.reconnect_func(false);
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.statuses.size() == 2; }));
  EXPECT_EQ(recorder.statuses[1].camera_status, 3);
  EXPECT_EQ(iface.GetLastError(), " reconnecting ");
}

// A status callback that closes the device or unregisters itself returns, and is not called again.
TEST_F(GigeStreaming, StatusCallbackMayCloseTheDeviceOrUnregisterItself) {
  Recorder recorders[2];
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "close" : "unregister");
    ASSERT_NO_FATAL_FAILURE(Open(1));
    Recorder& rec = recorders[close ? 0 : 1];
    bool returned = false;
    Clock::duration took{};
    rec.inside = [&] {
      const auto t0 = Clock::now();
      close ? iface.Close() : iface.UnRegisterStatusCallback();
      took = Clock::now() - t0;
      std::lock_guard<std::mutex> lock(rec.mutex);
      returned = true;
    };
    iface.RegisterStatusCallback(&Recorder::OnStatus, &rec);
    iface.reconnect_func(false);  // status 3
    ASSERT_TRUE(rec.WaitFor([&] { return returned; })) << "the callback's call did not return";
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(iface.IsOpened(), !close);
    iface.reconnect_func(true);
    iface.Start();
    iface.Stop();
    std::lock_guard<std::mutex> lock(rec.mutex);
    EXPECT_EQ(rec.statuses.size(), 1u);
  }
}

// The sync-frame thread hands each fetch answered 0, -25 (unprocessed, no library) or -29
// (interference flag) to the frame callback on "api_gige_sync_" + IP; other answers deliver nothing.
TEST_F(GigeStreaming, SyncThreadDeliversFetchedFramesOnItsOwnThread) {
  ScriptedFetch fetch;
  fetch.answers = {QZ_SUCCESS, QZ_E_TIME_OUT, QZ_E_FRAME_MULTI_MACHINE, QZ_E_FRAME_ID_NOT_MATCH,
                   QZ_E_LOAD_DATAFUSELIB_ERROR, QZ_SUCCESS};
  Access::SetFetch(iface, [&](int ms) { return fetch(ms); });
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(testutil::WaitThreadsNamed("api_gige_sync_1", 1), 1);
  ASSERT_TRUE(iface.RegistCallback(&Recorder::OnFrame, &recorder));
  ASSERT_EQ(iface.Start(), QZ_SUCCESS);
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames == 4; }));
  {
    std::lock_guard<std::mutex> lock(recorder.mutex);
    for (const std::string& t : recorder.threads) EXPECT_EQ(t, "api_gige_sync_1");
  }
  const auto t0 = Clock::now();
  iface.Close();
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(recorder.frames, 4);
  EXPECT_TRUE(log.Has('I', name + " sync_frame_work exit..."));
  EXPECT_EQ(testutil::ThreadsNamed("api_gige_sync_1"), 0);
}

// A frame callback that closes the device returns; the thread ends by itself afterwards.
TEST_F(GigeStreaming, FrameCallbackMayCloseTheDevice) {
  ScriptedFetch fetch;
  fetch.answers = {QZ_SUCCESS, QZ_SUCCESS, QZ_SUCCESS};
  Access::SetFetch(iface, [&](int ms) { return fetch(ms); });
  ASSERT_NO_FATAL_FAILURE(Open());
  bool returned = false;
  recorder.inside = [&] {
    iface.Close();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    returned = true;
  };
  ASSERT_TRUE(iface.RegistCallback(&Recorder::OnFrame, &recorder));
  ASSERT_EQ(iface.Start(), QZ_SUCCESS);
  ASSERT_TRUE(recorder.WaitFor([&] { return returned; }));
  EXPECT_TRUE(log.WaitCount('I', name + " sync_frame_work exit...", 1, kLimit));
  EXPECT_EQ(recorder.frames, 1);
}

// An error of a stream is kept while the device streams; its first one after a success is logged.
TEST_F(GigeStreaming, StreamErrorsAreKeptWhileStreamingAndLoggedOncePerRun) {
  ASSERT_NO_FATAL_FAILURE(Open(1));
  struct Kind {
    int type;
    const char* text;
  };
  for (const Kind& k : {Kind{1, " depth stream has error: "}, Kind{2, " amp stream has error: "},
                        Kind{4, " rgb stream has error: "}}) {
    SCOPED_TRACE(k.type);
    const std::string line = "set_stream_process_error " + name + k.text + " QZ_E_IMAGE_PARTITION_ERROR";
    iface.set_stream_process_error(k.type, QZ_E_IMAGE_PARTITION_ERROR);
    EXPECT_EQ(Access::StreamError(iface, k.type), 0) << "not streaming: ignored";
    ASSERT_EQ(iface.Start(), QZ_SUCCESS);
    log.Mark();
    iface.set_stream_process_error(k.type, QZ_E_IMAGE_PARTITION_ERROR);
    iface.set_stream_process_error(k.type, QZ_E_IMAGE_PARTITION_ERROR);
    EXPECT_EQ(Access::StreamError(iface, k.type), QZ_E_IMAGE_PARTITION_ERROR);
    EXPECT_EQ(log.Count('W', line), 1);
    iface.set_stream_process_error(k.type, QZ_SUCCESS);
    EXPECT_EQ(Access::StreamError(iface, k.type), 0);
    iface.set_stream_process_error(k.type, QZ_E_IMAGE_PARTITION_ERROR);
    EXPECT_EQ(log.Count('W', line), 2);
    iface.set_stream_process_error(k.type, QZ_SUCCESS);
    iface.Stop();
  }
  log.Mark();
  iface.set_stream_process_error(3, QZ_E_TIME_OUT);
  EXPECT_FALSE(log.Has('W', "set_stream_process_error"));
}

// IMU and MSOP callbacks: unregistering clears callback and user pointer, so the receivers call
// nothing after it; a null registration registers none; a new one replaces the pair.
TEST_F(GigeStreaming, ImuAndMsopUnregistrationsClearTheCallbacks) {
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Calls {
    int imu = 0;
    int msop = 0;
  } calls;
  int other_user = 0;
  const SqImuDataCallback imu = [](QzImuData*, void* user) {
    if (user) ++static_cast<Calls*>(user)->imu;
  };
  const SqMsopDataCallback msop = [](MsopData*, void* user) {
    if (user) ++static_cast<Calls*>(user)->msop;
  };
  const auto feed = [&] {
    std::vector<char> imu_datagram(56, 0), msop_datagram(976, 0);
    int imu_length = 56, msop_length = 976;
    fake->deal_imu_data("192.0.2.10:20001", imu_datagram.data(), imu_length, nullptr, nullptr);
    fake->deal_msop_data("192.0.2.10:21001", msop_datagram.data(), msop_length, nullptr, nullptr);
  };

  ASSERT_TRUE(iface.RegisterImuDataCallback(imu, &calls));
  ASSERT_TRUE(iface.RegisterMsopDataCallback(msop, &calls));
  feed();
  EXPECT_EQ(calls.imu, 1);
  EXPECT_EQ(calls.msop, 1);

  iface.UnRegisterImuDataCallback();
  iface.UnRegisterMsopDataCallback();
  feed();
  EXPECT_EQ(calls.imu, 1);
  EXPECT_EQ(calls.msop, 1);

  ASSERT_TRUE(iface.RegisterImuDataCallback(imu, &calls));
  ASSERT_TRUE(iface.RegisterImuDataCallback(nullptr, &other_user));
  ASSERT_TRUE(iface.RegisterMsopDataCallback(nullptr, &other_user));
  feed();
  EXPECT_EQ(calls.imu, 1) << "a null registration registers none";
  EXPECT_EQ(calls.msop, 1);
  EXPECT_EQ(log.Count('W', name + " register imu Data callback"), 3);
  EXPECT_EQ(log.Count('W', name + " register msop Data callback"), 2);
}

// An unregistration from another thread returns only after the IMU call in flight has returned.
TEST_F(GigeStreaming, ImuUnregistrationWaitsForTheCallInFlight) {
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, release = false, left = false;
  } gate;
  const SqImuDataCallback imu = [](QzImuData*, void* user) {
    auto* g = static_cast<Gate*>(user);
    std::unique_lock<std::mutex> lock(g->mutex);
    g->entered = true;
    g->changed.notify_all();
    g->changed.wait(lock, [g] { return g->release; });
    g->left = true;
  };
  ASSERT_TRUE(iface.RegisterImuDataCallback(imu, &gate));
  std::thread receiver([&] {
    std::vector<char> datagram(56, 0);
    int length = 56;
    fake->deal_imu_data("192.0.2.10:20001", datagram.data(), length, nullptr, nullptr);
  });
  std::unique_lock<std::mutex> lock(gate.mutex);
  ASSERT_TRUE(gate.changed.wait_for(lock, kLimit, [&] { return gate.entered; }));
  lock.unlock();
  bool left_at_return = false;
  std::atomic<bool> returned{false};
  std::thread unregister([&] {
    iface.UnRegisterImuDataCallback();
    std::lock_guard<std::mutex> g(gate.mutex);
    left_at_return = gate.left;
    returned = true;
    gate.changed.notify_all();
  });
  lock.lock();
  EXPECT_FALSE(gate.changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return returned.load(); }));
  gate.release = true;
  gate.changed.notify_all();
  lock.unlock();
  receiver.join();
  unregister.join();
  EXPECT_TRUE(left_at_return);
}

}  // namespace
