// Streaming of a second-family camera against the camera emulator: the frame thread in free run, the
// frame callback, closing while streaming, and the algorithm images over UDP (also of two cameras).
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "varrik_fixture.h"

namespace {

using testutil::VarrikEmulator;
using VarrikStreamTest = testutil::VarrikPartsTest;

// Frames the callback saw: count, the thread's name and the depth record's state.
struct FrameLog {
  std::mutex mutex;
  std::condition_variable changed;
  int frames = 0;
  std::string thread;
  // Runs on the interface's frame thread: under the mutex it counts the frame, records that
  // thread's name and wakes WaitFrames.
  static void Callback(FrameInfo* frame, void* user) {
    auto* self = static_cast<FrameLog*>(user);
    char name[16] = {0};
    // Thread names take at most 16 bytes with the terminator, which is the size of name.
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->frames;
    self->thread = name;
    // A frame without a depth buffer changes the recorded name, so the check on the thread name
    // also fails for such a frame.
    if (frame->depth_data.data == nullptr) self->thread += " without depth";
    self->changed.notify_all();
  }
  bool WaitFrames(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    // Waits at most ten seconds for at least n frames and returns false on timeout.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return frames >= n; });
  }
};

TEST_F(VarrikStreamTest, FreeRunDeliversOneFrameATriggerAtTheCamerasRate) {
  // Free run, 10 frames a second, depth only.
  camera_ = std::make_unique<VarrikEmulator>(
      R"({"varrik": {"frame_rate": 10, "values": {"1021": 64, "1022": 48, "1069": 0, "3003": false}}})");
  ASSERT_TRUE(camera_->ready());
  testutil::StatusRecorder statuses;
  ASSERT_EQ(Open(iface_), QZ_SUCCESS);
  iface_.RegisterStatusCallback(&testutil::StatusRecorder::Callback, &statuses);
  FrameLog frames;
  ASSERT_TRUE(iface_.RegistCallback(&FrameLog::Callback, &frames));
  ASSERT_EQ(iface_.Start(), QZ_SUCCESS);
  // A second Start while streaming returns success as well.
  EXPECT_EQ(iface_.Start(), QZ_SUCCESS);  // the running thread goes on
  // 25 frames at 10 a second take about 2.5 s, enough for the rate read below.
  ASSERT_TRUE(frames.WaitFrames(25));
  {
    std::lock_guard<std::mutex> lock(frames.mutex);
    // api_vr_frame_12 has 15 characters, so it fits the name buffer whole.
    EXPECT_EQ(frames.thread, "api_vr_frame_12");
  }
  QzFloatValueInfo rate{};
  ASSERT_EQ(iface_.GetFloatValue(2004, &rate, false), QZ_SUCCESS);
  EXPECT_NEAR(rate.cur_value, 10.0f, 1.0f);
  // One frame a trigger: the callbacks never outnumber the camera's frames.
  EXPECT_LE(static_cast<size_t>(frames.frames), camera_->Count("frame_taken"));
  // While streaming, setting 3016 and setting the region are both refused as call-order errors.
  EXPECT_EQ(iface_.SetBoolValue(3016, true), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_EQ(iface_.SetRoIOffset(0, 0, 32, 24, 0), QZ_E_FUNCTION_CALL_LOGIC_ERROR);

  const auto start = std::chrono::steady_clock::now();
  iface_.Close();
  // Close has to end the frame thread within one second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  const std::vector<int> codes = statuses.codes();
  ASSERT_GE(codes.size(), 4u);
  // Only the ends of the status list are fixed, 2, 2 first and 1, 0 last; what streaming reports
  // in between is not checked.
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 2), (std::vector<int>{2, 2}));
  EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()), (std::vector<int>{1, 0}));
}

TEST_F(VarrikStreamTest, CloseWhileStreamingReturnsPromptly) {
  camera_ = std::make_unique<VarrikEmulator>(
      R"({"varrik": {"frame_rate": 20, "values": {"1021": 16, "1022": 8, "1069": 0}}})");
  ASSERT_TRUE(camera_->ready());
  // Five open, stream and close rounds; each waits for the camera to see its channel close before
  // the next one opens.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    SQAPI::InterfaceVarrik iface;
    ASSERT_EQ(Open(iface), QZ_SUCCESS);
    FrameLog frames;
    iface.RegistCallback(&FrameLog::Callback, &frames);
    ASSERT_EQ(iface.Start(), QZ_SUCCESS);
    ASSERT_TRUE(frames.WaitFrames(1));
    const auto start = std::chrono::steady_clock::now();
    iface.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(camera_->Wait("channel_closed", static_cast<size_t>(i + 1)));
  }
}

// The emulator's algorithm image of one trigger on the camera at address byte last.
std::vector<uint8_t> AlgoImage(size_t bytes, int last, int trigger) {
  std::vector<uint8_t> image(bytes);
  // Each byte is its index plus last*31+trigger, modulo 256; for the camera at address byte 2 and
  // trigger 1 the offset is 63, so image[0] is 63 and image[193] wraps to 0.
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>((i + static_cast<size_t>(last * 31 + trigger)) & 0xFF);
  return image;
}

TEST_F(VarrikStreamTest, AlgorithmImagesAreHandedOutWholeOnly) {
  struct Case {
    const char* form;
    QZ_STATE result;
  };
  // The whole, reordered, short and bad forms still yield the full image; a lost or over-long
  // piece gives QZ_E_IMAGE_PARTITION_ERROR and a null pointer.
  const Case cases[] = {
      {"whole", QZ_SUCCESS},    {"reordered", QZ_SUCCESS},           {"short", QZ_SUCCESS},
      {"bad", QZ_SUCCESS},      {"lost", QZ_E_IMAGE_PARTITION_ERROR}, {"over_long", QZ_E_IMAGE_PARTITION_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ASSERT_NO_FATAL_FAILURE(Start(std::string("\"algo_image\": {\"bytes\": 3000, \"form\": \"") + c.form + "\"}"));
    ASSERT_EQ(iface_.Start(), QZ_SUCCESS);
    // 5008 triggers one frame, and 6008 then fetches that trigger's algorithm image.
    ASSERT_EQ(iface_.SetCmd(5008), QZ_SUCCESS);
    void* p = nullptr;
    EXPECT_EQ(iface_.GetPtrValue(6008, &p), c.result);
    if (c.result == QZ_SUCCESS) {
      ASSERT_NE(p, nullptr);
      // The fixture's camera has address byte 2, and this is its first trigger.
      EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + 3000), AlgoImage(3000, 2, 1));
    } else {
      EXPECT_EQ(p, nullptr);
    }
    // A second fetch in the same trigger succeeds with a null pointer: each image is handed out
    // once.
    EXPECT_EQ(iface_.GetPtrValue(6008, &p), QZ_SUCCESS);  // once a trigger
    EXPECT_EQ(p, nullptr);
  }
}

TEST_F(VarrikStreamTest, TwoCamerasEachGetTheirOwnAlgorithmImages) {
  VarrikEmulator second(R"({"varrik": {"values": {"1021": 16, "1022": 8}, "algo_image": {"bytes": 2000}}})",
                        "127.0.0.3");
  ASSERT_TRUE(second.ready());
  ASSERT_NO_FATAL_FAILURE(Start(R"("algo_image": {"bytes": 5000})"));
  SQAPI::InterfaceVarrik other;
  ASSERT_EQ(Open(other, "127.0.0.3"), QZ_SUCCESS);
  ASSERT_EQ(iface_.Start(), QZ_SUCCESS);
  ASSERT_EQ(other.Start(), QZ_SUCCESS);
  for (int trigger = 1; trigger <= 2; ++trigger) {
    SCOPED_TRACE(trigger);
    // Each interface must get its own camera's size and pattern, address byte 3 for other and 2
    // for the fixture's, although the triggers and fetches interleave.
    ASSERT_EQ(other.SetCmd(5008), QZ_SUCCESS);
    ASSERT_EQ(iface_.SetCmd(5008), QZ_SUCCESS);
    void* mine = nullptr;
    void* theirs = nullptr;
    ASSERT_EQ(other.GetPtrValue(6008, &theirs), QZ_SUCCESS);
    ASSERT_EQ(iface_.GetPtrValue(6008, &mine), QZ_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(mine), static_cast<uint8_t*>(mine) + 5000),
              AlgoImage(5000, 2, trigger));
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(theirs), static_cast<uint8_t*>(theirs) + 2000),
              AlgoImage(2000, 3, trigger));
  }
  other.Close();
}

}  // namespace
