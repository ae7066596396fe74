// Frame fetch, frame record, pointer ids and XYZ output of SQAPI::InterfaceGige on a scripted device
// object: the fetched rule, the split's frame states and error counts, the processing choice, the
// 6009 record and callback, the points of 6004 and 6020, and the type-4002 point cloud. Run with the
// processing library on the library path and without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datafuse_api.h"
#include "fake_device_gige.h"
#include "gige_interface_probe.h"
#include "interface_gige_test_access.h"
#include "log_capture.h"
#include "qz_camera_features.h"

namespace {

using SQAPI::InterfaceGigeTestAccess;
using testutil::FakeDeviceFactory;
using testutil::FakeDeviceGige;

constexpr uint32_t kMono12 = 0x01100005;

// A depth or amplitude frame of w x h 16-bit values.
SQAPI::Data Frame16(uint32_t w, uint32_t h, const std::vector<uint16_t>& values, uint32_t frameid = 7,
                    uint32_t pixel_format = kMono12) {
  SQAPI::Data d;
  d.width = w;
  d.height = h;
  d.pixel_format = pixel_format;
  d.payload_type = 1;
  d.buf_size = d.data_len = 2 * w * h;
  d.buffer = std::shared_ptr<uint8_t[]>(new uint8_t[d.buf_size]());
  if (!values.empty()) std::memcpy(d.buffer.get(), values.data(), std::min<size_t>(values.size() * 2, d.buf_size));
  d.frameid = frameid;
  d.sensor_time = 1700000000123456ull;
  d.recv_time = 1700000000200000ull;
  return d;
}

struct Delivery {
  int calls = 0;
  std::thread::id thread;
  FrameInfo seen{};
  FrameInfoExt ext{};
  void* user = nullptr;
};

void OnFrame(FrameInfo* frame, void* user) {
  auto* d = static_cast<Delivery*>(user);
  ++d->calls;
  d->thread = std::this_thread::get_id();
  d->seen = *frame;
  if (frame->ext_info) d->ext = *frame->ext_info;
  d->user = user;
}

class Probe : public testutil::InterfaceGigeProbe {
 public:
  using InterfaceGigeProbe::InterfaceGigeProbe;
  void Callback(SqFrameCallback cb, void* user) { SetFrameCallback(cb, user); }
  void SetRecord(int id, int value) {
    std::lock_guard<std::mutex> lock(int_capability_mutex_);
    int_capability_[id].cur_value = value;
  }
};

class GigeFrames : public ::testing::Test {
 protected:
  // Opens on a fake of the device type with the cached features given, streaming.
  void Open(std::map<int, unsigned> params, int device_type = 2003,
            std::function<void(FakeDeviceGige&)> more = nullptr) {
    factory.script = [=](FakeDeviceGige& f) {
      f.info.device_type = device_type;
      f.info.handle = 0x001a2b3c4d5eull;
      f.params = params;
      if (more) more(f);
    };
    ASSERT_EQ(iface.OpenAt("192.0.2.10"), testutil::OpenAnswer()) << iface.GetLastError();
    fake = factory.last;
    ASSERT_NE(fake, nullptr);
    fake->started = true;
    name = iface.device_name();
    log.Mark();
  }
  // One fetch of a depth (and amplitude) frame with the fetch answer given.
  QZ_STATE Fetch(const SQAPI::Data& depth, QZ_STATE answer = QZ_SUCCESS) {
    {
      std::lock_guard<std::mutex> lock(fake->mutex);
      fake->frames[1] = depth;
      fake->frames[2] = depth;
    }
    fake->frame_answer = answer;
    return iface.SetCmd(QZ_CMD_GET_NEW_FRAME);
  }
  QZ_STATE Ptr(int id, void** out = nullptr) {
    void* p = nullptr;
    const QZ_STATE r = iface.GetPtrValue(id, &p);
    if (out) *out = p;
    return r;
  }

  testutil::LogCapture log;
  FakeDeviceFactory factory;
  Probe iface{factory.Make()};
  FakeDeviceGige* fake = nullptr;
  std::string name;
};

TEST_F(GigeFrames, FetchedIdsRefuseBeforeAFetchAndAfterATimeOut) {
  ASSERT_NO_FATAL_FAILURE(Open({{3002, 1}, {3003, 1}, {3105, 1}, {3120, 1}}));
  Delivery delivery;
  iface.Callback(&OnFrame, &delivery);
  EXPECT_EQ(Ptr(QZ_PTR_FRAME_DATA), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(log.Has('E', name + " call QZ_CMD_GET_NEW_FRAME before get QZ_PTR_FRAME_DATA"));
  EXPECT_EQ(delivery.calls, 0);

  fake->frame_answer = QZ_E_TIME_OUT;
  EXPECT_EQ(iface.SetCmd(QZ_CMD_GET_NEW_FRAME), QZ_E_TIME_OUT);
  EXPECT_TRUE(log.Has('W', name + " get_one_frame failed"));
  for (int id : {6001, 6002, 6003, 6008, 6009, 6101, 6106, 6110}) EXPECT_EQ(Ptr(id), QZ_E_INPUT_ILLEGAL) << id;
  EXPECT_EQ(Ptr(QZ_PTR_XYZ_DATA), QZ_ERROR) << "no fetch needed; no depth image yet";
  EXPECT_EQ(delivery.calls, 0);
  for (int id : {6016, 6102}) {
    EXPECT_EQ(Ptr(id), QZ_W_NOT_SUPPORT) << id;
    EXPECT_TRUE(log.Has('W', std::string("} not support ") + GetFeatureString(id))) << id << log.Since();
  }
  // A time-out in trigger mode is quiet.
  log.Mark();
  fake->params[QZ_INT_TRIGGER_MODE] = 1;
  EXPECT_EQ(iface.SetCmd(QZ_CMD_GET_NEW_FRAME), QZ_E_TIME_OUT);
  EXPECT_FALSE(log.Has('W', " get_one_frame failed"));
}

// An algorithm-only device with every stream off answers at once and counts as fetched: -18 in mode 3,
// the obstacle-result register read in mode 4.
TEST_F(GigeFrames, AlgorithmOnlyDeviceAnswersWithoutWaiting) {
  for (unsigned mode : {3u, 4u}) {
    ASSERT_NO_FATAL_FAILURE(Open({{QZ_INT_ALGORITHM_MODE, mode}, {3002, 0}, {3003, 0}, {3011, 0}}, 2101));
    fake->registers[0x1000701C] = 5;
    const size_t before = fake->Calls().size();
    EXPECT_EQ(iface.SetCmd(QZ_CMD_GET_NEW_FRAME), mode == 3 ? QZ_E_TIME_OUT : QZ_SUCCESS) << mode;
    int waits = 0, reads = 0;
    const auto calls = fake->Calls();
    for (size_t i = before; i < calls.size(); ++i) {
      const auto& call = calls[i];
      waits += call.member == "get_one_frame";
      reads += call.member == "read_register" && call.id == 0x1000701C;
    }
    EXPECT_EQ(waits, 0) << mode;
    EXPECT_EQ(reads, mode == 4 ? 1 : 0) << mode;
    EXPECT_NE(Ptr(QZ_PTR_ALGORITHM_OUTPUT), QZ_E_INPUT_ILLEGAL) << "fetched";
  }
}

// The split writes the frame state from the depth leader: an interference-flagged set is split and
// delivered (the fetch still answers -29), a leader with an error status gives -30.
TEST_F(GigeFrames, FrameRecordCarriesTheImagesStatesAndIdsAndCallsBack) {
  ASSERT_NO_FATAL_FAILURE(Open({{3002, 1}, {3003, 1}}));
  Delivery delivery;
  iface.Callback(&OnFrame, &delivery);
  const std::vector<uint16_t> values = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    uint32_t status, interference;
    QZ_STATE answer, fetched;
    int state;
  };
  for (const Case& c : {Case{0, 0, QZ_SUCCESS, QZ_SUCCESS, 0}, Case{0, 1, QZ_E_FRAME_MULTI_MACHINE, QZ_E_FRAME_MULTI_MACHINE, -29},
                        Case{0x8006, 0, QZ_SUCCESS, QZ_SUCCESS, -30}, Case{0x0100, 0, QZ_SUCCESS, QZ_SUCCESS, 0}}) {
    SQAPI::Data d = Frame16(4, 2, values, 40 + c.status);
    d.status = c.status;
    d.interference = c.interference;
    ASSERT_EQ(Fetch(d, c.answer), c.fetched) << c.status;
    void* record = nullptr;
    ASSERT_EQ(Ptr(QZ_PTR_FRAME_DATA, &record), QZ_SUCCESS);
    EXPECT_EQ(delivery.calls, 1);
    delivery.calls = 0;
    EXPECT_EQ(delivery.thread, std::this_thread::get_id());
    EXPECT_EQ(delivery.user, &delivery);
    const FrameInfo& f = delivery.seen;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<FrameInfo*>(record)->ext_info->depth_frame_id, 40 + c.status);
    EXPECT_EQ(f.frame_state, c.state) << c.status;
    EXPECT_EQ(f.handle, 112394521950ull);
    EXPECT_EQ(f.depth_data.data_type, 2);
    EXPECT_EQ(f.depth_data.width, 4);
    EXPECT_EQ(f.depth_data.height, 2);
    EXPECT_EQ(f.depth_data.channels, 1);
    EXPECT_EQ(f.depth_data.sensor_timestamp, 1700000000123456ull);
    EXPECT_EQ(f.depth_data.receive_timestamp, 1700000000200000ull);
    EXPECT_EQ(f.amp_data.width, 4);
    ASSERT_NE(f.depth_data.data, nullptr);
    EXPECT_EQ(std::memcmp(f.depth_data.data, values.data(), 16), 0);
    EXPECT_EQ(delivery.ext.depth_frame_id, 40 + c.status);
    EXPECT_EQ(delivery.ext.amp_frame_id, 40 + c.status);
    for (uint8_t b : delivery.ext.reserved) EXPECT_EQ(b, 0);
    void* depth = nullptr;
    EXPECT_EQ(Ptr(QZ_PTR_3D_DEPTH_DATA, &depth), QZ_SUCCESS);
    EXPECT_EQ(depth, f.depth_data.data);
  }
}

// Thirteen split errors since the open turn the split failure into -11; a reopen starts the count
// again. The 2-D fetch with the 2-D stream off answers -26 and writes nothing. A stream switched off
// counts as split, so the other switches stay out of the cache until then.
TEST_F(GigeFrames, SplitErrorsCountSinceTheOpen) {
  ASSERT_NO_FATAL_FAILURE(Open({{3002, 1}}));
  const SQAPI::Data bad = Frame16(4, 2, {}, 9, 0x01234567);
  for (int i = 1; i <= 13; ++i) {
    EXPECT_EQ(Fetch(bad), i <= 12 ? QZ_E_IMAGE_PARTITION_ERROR : QZ_E_IMAGE_SIZE_ERROR) << i;
  }
  EXPECT_EQ(Ptr(QZ_PTR_3D_DEPTH_DATA), QZ_ERROR) << "fetched, but no depth image yet";
  ASSERT_NO_FATAL_FAILURE(Open({{3002, 1}}));
  EXPECT_EQ(Fetch(bad), QZ_E_IMAGE_PARTITION_ERROR);
  {
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->params[QZ_BOOL_ENABLE_2D_STREAM] = 0;
  }
  log.Mark();
  EXPECT_EQ(iface.SetCmd(QZ_CMD_GET_NEW_FRAME_2D), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_EQ(log.Since(), "");
}

// Depth-calibration mode hands the split images out unprocessed; without the library and with a host
// step wanted the fetch answers -25 and still hands them out.
TEST_F(GigeFrames, ProcessingChoiceHandsOutTheSplitImages) {
  ASSERT_NO_FATAL_FAILURE(Open({{3002, 1}, {3003, 1}}));
  // With the library no host step: its steps need the processing handle of a real set-up (the chain's
  // own tests place one).
  const QZ_STATE wanted = testutil::LibraryFound() ? QZ_SUCCESS : QZ_E_LOAD_DATAFUSELIB_ERROR;
  if (!testutil::LibraryFound()) InterfaceGigeTestAccess::SetMask(iface, 0x1);
  EXPECT_EQ(Fetch(Frame16(4, 2, {11, 12})), wanted);
  uint16_t* depth = nullptr;
  ASSERT_EQ(Ptr(QZ_PTR_3D_DEPTH_DATA, reinterpret_cast<void**>(&depth)), QZ_SUCCESS);
  EXPECT_EQ(depth[0], 11);
  EXPECT_EQ(depth[1], 12);
  fake->params[QZ_BOOL_ENABLE_TOF_DEPTH_CALIBE] = 1;
  EXPECT_EQ(Fetch(Frame16(4, 2, {13})), QZ_SUCCESS);
  ASSERT_EQ(Ptr(QZ_PTR_3D_DEPTH_DATA, reinterpret_cast<void**>(&depth)), QZ_SUCCESS);
  EXPECT_EQ(depth[0], 13);
}

TEST_F(GigeFrames, XyzIsDepthTimesRayInTheChosenAxesAndUnit) {
  ASSERT_NO_FATAL_FAILURE(Open({{3002, 1}, {3003, 0}}));
  InterfaceGigeTestAccess::SetRays(iface, {0.1f, -0.2f, 0.9f, 0.1f, -0.2f, 0.9f, 0.3f, 0.3f, 0.8f});
  ASSERT_EQ(Fetch(Frame16(3, 1, {500, 0, 1000})), QZ_SUCCESS);
  struct Case {
    int coordinate, unit;
    std::vector<float> points;
  };
  for (const Case& c : {Case{0, 0, {50, -100, 500, 0, 0, 0, 300, 300, 1000}},
                        Case{1, 0, {500, -50, 100, 0, 0, 0, 1000, -300, -300}},
                        Case{0, 1, {0.05f, -0.1f, 0.5f, 0, 0, 0, 0.3f, 0.3f, 1.0f}}}) {
    iface.SetRecord(QZ_INT_XYZ_COORDINATE, c.coordinate);
    iface.SetRecord(QZ_INT_XYZ_UNIT, c.unit);
    for (int type : {0, 8}) {
      float* xyz = nullptr;
      int w = 0, h = 0, count = 0;
      ASSERT_TRUE(iface.GetXYZ(&xyz, w, h, count, type));
      EXPECT_EQ(w, 3);
      EXPECT_EQ(h, 1);
      ASSERT_EQ(count, 9);
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(xyz[i], c.points[i], 1e-5f) << c.coordinate << c.unit << " " << i;
    }
  }
  float* xyz = nullptr;
  int w = 0, h = 0, count = 0;
  EXPECT_FALSE(iface.GetXYZ(&xyz, w, h, count, 3));
  EXPECT_TRUE(log.Has('E', name + " not support this datatype:3"));
  void* p = nullptr;
  EXPECT_EQ(Ptr(QZ_PTR_XYZ_DATA, &p), QZ_SUCCESS);
  EXPECT_NE(p, nullptr);
}

// The 3-D intrinsics ids by distortion model: 6006 only for model 5; 6011 the record in use for 5 and
// 14, else the camera's record scaled by the binning and moved by the image offsets.
TEST_F(GigeFrames, IntrinsicsIdsFollowTheDistortionModel) {
  ASSERT_NO_FATAL_FAILURE(Open({{QZ_INT_3D_BINNING_MODE, 2}, {QZ_INT_3D_IMAGE_OFFSET_X, 16}, {QZ_INT_3D_IMAGE_OFFSET_Y, 8}}));
  SQAPI::IntrinsicsArray in_use, raw;
  in_use.fx = 1;
  raw.fx = 400;
  raw.fy = 404;
  raw.cx = 320;
  raw.cy = 240;
  raw.k[0] = 0.5f;
  void* p = nullptr;
  InterfaceGigeTestAccess::SetTofIntrinsics(iface, in_use, raw, 14);
  EXPECT_EQ(Ptr(QZ_PTR_3D_INTRIC_PARAM), QZ_E_NOT_SUPPORT);
  EXPECT_TRUE(log.Has('E', name + " not support new distort model, use QZ_PTR_3D_INTRINSIC_PARAMETERS"));
  ASSERT_EQ(Ptr(QZ_PTR_3D_NEW_INTRIC_PARAM, &p), QZ_SUCCESS);
  EXPECT_FLOAT_EQ(static_cast<SQAPI::IntrinsicsArray*>(p)->fx, 1.0f);
  InterfaceGigeTestAccess::SetTofIntrinsics(iface, in_use, raw, 15);
  ASSERT_EQ(Ptr(QZ_PTR_3D_NEW_INTRIC_PARAM, &p), QZ_SUCCESS);
  const auto* derived = static_cast<SQAPI::IntrinsicsArray*>(p);
  EXPECT_FLOAT_EQ(derived->fx, 100.0f);
  EXPECT_FLOAT_EQ(derived->fy, 101.0f);
  EXPECT_FLOAT_EQ(derived->cx, 80.0f - 16);
  EXPECT_FLOAT_EQ(derived->cy, 60.0f - 8);
  EXPECT_FLOAT_EQ(derived->k[0], 0.5f);
  EXPECT_TRUE(log.Has('W', name + " use QZ_PTR_3D_INTRINSIC_PARAMETERS instead"));
  InterfaceGigeTestAccess::SetTofIntrinsics(iface, in_use, raw, 5);
  ASSERT_EQ(Ptr(QZ_PTR_3D_INTRIC_PARAM, &p), QZ_SUCCESS);
  EXPECT_FLOAT_EQ(static_cast<SQAPI::IntrinsicsArray*>(p)->fx, 1.0f);
}

// 6020 by scan pattern: rings, time offsets and the record's time from the depth frame's camera time.
TEST_F(GigeFrames, XyzirtRingsAndTimesFollowTheScanPattern) {
  struct Case {
    int device_type;
    unsigned fps;
    uint32_t w, h;
    int64_t step;
    int rings;
  };
  for (const Case& c : {Case{2201, 30, 2, 48, 1388, 24}, Case{2108, 10, 24, 2, 8333, 12}}) {
    ASSERT_NO_FATAL_FAILURE(Open({{3002, 1}, {3003, 0}, {QZ_INT_3D_FPS, c.fps}}, c.device_type));
    std::vector<float> rays(3 * c.w * c.h, 0.5f);
    InterfaceGigeTestAccess::SetRays(iface, rays);
    std::vector<uint16_t> depth(c.w * c.h, 100);
    depth[1] = 0;
    ASSERT_EQ(Fetch(Frame16(c.w, c.h, depth)), QZ_SUCCESS) << c.device_type;
    void* p = nullptr;
    ASSERT_EQ(Ptr(QZ_PTR_XYZIRT_DATA, &p), QZ_SUCCESS) << c.device_type;
    const auto* frame = static_cast<const XyzirtFrame*>(p);
    const int64_t period = 1000000 / c.fps;
    EXPECT_EQ(frame->count, static_cast<int32_t>(c.w * c.h - 1)) << "the pixel of depth 0 gives no point";
    EXPECT_EQ(frame->timestamp, 1700000000123456ll - (c.rings - 1) * c.step - period);
    int max_ring = 0;
    for (int i = 0; i < frame->count; ++i) {
      const XyzirtPoint& q = frame->points[i];
      const int ring = c.device_type == 2201 ? q.row / 2 : q.col / 2;
      EXPECT_EQ(q.ring, ring) << q.row << "," << q.col;
      EXPECT_EQ(static_cast<int64_t>(q.time_offset), ring * c.step);
      EXPECT_FLOAT_EQ(q.z, 100.0f);
      EXPECT_FLOAT_EQ(q.x, 50.0f);
      EXPECT_EQ(q.intensity, 0u);
      EXPECT_EQ(q.flag, 0);
      max_ring = std::max(max_ring, static_cast<int>(q.ring));
    }
    EXPECT_EQ(max_ring, c.rings - 1);
  }
  // Depth stream off, and a frame rate of 0: -1, no division.
  fake->params[QZ_BOOL_ENABLE_3D_DEPTH_STREAM] = 0;
  EXPECT_EQ(Ptr(QZ_PTR_XYZIRT_DATA), QZ_ERROR);
  fake->params[QZ_BOOL_ENABLE_3D_DEPTH_STREAM] = 1;
  fake->params[QZ_INT_3D_FPS] = 0;
  EXPECT_EQ(Ptr(QZ_PTR_XYZIRT_DATA), QZ_ERROR);
  EXPECT_TRUE(log.Has('E', name + " get QZ_PTR_XYZIRT_DATA failed, QZ_INT_3D_FPS is 0"));
  fake->params.erase(QZ_INT_3D_FPS);
  EXPECT_EQ(Ptr(QZ_PTR_XYZIRT_DATA), QZ_ERROR);
}

// Device type 4002 takes its points from the library's W5GetPointCloud, looked up at each call.
TEST_F(GigeFrames, W5PointsComeFromTheLibrary) {
  ASSERT_NO_FATAL_FAILURE(Open({{3002, 1}, {3003, 0}, {QZ_BOOL_ENABLE_TOF_DISTANCETOZ, 0}}, 4002, [](FakeDeviceGige& f) {
    f.version_flags.support_preget_imagesize = true;
    f.image_size.tof_width = 4;
    f.image_size.tof_height = 2;
  }));
  InterfaceGigeTestAccess::SetRays(iface, std::vector<float>(24, 0.0f));
  float* xyz = reinterpret_cast<float*>(0x1);
  int w = 0, h = 0, count = 0;
  if (!testutil::LibraryFound()) {
    // Without the library a 4002 gets its images unprocessed, and -25.
    ASSERT_EQ(Fetch(Frame16(4, 2, {100})), QZ_E_LOAD_DATAFUSELIB_ERROR);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(iface.GetXYZ(&xyz, w, h, count, 0));
    EXPECT_EQ(log.Count('E', name + "  [20] get func W5GetPointCloud failed from dll when process w5 image"), 1);
    return;
  }
  EXPECT_TRUE(iface.GetXYZ(&xyz, w, h, count, 0)) << "no depth frame yet" << log.Since();
  EXPECT_EQ(xyz, reinterpret_cast<float*>(0x1));
  EXPECT_EQ(Ptr(QZ_PTR_XYZ_DATA), QZ_ERROR);

  // A processing handle with a lens of fx = fy = 2 and the centre at (1.5, 0.5).
  double k[9] = {2, 0, 1.5, 0, 2, 0.5, 0, 0, 1};
  double d[5] = {0, 0, 0, 0, 0};
  void* handle = InterfaceGigeTestAccess::ProcessingHandle(iface);
  ASSERT_EQ(SQAPI::datafuse::InitTofIntriMat(&handle, QzMat{3, 3, 6, 1, k, 0}, QzMat{1, 5, 6, 1, d, 0}, 4, 2), 0);
  InterfaceGigeTestAccess::SetProcessingHandle(iface, handle);
  testutil::TempDir dir;
  const std::string calls = dir.path() + "/calls.log";
  setenv("DATAFUSE_STANDIN_CALL_LOG", calls.c_str(), 1);
  ASSERT_EQ(Fetch(Frame16(4, 2, {100, 0, 200, 0, 0, 0, 0, 400})), QZ_SUCCESS);
  ASSERT_TRUE(iface.GetXYZ(&xyz, w, h, count, 0));
  unsetenv("DATAFUSE_STANDIN_CALL_LOG");
  ASSERT_EQ(count, 24);
  const float expected_z[8] = {100, 0, 200, 0, 0, 0, 0, 400};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(xyz[3 * i + 2], expected_z[i], 1e-3f) << i;
  EXPECT_NEAR(xyz[0], 100 * (0 - 1.5) / 2, 1e-2f);
  EXPECT_NEAR(xyz[1], 100 * (0 - 0.5) / 2, 1e-2f);
  const std::string text = testutil::ReadFile(calls);
  EXPECT_NE(text.find("W5GetPointCloud("), std::string::npos) << text;
  EXPECT_NE(text.find("{2 4 2 1 data}"), std::string::npos) << text;
  EXPECT_NE(text.find("{0 1}"), std::string::npos) << text;
}

}  // namespace
