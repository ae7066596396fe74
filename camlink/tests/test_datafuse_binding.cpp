// The binding against the processing-library stand-in, run twice: with the full library and with the
// variant that lacks the names in QZ_TEST_LACKING_NAMES (the library is found on the library path).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datafuse_api.h"
#include "jpeg_decode.h"
#include "jpeg_fixture.h"
#include "library_variant.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "qz_camera_api.h"

namespace {

using testutil::Destination;

// Blank-separated names from QZ_TEST_LACKING_NAMES, and only under the lacking variant; under the
// full one the set is empty, so every name counts as present.
std::set<std::string> Lacking() {
  std::set<std::string> names;
  if (testutil::Library() != testutil::LibraryVariant::kLacking) return names;
  std::istringstream in(QZ_TEST_LACKING_NAMES);
  for (std::string n; in >> n;) names.insert(n);
  return names;
}

bool Lacks(const std::string& name) { return Lacking().count(name) != 0; }

// The stand-in's call log in a fresh folder, for this test only.
class BindingTest : public ::testing::Test {
 protected:
  // Each test gets its own call-log file, handed to the library through DATAFUSE_STANDIN_CALL_LOG,
  // and a 640x480 picture with its JPEG encoding.
  void SetUp() override {
    calls_ = dir_.path() + "/calls.txt";
    setenv("DATAFUSE_STANDIN_CALL_LOG", calls_.c_str(), 1);
    picture_ = testutil::CameraPicture(640, 480);
    jpeg_ = testutil::Jpeg(picture_);
  }
  void TearDown() override {
    // Cleared so a canned answer set by one test does not reach the next.
    unsetenv("DATAFUSE_STANDIN_CALL_LOG");
    unsetenv("DATAFUSE_STANDIN_ANSWER");
  }
  std::string Calls() const { return testutil::ReadFile(calls_); }
  int Decode(QzMat* out) { return SQAPI::JpegDecode(jpeg_.data(), static_cast<int>(jpeg_.size()), out); }

  testutil::TempDir dir_;
  std::string calls_;
  cv::Mat picture_;
  std::vector<uint8_t> jpeg_;
};

TEST_F(BindingTest, EveryNameTheLibraryHasIsBound) {
  ASSERT_TRUE(SQAPI::datafuse::Loaded());
  int names = 0;
// Expanded once per entry point of QZ_DATAFUSE_LOAD_TIME_ENTRY_POINTS: it counts it and requires
// the bound pointer to be set exactly when the variant has the name.
#define QZ_CHECK(name, result, arguments)                                    \
  ++names;                                                                    \
  EXPECT_EQ(static_cast<bool>(SQAPI::datafuse::name), !Lacks(#name)) << #name;
  QZ_DATAFUSE_LOAD_TIME_ENTRY_POINTS(QZ_CHECK)
#undef QZ_CHECK
  EXPECT_EQ(names, 34);
  // Bound at each call, and working through the binding.
  const auto cloud = SQAPI::datafuse::BindW5GetPointCloud();
  // W5GetPointCloud is bound on request, not at load, and follows the same presence rule.
  ASSERT_EQ(static_cast<bool>(cloud), !Lacks("W5GetPointCloud"));
  EXPECT_FALSE(SQAPI::mpp::Loaded());
  // Binding alone must leave the call log empty.
  EXPECT_EQ(Calls(), "") << "binding calls nothing";
}

TEST_F(BindingTest, EntryPointsCallTheLibrary) {
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  // A 2x3 matrix; rotating swaps its dimensions, so rows becomes 3.
  QzMat m{2, 3, 0, 1, pixels, 0};
  ASSERT_TRUE(SQAPI::datafuse::RotateImage);
  EXPECT_EQ(SQAPI::datafuse::RotateImage(&m, true), 0);
  EXPECT_EQ(m.rows, 3);
  void* handle = nullptr;
  ASSERT_EQ(SQAPI::datafuse::InitRoiAndBinning(&handle, IMAGE_SELECT_3D, 1.f, 0.5f, 0, 0, 0, 0), 0);
  ASSERT_NE(handle, nullptr);
  // ApplyFilter is made to answer -23, which must come back through the binding unchanged.
  setenv("DATAFUSE_STANDIN_ANSWER", "ApplyFilter=-23", 1);
  EXPECT_EQ(SQAPI::datafuse::ApplyFilter(handle, "{}", false), -23);
  EXPECT_EQ(SQAPI::datafuse::ReleaseHandle(&handle), 0);
  const std::string calls = Calls();
  // The library writes each call with its arguments to the call log.
  EXPECT_NE(calls.find("RotateImage({2 3 0 1 data}, true)\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("ApplyFilter("), std::string::npos) << calls;
  EXPECT_NE(calls.find(", \"{}\", false)\n"), std::string::npos) << calls;
}

TEST_F(BindingTest, ChoiceOneDecodesThroughTheLibraryOrFallsBack) {
  testutil::LogCapture log;
  std::vector<uint8_t> buffer(480 * 640 * 3);
  QzMat out = Destination(480, 640, 3, buffer.data());
  // Method 1 asks for decoding through the library.
  ASSERT_EQ(SqSetJpegDecodeMethod(1), QZ_SUCCESS);
  ASSERT_EQ(Decode(&out), 0);
  // Whichever path decoded, the largest pixel difference from OpenCV's decode of the same JPEG
  // must be 0.
  EXPECT_EQ(cv::norm(cv::Mat(480, 640, CV_8UC3, buffer.data()), cv::imdecode(jpeg_, cv::IMREAD_COLOR), cv::NORM_INF),
            0);
  // Without JpegToImage the decode falls back to TurboJPEG with one warning and the global method
  // becomes 0; with it, the library decodes and TurboJPEG stays unused.
  if (Lacks("JpegToImage")) {
    EXPECT_EQ(log.Count('W', "JPEG_DECODE_DF failed, use JPEG_DECODE_TURBOJPEG"), 1) << log.Since();
    EXPECT_EQ(SQAPI::g_jpeg_decode_method.load(), 0);
    EXPECT_EQ(Calls().find("JpegToImage"), std::string::npos);
    EXPECT_TRUE(log.Has('D', "tj_JpegToRgb"));
  } else {
    EXPECT_EQ(log.Count('W', "JPEG_DECODE_DF failed"), 0) << log.Since();
    EXPECT_EQ(SQAPI::g_jpeg_decode_method.load(), 1);
    EXPECT_NE(Calls().find("JpegToImage("), std::string::npos) << Calls();
    EXPECT_FALSE(log.Has('D', "tj_JpegToRgb")) << "TurboJPEG not used";
  }
}

using BindingTestFull = testutil::OnlyWith<BindingTest, testutil::LibraryVariant::kFull>;

// Runs only with the full library. A forced -1 from JpegToImage makes the first decode fall back
// and sets the method to 0, so the second decode goes straight to TurboJPEG although the library
// would now succeed.
TEST_F(BindingTestFull, ALibraryDecodeFailureSwitchesToTurboJpegForGood) {
  testutil::LogCapture log;
  std::vector<uint8_t> buffer(480 * 640 * 3);
  QzMat out = Destination(480, 640, 3, buffer.data());
  ASSERT_EQ(SqSetJpegDecodeMethod(1), QZ_SUCCESS);
  setenv("DATAFUSE_STANDIN_ANSWER", "JpegToImage=-1", 1);
  ASSERT_EQ(Decode(&out), 0);
  EXPECT_EQ(log.Count('W', "JPEG_DECODE_DF failed, use JPEG_DECODE_TURBOJPEG"), 1) << log.Since();
  EXPECT_EQ(SQAPI::g_jpeg_decode_method.load(), 0);
  unsetenv("DATAFUSE_STANDIN_ANSWER");
  ASSERT_EQ(Decode(&out), 0);
  // Two lines: the fallback decode and the next one.
  EXPECT_EQ(log.Count('D', "tj_JpegToRgb"), 2);
  const std::string calls = Calls();
  // find equals rfind only when JpegToImage occurs once.
  EXPECT_EQ(calls.find("JpegToImage"), calls.rfind("JpegToImage")) << "called once only:\n" << calls;
  EXPECT_EQ(cv::norm(cv::Mat(480, 640, CV_8UC3, buffer.data()), cv::imdecode(jpeg_, cv::IMREAD_COLOR), cv::NORM_INF),
            0);
}

TEST_F(BindingTest, TheChosenVersionTextIsLogged) {
  // The library reports this version; setting the log output must ask for it with GetLibVersion
  // and log the text.
  setenv("DATAFUSE_STANDIN_VERSION", "1.2.12", 1);
  testutil::TempDir logs;
  EXPECT_EQ(SqSetInfoOutput(0, false, logs.path().c_str(), 0), QZ_SUCCESS);
  unsetenv("DATAFUSE_STANDIN_VERSION");
  const std::string log = testutil::ReadFile(logs.path() + "/qz_camera.log");
  EXPECT_NE(log.find("DataFuse version:1.2.12\n"), std::string::npos) << log;
  EXPECT_NE(Calls().find("GetLibVersion()\n"), std::string::npos) << Calls();
}

}  // namespace
