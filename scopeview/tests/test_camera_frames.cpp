// The camera wrapper's frame intake and hand-out with hand-made frames: the state filter and its
// counters, the 16-bit 2-D reduction, the result blocks (and the arrays behind the obstacle blocks'
// pointers), the image and point hand-out, the ray tables, the stamp check, folder names and the
// answers of a closed camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera_wrapper.h"
#include "main_window.h"
#include "shell_support.h"
#include "text_tables.h"

namespace {

constexpr SqHandle kHandle = 0x001a2b3c4d5eULL;

QzDeviceInfo Device() { return ListedCamera(kHandle, "CAM-1"); }

// A camera in passive framing whose attributes have been read, as after an open.
class CameraFrames : public testing::Test {
 protected:
  CameraFrames() : camera(Device(), nullptr) {
    camera.frame_mode = 1;
    camera.attributes_ready = true;
  }

  FrameInfo Frame(int state, SqHandle handle = kHandle) {
    FrameInfo frame{};
    frame.frame_state = state;
    frame.handle = handle;
    return frame;
  }
  void Deliver(FrameInfo frame) { Camera::OnFrame(&frame, &camera); }

  Camera camera;
};

TEST_F(CameraFrames, StatesAreFilteredAndCounted) {
  for (int state : {0, -28, -29, -3}) Deliver(Frame(state));
  EXPECT_EQ(camera.frame_count, 4u);
  EXPECT_EQ(camera.error_frame_count, 2u);  // -29 without preserve, -3 always
  // Frame synchronisation read as on: a mismatch of frame ids is now an error frame.
  CameraProbe::SetBool(camera, 3020, 1);
  EXPECT_EQ(camera.GetBoolValue(3020, false), 1);
  EXPECT_TRUE(camera.sync_frame);
  Deliver(Frame(-28));
  EXPECT_EQ(camera.error_frame_count, 3u);
  camera.preserve_frames = true;
  Deliver(Frame(-29));
  EXPECT_EQ(camera.error_frame_count, 3u);
  EXPECT_EQ(camera.frame_count, 6u);
  // Another device's frame, or any frame in active framing, counts nothing.
  Deliver(Frame(0, kHandle + 1));
  camera.frame_mode = 0;
  Deliver(Frame(-3));
  EXPECT_EQ(camera.frame_count, 6u);
  EXPECT_EQ(camera.error_frame_count, 3u);
  Camera::OnFrame(nullptr, &camera);
  EXPECT_EQ(camera.frame_count, 6u);
}

TEST_F(CameraFrames, ImagesAreDeepCopiesAnd16BitColourIsReduced) {
  std::vector<uint16_t> rgb = {0, 4, 1023, 65535};
  std::vector<uint16_t> depth = {10, 20, 30, 40};
  FrameInfo frame = Frame(0);
  frame.rgb_data = {2, 4, 1, 1, rgb.data(), 777, 0};
  frame.depth_data = {2, 2, 2, 1, depth.data(), 555, 0};
  frame.amp_data = {2, 2, 2, 1, depth.data(), 555, 0};
  Deliver(frame);
  depth[0] = 99;  // the SDK's buffer changes after the callback

  const auto [time, colour] = camera.GetImage(2);
  EXPECT_GT(time, 0u);
  ASSERT_EQ(colour.type(), CV_8UC1);
  EXPECT_EQ(std::vector<uint8_t>(colour.begin<uint8_t>(), colour.end<uint8_t>()), (std::vector<uint8_t>{0, 1, 255, 255}));
  const cv::Mat d = camera.GetImage(0).second;
  ASSERT_EQ(d.type(), CV_16UC1);
  EXPECT_EQ(d.at<uint16_t>(0, 0), 10);
  EXPECT_EQ(camera.GetImage(1).second.total(), 4u);
  EXPECT_TRUE(camera.ImagesInSync() == false);  // depth 555 and amplitude 555, colour 777 too far off
  // Types other than 0 to 3: the time and nothing else.
  const auto [other_time, other] = camera.GetImage(4);
  EXPECT_EQ(other_time, time);
  EXPECT_TRUE(other.empty());
  // No XYZ image (the closed SDK handed none): every point reads 0.
  EXPECT_EQ(camera.get_point_val(-1, 5), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(camera.get_point_val(0, 0), (std::array<float, 3>{0, 0, 0}));
  // While attributes are re-read nothing is handed out.
  camera.attributes_ready = false;
  EXPECT_TRUE(camera.GetImage(0).second.empty());
  EXPECT_EQ(camera.get_data(4).second, nullptr);
}

TEST_F(CameraFrames, ResultBlockOfTheAlgorithmModeIsCopied) {
  std::vector<uint8_t> record(AppResultBlock::kLocationSize + 64);
  for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i * 7 + 1);
  CameraProbe::SetMode(camera, 2);
  FrameInfo frame = Frame(0);
  frame.app_data.data = record.data();
  Deliver(frame);
  const AppResultBlockPtr pallet = camera.get_data(4).second;
  ASSERT_NE(pallet, nullptr);
  ASSERT_EQ(pallet->size(), AppResultBlock::kPalletSize);
  EXPECT_EQ(std::memcmp(pallet->data(), record.data(), pallet->size()), 0);
  for (int type : {5, 6, 7}) {
    const AppResultBlockPtr block = camera.get_data(type).second;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block->data(), block->data() + block->size(), 0), long(block->size())) << type;
  }
  EXPECT_EQ(camera.get_data(3).second, nullptr);
  // The block a reader holds stays as it was when the next frame brings another result.
  record[0] = 0xEE;
  Deliver(frame);
  EXPECT_EQ(pallet->data()[0], 1);
  EXPECT_EQ(camera.get_data(4).second->data()[0], 0xEE);
  // Mode 0 copies nothing; clearing zeroes every block.
  CameraProbe::SetMode(camera, 0);
  record[0] = 0x11;
  Deliver(frame);
  EXPECT_EQ(camera.get_data(4).second->data()[0], 0xEE);
  camera.ClearResultBlocks();
  EXPECT_EQ(camera.get_data(4).second->data()[0], 0);
}

// Obstacle result of mode 1: box count at byte 32, box pointer at 40, 120-byte boxes; point count at
// 20, point pointer at 24, 16-byte points.
TEST_F(CameraFrames, ObstacleArraysAreCopiedWithTheirBlockWithinBounds) {
  CameraProbe::SetMode(camera, 1);
  std::vector<uint8_t> boxes(3 * 120);
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i] = uint8_t(i);
  std::vector<uint8_t> points(2 * 16, 0x5A);
  const auto record = [&](uint32_t box_count, const void* box_pointer, uint32_t point_count) {
    std::vector<uint8_t> r(AppResultBlock::kObstacleSize, 0);
    const void* point_pointer = points.data();
    std::memcpy(&r[20], &point_count, 4);
    std::memcpy(&r[24], &point_pointer, 8);
    std::memcpy(&r[32], &box_count, 4);
    std::memcpy(&r[40], &box_pointer, 8);
    return r;
  };
  const auto arrays = [](const AppResultBlockPtr& block) {
    uint32_t box_count = 0, point_count = 0;
    const uint8_t *box_pointer = nullptr, *point_pointer = nullptr;
    std::memcpy(&point_count, block->data() + 20, 4);
    std::memcpy(&point_pointer, block->data() + 24, 8);
    std::memcpy(&box_count, block->data() + 32, 4);
    std::memcpy(&box_pointer, block->data() + 40, 8);
    return std::make_tuple(box_count, box_pointer, point_count, point_pointer);
  };

  std::vector<uint8_t> r = record(3, boxes.data(), 2);
  FrameInfo frame = Frame(0);
  frame.app_data.data = r.data();
  Deliver(frame);
  std::fill(boxes.begin(), boxes.end(), 0);  // the SDK's boxes are gone after the callback
  std::fill(points.begin(), points.end(), 0);
  const AppResultBlockPtr block = camera.get_data(6).second;
  const auto [box_count, box_pointer, point_count, point_pointer] = arrays(block);
  ASSERT_EQ(box_count, 3u);
  ASSERT_NE(box_pointer, boxes.data());
  for (size_t i = 0; i < 3 * 120; ++i) ASSERT_EQ(box_pointer[i], uint8_t(i)) << i;
  ASSERT_EQ(point_count, 2u);
  EXPECT_EQ(point_pointer[31], 0x5A);

  // A count past the bound (here 10^9 over a short array) copies no boxes; a null pointer none either.
  for (const auto& [count, pointer] : std::vector<std::pair<uint32_t, const void*>>{
           {1000000000u, boxes.data()}, {AppResultBlock::kMaxBoxes + 1, boxes.data()}, {5u, nullptr}}) {
    r = record(count, pointer, 0);
    frame.app_data.data = r.data();
    Deliver(frame);
    const auto [c, p, pc, pp] = arrays(camera.get_data(6).second);
    EXPECT_EQ(c, 0u) << count;
    EXPECT_EQ(p, nullptr) << count;
    EXPECT_EQ(pp, nullptr) << count;
  }
}

TEST(CameraStamps, ImagesInSyncComparesDepthAmplitudeAndTheLowBitsOfColour) {
  struct Case {
    uint64_t depth, amp, rgb;
    bool in_sync;
  };
  for (const Case& c : std::vector<Case>{{1000, 1000, 1050, true},
                                         {1000, 1000, 1051, false},
                                         {1000, 1000, 950, true},
                                         {1000, 1001, 1000, false},
                                         {0x1FFFFFFF0ULL, 0x1FFFFFFF0ULL, 0x10, true}}) {
    Camera camera(Device(), nullptr);
    camera.depth_stamp = c.depth;
    camera.amp_stamp = c.amp;
    camera.rgb_stamp = c.rgb;
    EXPECT_EQ(camera.ImagesInSync(), c.in_sync) << c.depth << " " << c.amp << " " << c.rgb;
  }
}

void ExpectRay(const cv::Mat& rays, int row, int col, float x, float y) {
  ASSERT_FALSE(rays.empty());
  const cv::Vec3f v = rays.at<cv::Vec3f>(row, col);
  EXPECT_NEAR(v[0], x, 1e-6) << row << "," << col;
  EXPECT_NEAR(v[1], y, 1e-6) << row << "," << col;
  EXPECT_EQ(v[2], 1.0f);
}

TEST(CameraRays, PinholeAndFisheyeTablesOfAnUndistortedCamera) {
  float record[18] = {500, 500, 320, 240};
  QString problem;
  cv::Mat rays = RayTableFromArray(record, 640, 480, &problem);
  ASSERT_EQ(rays.type(), CV_32FC3);
  EXPECT_EQ(rays.size(), cv::Size(640, 480));
  ExpectRay(rays, 0, 0, -0.64f, -0.48f);
  ExpectRay(rays, 240, 320, 0, 0);
  ExpectRay(rays, 479, 639, 0.638f, 0.478f);
  // k4 marks fisheye intrinsics: the equidistant model, whose distorted radius is the ray's angle, so
  // even without coefficients a pixel at radius 0.8 lies on a ray of radius tan(0.8).
  record[8] = 1e11f;
  rays = RayTableFromArray(record, 640, 480, &problem);
  const float scale = std::tan(0.8f) / 0.8f;
  ExpectRay(rays, 0, 0, -0.64f * scale, -0.48f * scale);
  ExpectRay(rays, 240, 320, 0, 0);
  EXPECT_TRUE(problem.isEmpty());
}

TEST(CameraRays, IntrinsicsRecordKeepsItsModelAndRefusesWhatCannotBeUsed) {
  LanguageGuard english(0);
  float coefficients[14] = {0};
  CameraIntrinsics record;
  const float k[9] = {500, 0, 320, 0, 500, 240, 0, 0, 1};
  std::copy(k, k + 9, record.K);
  record.coefficients = coefficients;
  struct Case {
    int model;
    uint8_t count;
    const char* problem;  // empty: a table
  };
  for (const Case& c : std::vector<Case>{{5, 5, ""},
                                         {14, 14, ""},
                                         {15, 4, ""},
                                         {5, 0, ""},
                                         {16, 5, "Unsupported distortion model: 16"},
                                         {5, 3, "Invalid number of distortion coefficients: 3"},
                                         {14, 13, "Invalid number of distortion coefficients: 13"},
                                         {15, 2, "Invalid number of distortion coefficients: 2"}}) {
    record.distortion_model = c.model;
    record.coefficient_count = c.count;
    QString problem;
    const cv::Mat rays = RayTableFromIntrinsics(record, 64, 48, &problem);
    EXPECT_EQ(problem.toStdString(), c.problem) << c.model << "/" << int(c.count);
    EXPECT_EQ(rays.empty(), *c.problem != '\0') << c.model << "/" << int(c.count);
  }
  record.distortion_model = 15;
  record.coefficient_count = 4;
  coefficients[0] = 0.1f;  // fisheye k1: rays off the centre move outwards
  const cv::Mat fisheye = RayTableFromIntrinsics(record, 640, 480, nullptr);
  record.distortion_model = 5;
  record.coefficient_count = 5;
  const cv::Mat pinhole = RayTableFromIntrinsics(record, 640, 480, nullptr);
  ExpectRay(fisheye, 240, 320, 0, 0);
  EXPECT_GT(std::abs(fisheye.at<cv::Vec3f>(0, 0)[0] - pinhole.at<cv::Vec3f>(0, 0)[0]), 1e-3);
}

TEST(CameraFolders, IdKeepsOnlyFolderSafeCharacters) {
  EXPECT_EQ(FolderSafeId("../../x"), "______x");
  EXPECT_EQ(FolderSafeId("/abs/p"), "_abs_p");
  EXPECT_EQ(FolderSafeId("Az09_-"), "Az09_-");
  EXPECT_EQ(FolderSafeId("a b\\c:"), "a_b_c_");
}

// A closed camera calls nothing: reads return empty marked records, writes and commands refuse,
// a text command answers -13 (-5 while the link is being re-established), never 0.
TEST(CameraClosed, CallsAreRefused) {
  Camera camera(Device(), nullptr);
  EXPECT_FALSE(camera.SetIntValue(1005, 7));
  EXPECT_FALSE(camera.GetIntValue(1005, true).set_enable);
  EXPECT_EQ(camera.GetBoolValue(3002, true), 2);
  EXPECT_EQ(camera.GetPtrValue(6004, true), nullptr);
  int value = 1;
  EXPECT_EQ(camera.SpecialControl("GetObstacleIO", &value), QZ_E_DEVICE_NOT_CONNECTED);
  camera.reconnecting = true;
  EXPECT_EQ(camera.SpecialControl("GetObstacleIO", &value), QZ_E_RECONNECTING);
  EXPECT_TRUE(camera.stop());
  EXPECT_TRUE(camera.close());
  EXPECT_TRUE(camera.GetUndistortMap().empty());
}

// A camera taken for open whose handle the SDK does not know: every call reaches Camlink and fails
// with -15, as a read that keeps failing does.
class CameraUnknownToTheSdk : public testing::Test {
 protected:
  CameraUnknownToTheSdk() : camera(Device(), &window) { camera.opened = true; }
  ~CameraUnknownToTheSdk() override { camera.opened = false; }
  bool Shown(const QString& text) const { return window.LogLines().filter(text).size() > 0; }

  LanguageGuard english{0};
  MainWindow window;
  Camera camera;
};

TEST_F(CameraUnknownToTheSdk, ImageAttributesGiveUpAfterFivePasses) {
  EXPECT_FALSE(camera.GetImageAttribute());
  EXPECT_EQ(camera.last_error, QZ_E_DEVICE_NOT_FOUND);
  EXPECT_TRUE(camera.attributes_ready);
  EXPECT_TRUE(Shown("Failed to obtain image properties: CAM-1"));
  EXPECT_EQ(window.LogLines().filter("Get 3D_IMAGE_OFFSET_X Failed:").size(), 1);  // one line, repeats counted
  EXPECT_TRUE(window.LogLines().filter("Get 3D_IMAGE_OFFSET_X Failed:").front().contains("X5"));
  // mode_lock is free: start finishes (the SDK refuses it).
  EXPECT_FALSE(camera.start());
  EXPECT_TRUE(Shown("Device startup failure: "));
  // A failed read marks the entry unusable.
  EXPECT_FALSE(camera.GetIntValue(1023, false).set_enable);
  EXPECT_EQ(camera.GetBoolValue(3015, true), 2);
}

// mode_lock held further out on this thread (a pump inside a reload write): the calls that need it
// refuse with a message instead of waiting for themselves.
TEST_F(CameraUnknownToTheSdk, CallsNeedingModeLockHeldFurtherOutRefuse) {
  CameraProbe::HoldMode(camera);
  EXPECT_FALSE(camera.EnableStream(0, true));
  camera.SwitchFrameMode(1);
  EXPECT_EQ(camera.frame_mode, 0);
  EXPECT_FALSE(camera.SetIntValue(1045, 1));
  EXPECT_EQ(window.LogLines().filter("Camera parameters are being updated, operation failed: ").size(), 3);
  CameraProbe::ReleaseMode(camera);
  camera.SwitchFrameMode(1);
  EXPECT_EQ(camera.frame_mode, 1);
}

}  // namespace
