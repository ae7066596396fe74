// Frames of the emulated camera through SQAPI::InterfaceGige: command 5001, the frame record of 6009
// with its callback, the depth image against the emulator's pattern, the XYZ points against OpenCV's
// undistortion of the emulator's calibration, and a JPEG 2-D stream handed over as it came.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "gige_emulator_fixture.h"
#include "gige_interface_probe.h"
#include "gvsp_test_packets.h"
#include "interface_gige_test_access.h"
#include "jpeg_fixture.h"
#include "log_capture.h"
#include "md5sum_ref.h"
#include "qz_camera_features.h"
#include "ray_table_reference.h"

namespace {

using SQAPI::InterfaceGigeTestAccess;
using testutil::EmulatedCamera;

constexpr const char* kFirmware = "1.4.0.0_240315";

struct Delivery {
  int calls = 0;
  std::thread::id thread;
  FrameInfo seen{};
  FrameInfoExt ext{};
};

void OnFrame(FrameInfo* frame, void* user) {
  auto* d = static_cast<Delivery*>(user);
  ++d->calls;
  d->thread = std::this_thread::get_id();
  d->seen = *frame;
  if (frame->ext_info) d->ext = *frame->ext_info;
}

class Probe : public testutil::InterfaceGigeProbe {
 public:
  using InterfaceGigeProbe::InterfaceGigeProbe;
  void Callback(SqFrameCallback cb, void* user) { SetFrameCallback(cb, user); }
};

class GigeFramesEmulator : public ::testing::Test {
 protected:
  // Opens the interface on the emulator (MAC 00:1a:2b:3c:4d:5e) and starts the stream.
  void OpenAndStart(const std::string& scenario) {
    camera = std::make_unique<EmulatedCamera>(scenario, "", std::vector<std::string>{"--mac", "00:1a:2b:3c:4d:5e"});
    ASSERT_TRUE(camera->ready()) << camera->output();
    // 0 with the processing library, 25 without it; the frames go out unprocessed either way.
    const QZ_STATE opened = iface.Open(*camera);
    ASSERT_TRUE(opened == QZ_SUCCESS || opened == QZ_W_LOAD_DATAFUSELIB_ERROR) << opened << iface.GetLastError();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
    name = iface.device_name();
    log.Mark();
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
  SQAPI::DeviceGige* device = nullptr;
  Probe iface{[this](int type, int privilege) {
    auto made = std::make_unique<SQAPI::DeviceGige>(type, privilege);
    device = made.get();
    return made;
  }};
  std::string name;
};

TEST_F(GigeFramesEmulator, FrameRecordXyzAndRawOfAMono12Camera) {
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(R"({"identity": {"firmware": ")" + std::string(kFirmware) +
                                       R"("}, "features": {"3011": 0, "1510": 30, "3105": 1, "3104": 0, "3120": 1,
                                           "1080": 160, "1081": 120}})"));
  Delivery delivery;
  iface.Callback(&OnFrame, &delivery);
  ASSERT_EQ(iface.SetCmd(QZ_CMD_GET_NEW_FRAME), QZ_SUCCESS) << log.Since();
  void* record = nullptr;
  const auto before = std::chrono::system_clock::now();
  ASSERT_EQ(iface.GetPtrValue(QZ_PTR_FRAME_DATA, &record), QZ_SUCCESS);
  ASSERT_EQ(delivery.calls, 1);
  EXPECT_EQ(delivery.thread, std::this_thread::get_id());
  const FrameInfo& f = delivery.seen;
  EXPECT_EQ(f.handle, 112394521950ull);
  EXPECT_EQ(f.frame_state, 0);
  EXPECT_EQ(f.depth_data.data_type, 2);
  EXPECT_EQ(f.depth_data.width, 640);
  EXPECT_EQ(f.depth_data.height, 480);
  EXPECT_EQ(f.depth_data.channels, 1);
  const int64_t now_us =
      std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count();
  EXPECT_LT(std::llabs(static_cast<long long>(f.depth_data.sensor_timestamp) - now_us), 5000000ll);
  EXPECT_LE(f.depth_data.sensor_timestamp, f.depth_data.receive_timestamp + 1000000ull);
  for (uint8_t b : delivery.ext.reserved) EXPECT_EQ(b, 0);
  ASSERT_NE(f.depth_data.data, nullptr);
  const uint32_t frameid = delivery.ext.depth_frame_id;
  const cv::Mat depth(480, 640, CV_16U, f.depth_data.data);
  const std::string pattern = testutil::Pattern16(640, 480, frameid, 0x0FFF);
  EXPECT_EQ(std::memcmp(depth.data, pattern.data(), pattern.size()), 0) << "frame " << frameid;
  void* depth_ptr = nullptr;
  ASSERT_EQ(iface.GetPtrValue(QZ_PTR_3D_DEPTH_DATA, &depth_ptr), QZ_SUCCESS);
  EXPECT_EQ(depth_ptr, f.depth_data.data);

  // Each point is the depth times OpenCV's undistorted ray of its pixel.
  float* xyz = nullptr;
  int w = 0, h = 0, count = 0;
  ASSERT_TRUE(iface.GetXYZ(&xyz, w, h, count, 0));
  EXPECT_EQ(count, 921600);
  SQAPI::IntrinsicsArray intr = InterfaceGigeTestAccess::Read(iface).tof_intr;
  SQAPI::QzIntrinsicParameters p;
  SQAPI::IntrinsicToParameters(intr, p);
  std::vector<cv::Point2d> grid;
  std::vector<int> index;
  for (int i = 0; i < 640 * 480; i += 97) {
    grid.emplace_back(i % 640, i / 640);
    index.push_back(i);
  }
  const std::vector<cv::Point2d> rays = testutil::OpenCvUndistort(grid, p);
  for (size_t n = 0; n < index.size(); ++n) {
    const int i = index[n];
    const float d = depth.at<uint16_t>(i / 640, i % 640);
    const float tolerance = 1e-4f * std::max(d, 1.0f);
    EXPECT_NEAR(xyz[3 * i], d == 0 ? 0 : d * rays[n].x, tolerance) << i;
    EXPECT_NEAR(xyz[3 * i + 1], d == 0 ? 0 : d * rays[n].y, tolerance) << i;
    EXPECT_NEAR(xyz[3 * i + 2], d, tolerance) << i;
  }

  // The raw and dtof images of the frame set, in the sizes their leaders gave (the camera's raw and
  // dtof size features), each handed out at most once per frame.
  struct Side {
    int id;
    uint32_t width, height, mask;
    const char* refusal;
  };
  for (const Side& side : {Side{QZ_PTR_RAW_DATA, 640, 480, 0x0FFF, "get raw image failed"},
                           Side{QZ_PTR_DTOF_DATA, 160, 120, 0xFFFF, " get dtof image failed"}}) {
    void* image = nullptr;
    ASSERT_EQ(iface.GetPtrValue(side.id, &image), QZ_SUCCESS) << side.id << log.Since();
    ASSERT_NE(image, nullptr);
    // Its own frame id lies next to the depth frame's: the streams are handed over unmatched.
    bool pattern = false;
    for (uint32_t id = frameid > 3 ? frameid - 3 : 1; id <= frameid + 3 && !pattern; ++id) {
      const std::string want = testutil::Pattern16(side.width, side.height, id, side.mask);
      pattern = std::memcmp(image, want.data(), want.size()) == 0;
    }
    EXPECT_TRUE(pattern) << side.id;
    log.Mark();
    EXPECT_EQ(iface.GetPtrValue(side.id, &image), QZ_ERROR) << side.id;
    EXPECT_TRUE(log.Has('E', side.refusal)) << side.id;
  }
}

// A depth leader the split refuses (0 x 0) between good frames, amplitude off: its callback carries no
// depth image and says the error; the good frames around it carry their own pixels.
TEST_F(GigeFramesEmulator, RefusedDepthFrameHandsOutNoImage) {
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(R"({"features": {"3003": 0, "3011": 0, "1510": 30, "3104": 0},
      "stream": {"faults": [{"action": "zero_size", "stream": "depth", "frames": {"from": 8, "to": 12}}]}})"));
  Delivery delivery;
  iface.Callback(&OnFrame, &delivery);
  int refused = 0, good_after = 0;
  for (int fetch = 0; fetch < 100 && good_after == 0; ++fetch) {
    const QZ_STATE r = iface.SetCmd(QZ_CMD_GET_NEW_FRAME);
    if (r == QZ_E_TIME_OUT) continue;
    ASSERT_TRUE(r == QZ_SUCCESS || r == QZ_E_LOAD_DATAFUSELIB_ERROR) << r;
    void* record = nullptr;
    const int calls = delivery.calls;
    ASSERT_EQ(iface.GetPtrValue(QZ_PTR_FRAME_DATA, &record), QZ_SUCCESS);
    ASSERT_EQ(delivery.calls, calls + 1);
    const uint32_t id = delivery.ext.depth_frame_id;
    const FrameInfo& f = delivery.seen;
    if (id >= 8 && id <= 12) {
      EXPECT_EQ(f.depth_data.data, nullptr) << "frame " << id;
      EXPECT_NE(f.frame_state, 0) << "frame " << id;
      ++refused;
      continue;
    }
    ASSERT_NE(f.depth_data.data, nullptr) << "frame " << id;
    EXPECT_EQ(f.frame_state, 0) << "frame " << id;
    const std::string pattern = testutil::Pattern16(640, 480, id, 0x0FFF);
    ASSERT_EQ(std::memcmp(f.depth_data.data, pattern.data(), pattern.size()), 0) << "frame " << id;
    if (id > 12) ++good_after;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(good_after, 0);
}

// The depth leader's interference flag and an error status reach the frame state; the frames are split.
TEST_F(GigeFramesEmulator, DepthLeaderFlagsGiveTheFrameState) {
  struct Case {
    const char* fault;
    QZ_STATE fetched;
    int state;
  };
  for (const Case& c : {Case{R"({"action": "interference", "stream": "depth"})", QZ_E_FRAME_MULTI_MACHINE, -29},
                        Case{R"({"action": "leader_status", "stream": "depth", "status": "0x8006"})", QZ_SUCCESS, -30}}) {
    ASSERT_NO_FATAL_FAILURE(OpenAndStart(R"({"features": {"3003": 0, "3011": 0, "1510": 30}, "stream": {"faults": [)" +
                                         std::string(c.fault) + "]}}"));
    EXPECT_EQ(iface.SetCmd(QZ_CMD_GET_NEW_FRAME), c.fetched) << c.fault;
    void* value = nullptr;
    ASSERT_EQ(iface.GetPtrValue(QZ_PTR_FRAME_DATA, &value), QZ_SUCCESS);
    const FrameInfo* f = static_cast<FrameInfo*>(value);
    EXPECT_EQ(f->frame_state, c.state) << c.fault;
    EXPECT_NE(f->depth_data.data, nullptr) << c.fault;
    iface.Close();
    camera.reset();
  }
}

// Output format 4 on a JPEG camera: the frame record hands the JPEG over as it came.
TEST_F(GigeFramesEmulator, JpegFramesAreHandedOverAsTheyCame) {
  testutil::TempDir dir;
  const std::string path = dir.path() + "/frame.jpg";
  const std::vector<uint8_t> jpeg = testutil::Jpeg(testutil::CameraPicture(640, 480));
  testutil::WriteBytes(path, std::string(jpeg.begin(), jpeg.end()));
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(R"({"features": {"3002": 0, "3003": 0, "3011": 1, "1053": 4, "1511": 30},
                                          "stream": {"jpeg_file": ")" + path + R"("}})"));
  InterfaceGigeTestAccess::SetOutput2dFormat(iface, 4);
  ASSERT_EQ(iface.SetCmd(QZ_CMD_GET_NEW_FRAME), QZ_SUCCESS) << log.Since();
  void* value = nullptr;
  EXPECT_EQ(iface.GetPtrValue(QZ_PTR_2D_IMAGE_DATA, &value), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(log.Has('E', "not support jpeg, use QZ_PTR_FRAME_DATA instead"));
  ASSERT_EQ(iface.GetPtrValue(QZ_PTR_FRAME_DATA, &value), QZ_SUCCESS);
  const FrameDataInfo rgb = static_cast<FrameInfo*>(value)->rgb_data;
  EXPECT_EQ(rgb.data_type, 0);
  EXPECT_EQ(rgb.width, static_cast<int>(jpeg.size()));
  EXPECT_EQ(rgb.height, 1);
  EXPECT_EQ(rgb.channels, 1);
  ASSERT_NE(rgb.data, nullptr);
  const std::string bytes(static_cast<const char*>(rgb.data), static_cast<size_t>(rgb.width));
  EXPECT_EQ(testutil::Md5sumOf(bytes), testutil::Md5sumOfFile(path));
  const cv::Mat decoded = cv::imdecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), cv::IMREAD_COLOR);
  EXPECT_EQ(decoded.cols, 640);
  EXPECT_EQ(decoded.rows, 480);
}

}  // namespace
