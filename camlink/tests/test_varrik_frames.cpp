// The parts of a triggered second-family frame against the camera emulator: the frame record, the
// depth and amplitude bytes, the colour JPEG against OpenCV's decoder, image information and the
// failure forms of each part.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "varrik_fixture.h"

namespace {

using testutil::VarrikEmulator;

// Image size the frame tests compare with the width and height of the depth and colour parts.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A colour test picture and its JPEG file in the test's folder.
cv::Mat Picture(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  for (int v = 0; v < height; ++v) {
    // Channels come from the column, the row and their sum, each cut to one byte, so a misplaced
    // row or column shows in the comparison.
    for (int u = 0; u < width; ++u) image.at<cv::Vec3b>(v, u) = cv::Vec3b(u * 4 & 0xFF, v * 5 & 0xFF, (u + v) & 0xFF);
  }
  return image;
}

std::string WriteJpeg(const std::string& path, const cv::Mat& image) {
  std::vector<uchar> bytes;
  // EXPECT rather than ASSERT, because a fatal assertion cannot stop the test from inside a
  // function that returns a value; the file is written anyway.
  EXPECT_TRUE(cv::imencode(".jpg", image, bytes));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return std::string(bytes.begin(), bytes.end());
}

class VarrikFramesTest : public testutil::VarrikPartsTest {
 protected:
  // Writes the picture as the colour file and returns the JSON member that points the emulator at
  // it; the path is kept for decoding a reference copy.
  std::string JpegMember(const cv::Mat& image) {
    jpeg_path_ = dir_.path() + "/colour.jpg";
    WriteJpeg(jpeg_path_, image);
    return R"("jpeg_file": ")" + jpeg_path_ + "\"";
  }

  std::string jpeg_path_;
};

TEST_F(VarrikFramesTest, ATriggeredFrameCarriesEveryEnabledPart) {
  const cv::Mat picture = Picture(kWidth, kHeight);
  Start(JpegMember(picture) + R"(, "image_info": {"seconds": 12, "nanoseconds": 345678000, "value": 1.5})");
  void* p = nullptr;
  // Asked before any trigger, the frame record still comes back with every part null, along with a
  // logic error.
  EXPECT_EQ(iface_.GetPtrValue(6009, &p), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  ASSERT_NE(p, nullptr);
  const FrameInfo* frame = static_cast<const FrameInfo*>(p);
  EXPECT_EQ(frame->depth_data.data, nullptr);
  EXPECT_EQ(frame->amp_data.data, nullptr);
  EXPECT_EQ(frame->rgb_data.data, nullptr);
  EXPECT_EQ(frame->app_data.data, nullptr);
  EXPECT_TRUE(log_.Has('E', "make sure QZ_CMD_GET_NEW_FRAME success"));

  const uint64_t handle = 0x1234u;
  // The handle given here is copied into the frame record, as frame->handle shows below.
  iface_.SetDiscoveryInfo("VR000000123", "a0:b1:c2:d3:e4:f5", &handle);
  ASSERT_EQ(iface_.SetCmd(5008), QZ_SUCCESS);
  ASSERT_EQ(iface_.GetPtrValue(6009, &p), QZ_SUCCESS);
  // frame is not read again from p: the record stays at the address the first call gave.
  EXPECT_EQ(frame->frame_state, 0);
  EXPECT_EQ(frame->handle, handle);
  EXPECT_EQ(frame->depth_data.data_type, 5);
  EXPECT_EQ(frame->depth_data.width, kWidth);
  EXPECT_EQ(frame->depth_data.height, kHeight);
  EXPECT_EQ(frame->depth_data.channels, 1);
  ASSERT_NE(frame->depth_data.data, nullptr);
  const float* depth = static_cast<const float*>(frame->depth_data.data);
  const int n = kWidth * kHeight;
  // Sampling every 97th pixel; pixel i of trigger 0 is 2 + i / n, so pixel 0 is exactly 2.
  for (int i = 0; i < n; i += 97) EXPECT_FLOAT_EQ(depth[i], 1.0f + 1.0f + static_cast<float>(i) / n) << i;
  // The timestamp is in microseconds: 12 s gives 12000000 and 345678000 ns gives 345678, so the
  // sum is 12345678.
  EXPECT_EQ(frame->depth_data.sensor_timestamp, 12345678u);
  EXPECT_EQ(frame->amp_data.data_type, 0);
  EXPECT_EQ(frame->amp_data.channels, 1);
  ASSERT_NE(frame->amp_data.data, nullptr);
  // Row 1, column 3 of the amplitude bytes.
  EXPECT_EQ(static_cast<const uint8_t*>(frame->amp_data.data)[kWidth + 3], (3 + 1 + 1) & 0xFF);
  EXPECT_EQ(frame->rgb_data.width, kWidth);
  EXPECT_EQ(frame->rgb_data.height, kHeight);
  EXPECT_EQ(frame->rgb_data.channels, 3);
  ASSERT_NE(frame->rgb_data.data, nullptr);
  const cv::Mat ours(kHeight, kWidth, CV_8UC3, frame->rgb_data.data);
  const cv::Mat reference = cv::imread(jpeg_path_, cv::IMREAD_COLOR);
  // Mean absolute difference per channel against OpenCV's decode of the same file, kept below one
  // level.
  EXPECT_LT(cv::norm(ours, reference, cv::NORM_L1) / (3.0 * n), 1.0);
  EXPECT_EQ(frame->app_data.data_type, 17);
  EXPECT_EQ(frame->app_data.data, nullptr);
  ASSERT_NE(frame->ext_info, nullptr);
  float ext[3];
  std::memcpy(ext, frame->ext_info, sizeof ext);
  // The first float of ext_info is the scenario's image_info value.
  EXPECT_EQ(ext[0], 1.5f);
  EXPECT_EQ(frame->ext_info->app_frame_id, 0u);

  // Each part once a trigger.
  const size_t before = camera_->Received().size();
  // A second ask for the same part within one trigger returns success with a null pointer and
  // sends nothing.
  EXPECT_EQ(iface_.GetPtrValue(6003, &p), QZ_SUCCESS);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(camera_->Received().size(), before);
  ASSERT_EQ(iface_.SetCmd(5008), QZ_SUCCESS);
  ASSERT_EQ(iface_.GetPtrValue(6003, &p), QZ_SUCCESS);
  ASSERT_NE(p, nullptr);
  // The next trigger's depth at pixel 0 is 3, not the 2 of the first trigger, so new data was
  // fetched.
  EXPECT_FLOAT_EQ(static_cast<const float*>(p)[0], 3.0f);
  ASSERT_EQ(iface_.GetPtrValue(6101, &p), QZ_SUCCESS);
  // Byte at row 7, column 5 with 16 bytes to a row.
  EXPECT_EQ(static_cast<const uint8_t*>(p)[16 * 7 + 5], 7 ^ 5);
}

TEST_F(VarrikFramesTest, PartsThatFailOrAreOff) {
  struct Case {
    const char* name;
    std::string members;
    QZ_STATE state;
    bool depth;
  };
  const Case cases[] = {
      {"colour off", "", QZ_SUCCESS, true},
      {"depth and amplitude refused",
       R"("channel_faults": [{"code": 6003, "action": "refuse", "text": "busy"},
                            {"code": 6002, "action": "refuse", "text": "busy"}])",
       QZ_E_FRAME_LOSS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT_NO_FATAL_FAILURE stops the loop when an assertion inside Start fails; false is passed
    // in both cases, and colour is null in both.
    ASSERT_NO_FATAL_FAILURE(Start(c.members, false));
    ASSERT_EQ(iface_.SetCmd(5008), QZ_SUCCESS);
    void* p = nullptr;
    EXPECT_EQ(iface_.GetPtrValue(6009, &p), c.state);
    const FrameInfo* frame = static_cast<const FrameInfo*>(p);
    ASSERT_NE(frame, nullptr);
    // The record's own frame_state carries the same result as the call, so QZ_E_FRAME_LOSS appears
    // in both when depth and amplitude are refused.
    EXPECT_EQ(frame->frame_state, c.state);
    EXPECT_EQ(frame->rgb_data.data, nullptr);
    EXPECT_EQ(frame->depth_data.data != nullptr, c.depth);
  }
}

TEST_F(VarrikFramesTest, ColourFailures) {
  struct Case {
    const char* name;
    std::string members;
    QZ_STATE result;
    const char* error;
    bool continued;  // the host asked for the image bytes
  };
  const std::string small = dir_.path() + "/small.jpg";
  WriteJpeg(small, Picture(32, 24));
  // Lengths of 0 and 2147483647 are both rejected before the image bytes are asked for; a valid
  // JPEG of 32 x 24 is fetched, but its decode does not give the 64 x 48 frame.
  const Case cases[] = {
      {"length 0", R"("jpeg_length": 0)", QZ_E_IMAGE_SIZE_ERROR,
       " recv QZ_PTR_2D_IMAGE_DATA size success, but value is illegal", false},
      {"beyond any JPEG of the size", R"("jpeg_length": 2147483647)", QZ_E_IMAGE_SIZE_ERROR,
       " recv QZ_PTR_2D_IMAGE_DATA size success, but value is illegal", false},
      {"another size", R"("jpeg_file": ")" + small + "\"", QZ_E_IMAGE_PARTITION_ERROR, " JpegToRgb error", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Start(c.members));
    ASSERT_EQ(iface_.SetCmd(5008), QZ_SUCCESS);
    void* p = nullptr;
    EXPECT_EQ(iface_.GetPtrValue(6001, &p), c.result);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(log_.Has('E', c.error));
    // Once a trigger, even when it failed; the channel goes on.
    EXPECT_EQ(iface_.GetPtrValue(6001, &p), QZ_SUCCESS);
    EXPECT_EQ(p, nullptr);
    QzIntValueInfo v{};
    // An ordinary get afterwards shows the channel's exchanges are still in step.
    EXPECT_EQ(iface_.GetIntValue(1005, &v, false), QZ_SUCCESS);
    // A refused length leaves the camera waiting for the host's "0": the next command tells it otherwise.
    const bool abandoned = !c.continued && std::string(c.name) != "length 0";
    EXPECT_EQ(camera_->Count("colour_abandoned"), abandoned ? 1u : 0u);
  }
}

// The points the emulator's depth of trigger 0 (1 + k / 8 on a 4 x 2 image) makes with fx 2, fy 4,
// cx 1, cy 0.5: pixel 0 has a depth of 1 and no point.
std::vector<float> ExpectedPoints() {
  // Eight pixels with three floats each; pixel 0 stays all zeros.
  std::vector<float> points(24, 0.0f);
  for (int k = 1; k < 8; ++k) {
    const float d = 1.0f + static_cast<float>(k) / 8.0f;
    // Back-projection with fx 2, fy 4, cx 1, cy 0.5: for k = 5, d = 1.625 at column 1 and row 1
    // gives x 0, y 0.203125 and z 1.625.
    points[3 * k] = d * (static_cast<float>(k % 4) - 1.0f) / 2.0f;
    points[3 * k + 1] = d * (static_cast<float>(k / 4) - 0.5f) / 4.0f;
    points[3 * k + 2] = d;
  }
  return points;
}

std::string Line(const float* p, const std::string& tail) {
  char text[128];
  std::snprintf(text, sizeof text, "%g %g %g", static_cast<double>(p[0]), static_cast<double>(p[1]),
                static_cast<double>(p[2]));
  // Lines are compared as text, so the expected values are printed with %g.
  return text + tail;
}

TEST_F(VarrikFramesTest, PointsAndPointFiles) {
  camera_ = std::make_unique<VarrikEmulator>(
      R"({"varrik": {"values": {"1021": 4, "1022": 2}, "intrinsics": {"3d": [2, 4, 1, 0.5, 0, 0, 0, 0, 0]}}})");
  ASSERT_TRUE(camera_->ready());
  ASSERT_EQ(Open(iface_), QZ_SUCCESS);
  float* xyz = nullptr;
  // No SetCmd(5008) comes first, and the emulator still sends exactly one part.
  ASSERT_EQ(iface_.GetXYZ(&xyz), QZ_SUCCESS);
  const std::vector<float> expected = ExpectedPoints();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(xyz[i], expected[i], 1e-6) << i;
  ASSERT_TRUE(camera_->Wait("part_sent"));
  void* p = nullptr;
  // The depth's points are the same buffer GetXYZ returned, taken from this trigger without a new
  // exchange.
  ASSERT_EQ(iface_.GetPtrValue(6004, &p), QZ_SUCCESS);  // the same trigger's depth: no exchange
  EXPECT_EQ(p, xyz);
  EXPECT_EQ(camera_->Count("part_sent"), 1u);

  struct Case {
    std::string name;
    QZ_STATE result;
    std::vector<std::string> header;
    std::string tail;
  };
  // The text file has all eight points, pixel 0 included; PLY and PCD leave out the zero point, so
  // they hold seven, with a fixed colour tail on each line.
  const Case cases[] = {
      {"cloud.txt", QZ_SUCCESS, {}, ""},
      {"cloud.PLY", QZ_SUCCESS,
       {"ply", "format ascii 1.0", "comment PCL generated", "element vertex 7", "property float x",
        "property float y", "property float z", "property uchar red", "property uchar green", "property uchar blue",
        "end_header"},
       " 255 255 255"},
      {"cloud.pcd", QZ_SUCCESS,
       {"# .PCD v.5 - Point Cloud Data file format", "VERSION .5", "FIELDS x y z rgb", "SIZE 4 4 4 4", "TYPE F F F U",
        "COUNT 1 1 1 1", "WIDTH 7", "HEIGHT 1", "POINTS 7", "DATA ascii"},
       " 33554431"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path() + "/" + c.name;
    ASSERT_EQ(iface_.SaveXYZ(path, 0), c.result);
    std::vector<std::string> want = c.header;
    for (int k = 0; k < 8; ++k) {
      if (k > 0 || c.name == "cloud.txt") want.push_back(Line(&expected[3 * static_cast<size_t>(k)], c.tail));
    }
    EXPECT_EQ(testutil::Lines(testutil::ReadFile(path)), want);
  }

  // Failed saves leave no file behind, and an existing one as it was.
  const std::string kept = dir_.path() + "/kept.xyz";
  std::ofstream(kept) << "old";
  // An extension not on the list fails without touching the existing file.
  EXPECT_EQ(iface_.SaveXYZ(kept, 0), QZ_E_NOT_SUPPORT);
  EXPECT_EQ(testutil::ReadFile(kept), "old");
  EXPECT_EQ(iface_.SaveXYZ(dir_.path() + "/nodot", 0), QZ_E_FILE_INVALID);
  EXPECT_EQ(iface_.GetLastError(), "Error Filename");
  // A directory that does not exist fails when the file is opened, with a different text from a
  // name without a dot.
  EXPECT_EQ(iface_.SaveXYZ(dir_.path() + "/missing/cloud.ply", 0), QZ_E_FILE_INVALID);
  EXPECT_EQ(iface_.GetLastError(), "Open File Error");
  // A dot in a directory name alone does not make an accepted extension.
  EXPECT_EQ(iface_.SaveXYZ(dir_.path() + "/with.dot/cloud", 0), QZ_E_NOT_SUPPORT);
  EXPECT_FALSE(testutil::ReadFile(dir_.path() + "/nodot").size() > 0);
}

TEST_F(VarrikFramesTest, NoPointsWithoutRaysOrWithoutThisTriggersDepth) {
  camera_ = std::make_unique<VarrikEmulator>(
      R"({"varrik": {"values": {"1021": 4, "1022": 2}, "intrinsics": {"3d": [0, 0, 1, 0.5, 0, 0, 0, 0, 0]}}})");
  ASSERT_TRUE(camera_->ready());
  {
    SQAPI::InterfaceVarrik iface;
    ASSERT_EQ(Open(iface), QZ_SUCCESS);
    float* xyz = nullptr;
    EXPECT_EQ(iface.GetXYZ(&xyz), QZ_ERROR);
    EXPECT_EQ(xyz, nullptr);
    EXPECT_EQ(iface.SaveXYZ(dir_.path() + "/cloud.ply", 0), QZ_ERROR);
    EXPECT_TRUE(testutil::ReadFile(dir_.path() + "/cloud.ply").empty());
    // The interface is closed, and the close seen by the emulator, before that emulator is reset
    // and a new one starts.
    iface.Close();
    ASSERT_TRUE(camera_->Wait("channel_closed"));
  }
  camera_.reset();
  Start(R"("channel_faults": [{"code": 6003, "action": "refuse", "text": "busy", "times": 1}])");
  ASSERT_EQ(iface_.SetCmd(5008), QZ_SUCCESS);
  float* xyz = nullptr;
  // The first call passes on the camera's refusal of the depth.
  EXPECT_EQ(iface_.GetXYZ(&xyz), QZ_E_DEVICE_ERROR);
  // This trigger's depth has already been asked for, so the second call fails without an exchange
  // and leaves xyz null.
  EXPECT_EQ(iface_.GetXYZ(&xyz), QZ_E_IMAGE_PARTITION_ERROR);
  EXPECT_EQ(xyz, nullptr);
  ASSERT_EQ(iface_.SetCmd(5008), QZ_SUCCESS);
  // A new trigger fetches depth again, and the one-time refusal is spent.
  EXPECT_EQ(iface_.GetXYZ(&xyz), QZ_SUCCESS);
}

}  // namespace
