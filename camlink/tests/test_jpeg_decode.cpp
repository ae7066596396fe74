// JPEG decoding and the binding without the processing library (this program finds none).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafuse_api.h"
#include "dynamic_library.h"
#include "jpeg_decode.h"
#include "jpeg_fixture.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "qz_camera_api.h"

namespace {

using testutil::Destination;
using testutil::LogCapture;

// Also true when tail is empty. A tail longer than s gives false without calling compare.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Error lines since the mark whose message ends with tail.
int ErrorLinesEndingWith(const LogCapture& log, const std::string& tail) {
  int n = 0;
  // rfind with position 0 tests for the "[E" prefix, so only error-level lines are counted. Only
  // lines logged since the last Mark are scanned.
  for (const std::string& l : testutil::Lines(log.Since())) n += (l.rfind("[E", 0) == 0 && EndsWith(l, tail)) ? 1 : 0;
  return n;
}

// Decodes one 640x480 generated picture. reference_ is OpenCV's BGR decode of the same JPEG, for
// byte-for-byte comparison.
class JpegDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    picture_ = testutil::CameraPicture(640, 480);
    jpeg_ = testutil::Jpeg(picture_);
    reference_ = cv::imdecode(jpeg_, cv::IMREAD_COLOR);
    // The failure counts are process-wide: a good decode first, for cases that share a process.
    std::vector<uint8_t> buffer(480 * 640 * 3);
    // A good decode first resets the process-wide failure count, and Mark makes each test's log
    // counts start after that decode.
    QzMat out = Destination(480, 640, 3, buffer.data());
    ASSERT_EQ(Decode(&out), 0);
    log_.Mark();
  }
  int Decode(QzMat* out) { return SQAPI::JpegDecode(jpeg_.data(), static_cast<int>(jpeg_.size()), out); }
  LogCapture log_;
  cv::Mat picture_, reference_;
  std::vector<uint8_t> jpeg_;
};

TEST_F(JpegDecodeTest, ColourIntoAThreeChannelDestinationGivesImdecodesBgr) {
  std::vector<uint8_t> buffer(480 * 640 * 3);
  QzMat out = Destination(480, 640, 3, buffer.data());
  ASSERT_EQ(Decode(&out), 0);
  // An infinity norm of 0 means every byte equals the reference.
  EXPECT_EQ(cv::norm(cv::Mat(480, 640, CV_8UC3, buffer.data()), reference_, cv::NORM_INF), 0);
  EXPECT_EQ(out.rows, 480);
  EXPECT_EQ(out.cols, 640);
  EXPECT_EQ(out.channels, 3);
  // A successful decode logs one debug line and an info line naming turbojpeg.
  EXPECT_EQ(log_.Count('D', "tj_JpegToRgb"), 1);
  EXPECT_TRUE(log_.Has('I', "turbojpeg ")) << log_.Since();
}

TEST_F(JpegDecodeTest, OneChannelDestinationDecodesGrey) {
  std::vector<uint8_t> buffer(480 * 640);
  QzMat out = Destination(480, 640, 1, buffer.data());
  ASSERT_EQ(Decode(&out), 0);
  EXPECT_EQ(cv::norm(cv::Mat(480, 640, CV_8UC1, buffer.data()), cv::imdecode(jpeg_, cv::IMREAD_GRAYSCALE),
                     cv::NORM_INF),
            0);
}

struct SizeCase {
  const char* name;
  int rows, cols, channels, type;
  const char* line;  // the error line's message
};

class JpegSizeCheckTest : public JpegDecodeTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(JpegSizeCheckTest, RefusesWithTheByteCounts) {
  const SizeCase& c = GetParam();
  // The buffer is twice the declared size plus 64 and filled with 0x5A, so a write anywhere, even
  // past the declared size, changes a byte.
  std::vector<uint8_t> buffer(static_cast<size_t>(c.rows) * c.cols * c.channels * 2 + 64, 0x5A);
  QzMat out = Destination(c.rows, c.cols, c.channels, buffer.data(), c.type);
  EXPECT_EQ(Decode(&out), -1);
  EXPECT_EQ(log_.Count('E', c.line), 1) << log_.Since();
  EXPECT_TRUE(ErrorLinesEndingWith(log_, c.line) == 1) << "the line ends with the counts";
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x5A), static_cast<long>(buffer.size())) << "nothing written";
  EXPECT_EQ(out.rows, c.rows);
  EXPECT_EQ(out.type, c.type);
}

// Each line compares the decoded byte count with the destination's byte count. Colour needs
// 480·640·3 = 921600, and 600 columns give 864000. Type 2 doubles the destination: 1843200. Grey
// needs 480·640 = 307200, while two channels give 614400, or 204800 for 160 rows.
INSTANTIATE_TEST_SUITE_P(
    Destinations, JpegSizeCheckTest,
    ::testing::Values(SizeCase{"Narrower", 480, 600, 3, 0, "tj_JpegToRgb  input size not match.921600!=864000"},
                      SizeCase{"SixteenBit", 480, 640, 3, 2, "tj_JpegToRgb  input size not match.921600!=1843200"},
                      // Grey decoding writes 1 byte per pixel; a 2-channel record never passes.
                      SizeCase{"TwoChannels", 480, 640, 2, 0, "tj_JpegToRgb  input size not match.307200!=614400"},
                      SizeCase{"TwoChannelsFewerPixels", 160, 640, 2, 0,
                               "tj_JpegToRgb  input size not match.307200!=204800"},
                      SizeCase{"GreySixteenBit", 480, 640, 1, 2, "tj_JpegToRgb  input size not match.307200!=614400"}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Only the byte count is checked: 640·480·3 equals 480·640·3. The buffer then holds the image in
// 480x640 row order.
TEST_F(JpegDecodeTest, SwappedRowsAndColsPassTheByteCheck) {
  std::vector<uint8_t> buffer(480 * 640 * 3);
  QzMat out = Destination(640, 480, 3, buffer.data());
  ASSERT_EQ(Decode(&out), 0);
  EXPECT_EQ(cv::norm(cv::Mat(480, 640, CV_8UC3, buffer.data()), reference_, cv::NORM_INF), 0);
}

TEST_F(JpegDecodeTest, NullDataAnswersMinusOneSilently) {
  // A null destination buffer and a null QzMat both return -1 without writing any log record.
  QzMat out = Destination(480, 640, 3, nullptr);
  EXPECT_EQ(Decode(&out), -1);
  EXPECT_EQ(SQAPI::JpegDecode(jpeg_.data(), static_cast<int>(jpeg_.size()), nullptr), -1);
  EXPECT_EQ(log_.Records(), 0) << log_.Since();
}

TEST_F(JpegDecodeTest, RepeatedHeaderFailuresAreSummedUpAtTheNextSuccess) {
  std::vector<uint8_t> buffer(480 * 640 * 3);
  QzMat out = Destination(480, 640, 3, buffer.data());
  // The first 200 bytes with the first byte zeroed fail header parsing.
  std::vector<uint8_t> corrupt(jpeg_.begin(), jpeg_.begin() + 200);
  corrupt[0] = 0x00;  // no SOI marker
  const std::string message = " tj_JpegToRgb tjDecompressHeader3 failed. error:";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SQAPI::JpegDecode(corrupt.data(), static_cast<int>(corrupt.size()), &out), -1);
  // Every failure logs a debug line, but only the first of a run logs an error. The next success
  // then logs one error line ending with the run's count, " 3".
  EXPECT_EQ(log_.Count('D', message), 3) << log_.Since();
  EXPECT_EQ(log_.Count('E', message), 1) << log_.Since();
  log_.Mark();
  ASSERT_EQ(Decode(&out), 0);
  EXPECT_EQ(log_.Count('E', message), 1) << log_.Since();
  EXPECT_EQ(ErrorLinesEndingWith(log_, " 3"), 1) << log_.Since();
  // The count went back to 0: one failure and a success give one error line and no summary, and a
  // later single failure is an error line again.
  for (int round = 0; round < 2; ++round) {
    // A fresh mark each round, so the single error line is counted per round.
    log_.Mark();
    EXPECT_EQ(SQAPI::JpegDecode(corrupt.data(), static_cast<int>(corrupt.size()), &out), -1);
    ASSERT_EQ(Decode(&out), 0);
    EXPECT_EQ(log_.Count('E', message), 1) << log_.Since();
  }
}

TEST_F(JpegDecodeTest, CutJpegFailsTheDecompression) {
  std::vector<uint8_t> buffer(480 * 640 * 3);
  QzMat out = Destination(480, 640, 3, buffer.data());
  std::vector<uint8_t> cut(jpeg_.begin(), jpeg_.begin() + jpeg_.size() / 2);
  EXPECT_EQ(SQAPI::JpegDecode(cut.data(), static_cast<int>(cut.size()), &out), -1);
  EXPECT_EQ(log_.Count('E', "tj_JpegToRgb tjDecompress2 from jpeg failed"), 1) << log_.Since();
}

TEST_F(JpegDecodeTest, UnknownChoiceRefusesAndChoiceOneFallsBackWithoutTheLibrary) {
  std::vector<uint8_t> buffer(480 * 640 * 3);
  QzMat out = Destination(480, 640, 3, buffer.data());
  // An unknown method number makes Decode return -1 without logging anything.
  SQAPI::g_jpeg_decode_method = 7;
  EXPECT_EQ(Decode(&out), -1);
  EXPECT_EQ(log_.Records(), 0);
  EXPECT_EQ(SqSetJpegDecodeMethod(1), QZ_SUCCESS);
  EXPECT_TRUE(log_.Has('W', "JPEG_DECODE_METHOD: 1"));
  // Method 1 has no library here. The decode falls back to TurboJPEG, warns once and sets the
  // global to 0, so the next decode logs no new warning.
  ASSERT_EQ(Decode(&out), 0);
  EXPECT_EQ(log_.Count('W', "JPEG_DECODE_DF failed, use JPEG_DECODE_TURBOJPEG"), 1);
  EXPECT_EQ(SQAPI::g_jpeg_decode_method.load(), 0);
  EXPECT_EQ(cv::norm(cv::Mat(480, 640, CV_8UC3, buffer.data()), reference_, cv::NORM_INF), 0);
  ASSERT_EQ(Decode(&out), 0);
  EXPECT_EQ(log_.Count('W', "JPEG_DECODE_DF failed"), 1) << "the choice is TurboJPEG now";
}

TEST_F(JpegDecodeTest, MppCannotBeChosenAndCallsNothing) {
  // Method 2 is refused because rkmpp.so does not load, and the method stays 0.
  EXPECT_EQ(SqSetJpegDecodeMethod(2), QZ_E_NOT_SUPPORT);
  EXPECT_TRUE(log_.Has('W', "load rkmpp.so failed: "));
  EXPECT_EQ(SQAPI::g_jpeg_decode_method.load(), 0);
  std::vector<uint8_t> buffer(480 * 640 * 3);
  QzMat out = Destination(480, 640, 3, buffer.data());
  log_.Mark();
  // Called directly without the library, the MPP decoder returns -1 and logs nothing.
  EXPECT_EQ(SQAPI::rkmpp_JpegToRgb(jpeg_.data(), static_cast<int>(jpeg_.size()), &out), -1);
  EXPECT_EQ(log_.Records(), 0);
  // Through JpegDecode the MPP failure falls back to TurboJPEG.
  SQAPI::g_jpeg_decode_method = 2;
  ASSERT_EQ(Decode(&out), 0);
  EXPECT_EQ(log_.Count('W', "JPEG_DECODE_RKMPP failed, use JPEG_DECODE_TURBOJPEG"), 1);
  EXPECT_EQ(SQAPI::g_jpeg_decode_method.load(), 0);
}

TEST(JpegDecodeMethod, OutOfRangeValuesAreRefusedAndChangeNothing) {
  // Starts at 1 to show that refused values keep the earlier choice. The test ends by setting 0,
  // so later tests in the process use TurboJPEG.
  ASSERT_EQ(SqSetJpegDecodeMethod(1), QZ_SUCCESS);
  for (int method : {-1, -100, 3, 99}) {
    EXPECT_EQ(SqSetJpegDecodeMethod(method), QZ_E_NOT_SUPPORT) << method;
    EXPECT_EQ(SQAPI::g_jpeg_decode_method.load(), 1) << method;
  }
  EXPECT_EQ(SqSetJpegDecodeMethod(0), QZ_SUCCESS);
  EXPECT_EQ(SQAPI::g_jpeg_decode_method.load(), 0);
}

TEST(BindingWithoutTheLibrary, EveryEntryPointIsEmpty) {
  EXPECT_FALSE(SQAPI::datafuse::Loaded());
  EXPECT_EQ(SQAPI::GetDatafuseLibrary()->module(), nullptr);
  int bound = 0, names = 0;
// An X-macro applied to each entry-point name. It counts the names and the function pointers that
// are non-null; none are bound, since the library is not loaded.
#define QZ_COUNT(name, result, arguments) \
  ++names;                                 \
  bound += SQAPI::datafuse::name ? 1 : 0;
  QZ_DATAFUSE_LOAD_TIME_ENTRY_POINTS(QZ_COUNT)
#undef QZ_COUNT
  EXPECT_EQ(names, 34);
  EXPECT_EQ(bound, 0);
  EXPECT_FALSE(SQAPI::datafuse::BindW5GetPointCloud());
  int mpp_names = 0, mpp_bound = 0;
#define QZ_COUNT(name, result, arguments) \
  ++mpp_names;                             \
  mpp_bound += SQAPI::mpp::name ? 1 : 0;
  QZ_MPP_ENTRY_POINTS(QZ_COUNT)
#undef QZ_COUNT
  EXPECT_EQ(mpp_names, 21);
  EXPECT_EQ(mpp_bound, 0);
  EXPECT_FALSE(SQAPI::mpp::Loaded());
  bool on = true;
  // Without the library, SqGetGpuEnable returns the load warning and sets its output to false.
  EXPECT_EQ(SqGetGpuEnable(&on), QZ_W_LOAD_DATAFUSELIB_ERROR);
  EXPECT_FALSE(on);
}

}  // namespace
