// The host processing chains of SQAPI::InterfaceGige on split images placed directly, behind a
// scripted device object: the steps the processing library is asked for (the stand-in's call log),
// the images handed out, the answers and the reports. Run with the processing library on the library
// path, without it, and with a library that lacks the sparse registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "datafuse_api.h"
#include "fake_device_gige.h"
#include "gige_interface_probe.h"
#include "interface_gige_test_access.h"
#include "log_capture.h"
#include "log_test_util.h"

namespace {

using SQAPI::InterfaceGigeTestAccess;
using Access = SQAPI::InterfaceGigeTestAccess;
using testutil::FakeDeviceFactory;
using testutil::FakeDeviceGige;
using testutil::InterfaceGigeProbe;

const bool kLibrary = testutil::LibraryFound();

// Depth d and amplitude d + 1 in every pixel, no 2-D image.
Access::Split Uniform(int width, int height, uint16_t d) {
  Access::Split s;
  s.width = width;
  s.height = height;
  s.depth.assign(static_cast<size_t>(width) * height, d);
  s.amplitude.assign(s.depth.size(), static_cast<uint16_t>(d + 1));
  return s;
}

// The split with a 3-channel 2-D image of its 3-D size, every byte b.
[[maybe_unused]] Access::Split WithRgb(Access::Split s, uint8_t b) {
  s.rgb_width = s.width;
  s.rgb_height = s.height;
  s.rgb.assign(static_cast<size_t>(s.width) * s.height * 3, b);
  return s;
}

class ProcessChain : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DATAFUSE_STANDIN_CALL_LOG", call_log_path().c_str(), 1);
    unsetenv("DATAFUSE_STANDIN_ANSWER");
    factory.script = [this](FakeDeviceGige& fake) { fake.info.rgb_enc_type = encode_type; };
    ASSERT_EQ(iface.OpenAt("192.0.2.10"), testutil::OpenAnswer()) << iface.GetLastError();
    fake = factory.last;
    ASSERT_NE(fake, nullptr);
    if (kLibrary) {
      void* handle = nullptr;
      ASSERT_EQ(SQAPI::datafuse::InitRoiAndBinning(&handle, IMAGE_SELECT_3D, 1.0f, 1.0f, 0, 0, 0, 0), 0);
      ASSERT_EQ(SQAPI::datafuse::InitRoiAndBinning(&handle, IMAGE_SELECT_2D, 1.0f, 1.0f, 0, 0, 0, 0), 0);
      Access::SetProcessingHandle(iface, handle);
    }
    log.Mark();
    std::ofstream(call_log_path(), std::ios::trunc).flush();
  }
  void TearDown() override {
    unsetenv("DATAFUSE_STANDIN_CALL_LOG");
    unsetenv("DATAFUSE_STANDIN_ANSWER");
  }
  void Params(const std::map<int, unsigned>& values) {
    std::lock_guard<std::mutex> lock(fake->mutex);
    for (const auto& v : values) fake->params[v.first] = v.second;
  }
  // Split images of width x height with the processed sizes equal to them.
  void Place(const Access::Split& split) {
    Access::PlaceSplit(iface, split);
    Access::SetProcessedSizes(iface, split.width, split.height, split.rgb_width, split.rgb_height);
  }
  std::string call_log_path() const { return dir.path() + "/calls.txt"; }
  // Names of the library calls since the last look.
  std::vector<std::string> Calls() {
    std::vector<std::string> names;
    std::ifstream in(call_log_path());
    for (std::string line; std::getline(in, line);) {
      names.push_back(line.substr(0, line.find('(')));
      lines.push_back(line);
    }
    std::ofstream(call_log_path(), std::ios::trunc).flush();
    return names;
  }

  testutil::TempDir dir;
  int encode_type = 0;
  testutil::LogCapture log;
  FakeDeviceFactory factory;
  InterfaceGigeProbe iface{factory.Make()};
  FakeDeviceGige* fake = nullptr;
  std::vector<std::string> lines;  // the full call lines read by Calls
};

// The cases by processing-library variant: any but the one lacking the sparse registration, that one,
// the full library, none.
using testutil::LibraryVariant;
using ProcessChainCommon = testutil::OnlyWith<ProcessChain, LibraryVariant::kFull, LibraryVariant::kNone>;
using ProcessChainLacking = testutil::OnlyWith<ProcessChain, LibraryVariant::kLacking>;
using ProcessChainFull = testutil::OnlyWith<ProcessChain, LibraryVariant::kFull>;
using ProcessChainNoLibrary = testutil::OnlyWith<ProcessChain, LibraryVariant::kNone>;

// Without host steps the split buffers go out; with distance-to-Z on, in software along the raw
// ray table; pixels the table does not reach become 0, and so do pixels out of the depth range.
TEST_F(ProcessChainCommon, MaskZeroConvertsDistanceInSoftwareAndPublishesTheSplitBuffers) {
  Access::SetMask(iface, 0);
  Params({{3002, 1}, {3003, 1}, {3011, 0}, {3104, 1}, {1061, 10}, {1011, 0}, {1012, 600}});
  Access::Split split = Uniform(4, 2, 1000);
  split.depth[1] = 2000;
  split.depth[2] = 0;
  Place(split);
  std::vector<float> rays(3 * 6, 0.0f);  // six of the eight pixels
  for (size_t i = 0; i < 6; ++i) rays[3 * i + 2] = 0.5f;
  Access::SetRawRays(iface, rays);

  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  const uint16_t* depth = Access::DepthBuffer(iface);
  const std::vector<uint16_t> got(depth, depth + 8);
  EXPECT_EQ(got, (std::vector<uint16_t>{510, 0, 0, 510, 510, 510, 0, 0})) << "no measurement stays none";
  const Access::Outputs out = Access::Published(iface), buffers = Access::SplitBuffers(iface);
  EXPECT_EQ(out.depth, buffers.depth);
  EXPECT_EQ(out.amplitude, buffers.amplitude);
  EXPECT_EQ(out.rgb, nullptr) << "2-D stream off";
  EXPECT_TRUE(log.Has('D', "Apply distance2Z"));
  EXPECT_TRUE(Calls().empty());

  // Distance-to-Z off: the pixels stay.
  Params({{3104, 0}});
  Place(Uniform(4, 2, 1000));
  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  EXPECT_EQ(Access::DepthBuffer(iface)[7], 1000);

  // The 2-D image of output format 4 never takes part.
  Params({{3011, 1}});
  Access::SetOutput2dFormat(iface, 4);
  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  EXPECT_EQ(Access::Published(iface).rgb, nullptr);
  Access::SetOutput2dFormat(iface, 8);
  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  EXPECT_EQ(Access::Published(iface).rgb, Access::SplitBuffers(iface).rgb);
}

// A registration step the library lacks fails like a step that answers non-zero.
TEST_F(ProcessChainLacking, SparseRegistrationMissingFromTheLibraryFails) {
  ASSERT_FALSE(SQAPI::datafuse::ApplyRgbDSparse);
  Access::SetMask(iface, 0x108);
  Params({{3002, 1}, {3003, 0}, {3011, 1}, {1077, 3}});
  Place(WithRgb(Uniform(8, 6, 600), 1));
  EXPECT_EQ(iface.ProcessImage(), QZ_E_PROCESS_IMAGE_FAILED);
  EXPECT_TRUE(log.Has('E', "ProcessImage ApplyRgbDApplyRgbDSparse"));
  EXPECT_EQ(Access::Published(iface).depth, nullptr) << "nothing was handed out before";
}

TEST_F(ProcessChainFull, FilterAloneRunsTheChainAndPublishesTheLibrarysImages) {
  Access::SetMask(iface, 0x100);
  Params({{3002, 1}, {3003, 1}, {3011, 0}});
  Place(Uniform(8, 6, 1234));
  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetSrcImage", "ApplyFilter", "GetDstImage"}));
  const Access::Outputs out = Access::Published(iface), buffers = Access::SplitBuffers(iface);
  ASSERT_NE(out.depth, nullptr);
  EXPECT_NE(out.depth, buffers.depth) << "the library's result";
  EXPECT_EQ(static_cast<const uint16_t*>(out.depth)[47], 1234);
  ASSERT_NE(out.amplitude, nullptr);
  EXPECT_EQ(static_cast<const uint16_t*>(out.amplitude)[0], 1235);
  EXPECT_EQ(out.rgb, nullptr);
}

TEST_F(ProcessChainFull, EveryWantedStreamInErrorAnswersMinus18WithNoImages) {
  Access::SetMask(iface, 0x100);
  Params({{3002, 1}, {3003, 1}, {3011, 1}});
  Place(WithRgb(Uniform(8, 6, 700), 9));
  ASSERT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  ASSERT_NE(Access::Published(iface).depth, nullptr);
  for (int type : {1, 2, 4}) Access::SetStreamError(iface, type, QZ_E_IMAGE_PARTITION_ERROR);
  Calls();
  EXPECT_EQ(iface.ProcessImage(), QZ_E_TIME_OUT);
  const Access::Outputs out = Access::Published(iface);
  EXPECT_EQ(out.depth, nullptr);
  EXPECT_EQ(out.amplitude, nullptr);
  EXPECT_EQ(out.rgb, nullptr);
  EXPECT_TRUE(Calls().empty());

  // One stream back: the chain runs with it alone.
  Access::SetStreamError(iface, 2, 0);
  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  EXPECT_EQ(Access::Published(iface).depth, nullptr);
  EXPECT_NE(Access::Published(iface).amplitude, nullptr);
  for (int type : {1, 2, 4}) Access::SetStreamError(iface, type, 0);
}

TEST_F(ProcessChainFull, AResultOfAnotherSizeIsNotHandedOutAndWarnedOncePerRun) {
  Access::SetMask(iface, 0x100);
  Params({{3002, 1}, {3003, 0}, {3011, 0}});
  Access::PlaceSplit(iface, Uniform(320, 240, 800));
  Access::SetProcessedSizes(iface, 640, 480, 0, 0);
  const std::string warning = "ProcessImage depth image size not match. real size [320 240]!=[640 480]";
  EXPECT_EQ(iface.ProcessImage(), QZ_E_IMAGE_SIZE_ERROR);
  EXPECT_EQ(Access::Published(iface).depth, nullptr);
  EXPECT_EQ(iface.ProcessImage(), QZ_E_IMAGE_SIZE_ERROR);
  EXPECT_EQ(log.Count('W', warning), 1);

  Access::SetProcessedSizes(iface, 320, 240, 0, 0);
  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  EXPECT_NE(Access::Published(iface).depth, nullptr);
  Access::SetProcessedSizes(iface, 640, 480, 0, 0);
  EXPECT_EQ(iface.ProcessImage(), QZ_E_IMAGE_SIZE_ERROR);
  EXPECT_EQ(log.Count('W', warning), 2) << "warned again after a frame passed";

  // The 3-D chain leaves the image out but answers 0.
  EXPECT_EQ(iface.ProcessImage3D(), QZ_SUCCESS);
  EXPECT_EQ(Access::Published(iface).depth, nullptr);
  EXPECT_TRUE(log.Has('W', "ProcessImage3D depth image size not match. real size [320 240]!=[640 480]"));
}

TEST_F(ProcessChainFull, AFailingGeometryStepAnswersMinus23AndIsReportedByCount) {
  Access::SetMask(iface, 0x102);
  Params({{3002, 1}, {3003, 0}, {3011, 0}});
  Place(Uniform(8, 6, 900));
  ASSERT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  const void* before = Access::Published(iface).depth;
  setenv("DATAFUSE_STANDIN_ANSWER", "ApplyRoiAndBinning=-1", 1);
  log.Mark();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(iface.ProcessImage(), QZ_E_PROCESS_IMAGE_FAILED);
  EXPECT_EQ(Access::Published(iface).depth, before) << "the images handed out stay";
  EXPECT_EQ(log.Count('D', "ProcessImage ApplyRoiAndBinning"), 3);
  EXPECT_EQ(log.Count('E', "ProcessImage ApplyRoiAndBinning"), 1);
  unsetenv("DATAFUSE_STANDIN_ANSWER");
  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  EXPECT_TRUE(log.Has('E', "ProcessImage ApplyRoiAndBinning 3"));
}

// The processed size the set-up reads back is the size of what the chain hands out: 3-D binning to
// half, filter and undistortion in the library.
TEST_F(ProcessChainFull, TheSetUpsProcessedSizeIsWhatTheChainHandsOut) {
  fake->version_flags.support_preget_imagesize = true;
  fake->image_size.tof_width = 64;
  fake->image_size.tof_height = 48;
  fake->image_size.rgb_width = 64;
  fake->image_size.rgb_height = 48;
  const float intrinsics[18] = {60.0f, 60.0f, 31.5f, 23.5f, -0.1f, 0.01f};
  std::copy(intrinsics, intrinsics + 18, fake->info.tof_intr);
  std::copy(intrinsics, intrinsics + 18, fake->info.rgb_intr);
  Params({{3002, 1}, {3003, 1}, {3011, 0}, {3007, 1}, {1025, 1}, {1077, 0}, {3104, 0}, {3015, 0}, {1045, 0}});
  Access::SetMask(iface, 0x106);
  ASSERT_EQ(iface.UpdateParams(true, 1), QZ_SUCCESS) << log.Since();
  const Access::Geometry g = Access::Read(iface);
  ASSERT_EQ(g.depth_width, 32);
  ASSERT_EQ(g.depth_height, 24);
  Access::PlaceSplit(iface, Uniform(64, 48, 1500));
  Calls();
  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS) << log.Since();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetSrcImage", "ApplyFilter", "ApplyRoiAndBinning", "ApplyUndistort",
                                               "GetDstImage"}));
  const Access::Outputs out = Access::Published(iface);
  ASSERT_NE(out.depth, nullptr);
  ASSERT_NE(out.amplitude, nullptr);
  EXPECT_EQ(static_cast<const uint16_t*>(out.depth)[12 * 32 + 16], 1500) << "the centre keeps its depth";
}

// Only the full chain converts distance to Z, and only through the library while steps run there.
TEST_F(ProcessChainFull, TheThreeDChainNeverConvertsDistance) {
  Access::SetMask(iface, 0x1);
  Params({{3002, 1}, {3003, 0}, {3011, 0}, {3104, 1}, {1061, 10}, {1011, 0}, {1012, 5000}});
  Place(Uniform(8, 6, 1000));
  Access::SetRawRays(iface, std::vector<float>(3 * 48, 0.5f));
  EXPECT_EQ(iface.ProcessImage3D(), QZ_SUCCESS);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetSrcImage", "GetDstImage"}));
  ASSERT_NE(Access::Published(iface).depth, nullptr);
  EXPECT_EQ(static_cast<const uint16_t*>(Access::Published(iface).depth)[0], 1000);
  EXPECT_EQ(Access::Published(iface).rgb, nullptr);

  iface.ProcessImage();
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "ApplyDepthToZ");
  EXPECT_NE(lines[lines.size() - 2].find("10, 0, 5000"), std::string::npos) << lines[lines.size() - 2];
  EXPECT_EQ(Access::DepthBuffer(iface)[0], 1000) << "no software conversion while the library converts";
}

struct ColourCase {
  const char* name;
  int encode_type;
  int source_rows_num, source_rows_den, channels;
  int code;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ProcessChainColour : public ProcessChainFull, public ::testing::WithParamInterface<ColourCase> {
 protected:
  void SetUp() override {
    encode_type = GetParam().encode_type;
    ProcessChainFull::SetUp();
  }
};

// The YUV 2-D images are converted by OpenCV's code for their layout after the 2-D binning.
TEST_P(ProcessChainColour, ConvertsByTheChannelCountOfTheSource) {
  const ColourCase& c = GetParam();
  Access::SetMask(iface, 0x10);
  Params({{3002, 0}, {3003, 0}, {3011, 1}, {1045, 1}});
  Access::Split split;
  split.rgb_width = 16;
  split.rgb_height = 12;
  split.rgb.assign(16 * 12 * c.source_rows_num / c.source_rows_den * c.channels, 128);
  Place(split);
  EXPECT_EQ(iface.ProcessImage(), QZ_SUCCESS);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetSrcImage", "ApplyRoiAndBinning", "ApplyConvertColor",
                                               "GetDstImage"}));
  const std::string rows = std::to_string(12 * c.source_rows_num / c.source_rows_den);
  EXPECT_NE(lines[0].find("{" + rows + " 16 0 " + std::to_string(c.channels) + " data})"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[2].find(", " + std::to_string(c.code) + ")"), std::string::npos) << lines[2];
  EXPECT_NE(Access::Published(iface).rgb, nullptr);
  EXPECT_EQ(Access::Published(iface).depth, nullptr);

  // The 2-D chain bins but converts nothing.
  EXPECT_EQ(iface.ProcessImage2D(), QZ_SUCCESS);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetSrcImage", "ApplyRoiAndBinning", "GetDstImage"}));
}

const ColourCase kColourCases[] = {{"Uyvy", 6, 1, 1, 2, 108}, {"Yv12", 5, 3, 2, 1, 98}};
INSTANTIATE_TEST_SUITE_P(Layouts, ProcessChainColour, ::testing::ValuesIn(kColourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

TEST_F(ProcessChainFull, TheW5ChainConvertsTheRawDepthWhenDepthIsOff) {
  Params({{3002, 0}, {3104, 0}});
  Place(Uniform(8, 6, 321));
  EXPECT_EQ(iface.ProcessW5Image(), QZ_SUCCESS);
  EXPECT_EQ(Calls(), std::vector<std::string>{"W5DepthtoZ"});
  EXPECT_NE(lines[0].find("{0 1})"), std::string::npos) << "attribute 0 not set: 1; " << lines[0];
  const void* depth = Access::Published(iface).depth;
  ASSERT_NE(depth, nullptr);
  EXPECT_NE(depth, Access::SplitBuffers(iface).depth);
  EXPECT_EQ(static_cast<const uint16_t*>(depth)[47], 321);
}

// Without the library: host steps cannot run (25, reported), the W5 chain hands the split images
// out unprocessed and answers -25 as frame processing does for the other types.
TEST_F(ProcessChainNoLibrary, WithoutTheLibraryStepsAnswer25AndW5FramesGoOutUnprocessed) {
  Access::SetMask(iface, 0x100);
  Params({{3002, 1}, {3003, 1}, {3011, 0}});
  Place(Uniform(8, 6, 500));
  EXPECT_EQ(iface.ProcessImage(), QZ_W_LOAD_DATAFUSELIB_ERROR);
  EXPECT_EQ(iface.ProcessImage2D(), QZ_SUCCESS) << "no 2-D step wanted";
  EXPECT_EQ(iface.ProcessImage3D(), QZ_W_LOAD_DATAFUSELIB_ERROR);
  EXPECT_EQ(log.Count('E', "ProcessImage " + iface.device_name() + " get func failed from dll when process image"),
            1);
  EXPECT_EQ(log.Count('E', "ProcessImage3D " + iface.device_name() + " get func failed from dll"), 1);

  Access::SetMask(iface, 0);
  Access::SetStreamError(iface, 2, QZ_E_IMAGE_PARTITION_ERROR);
  EXPECT_EQ(iface.ProcessW5Image(), QZ_E_LOAD_DATAFUSELIB_ERROR);
  const Access::Outputs out = Access::Published(iface), buffers = Access::SplitBuffers(iface);
  EXPECT_EQ(out.depth, buffers.depth);
  EXPECT_EQ(out.amplitude, nullptr) << "a stream in error";
  EXPECT_EQ(out.rgb, buffers.rgb);
  Access::SetStreamError(iface, 2, 0);
}

}  // namespace
