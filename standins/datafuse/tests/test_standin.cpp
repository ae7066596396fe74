// The stand-in's entry points against OpenCV doing the same work directly.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "datafuse.h"

namespace {

// Wraps the Mat as a record without copying pixels: depth and channel count go to separate fields
// and the data pointer is shared, so the Mat must outlive every call that reads the record.
QzMat Record(const cv::Mat& m) { return QzMat{m.rows, m.cols, m.depth(), m.channels(), m.data, 0}; }
// Rebuilds a Mat header over the record's buffer, joining depth and channels with CV_MAKETYPE;
// nothing is copied, so the view is valid only while that buffer lives.
cv::Mat View(const QzMat& r) { return cv::Mat(r.rows, r.cols, CV_MAKETYPE(r.type, r.channels), r.data); }

// A camera-like colour picture: gradients and shapes.
cv::Mat Picture(int width, int height) {
  cv::Mat m(height, width, CV_8UC3);
  for (int i = 0; i < height; ++i) {
    // BGR order: blue ramps with the column and green with the row, and red stays at 90; for width
    // 640, column 639 gives 639 * 255 / 640 = 254.
    for (int k = 0; k < width; ++k) m.at<cv::Vec3b>(i, k) = cv::Vec3b(uint8_t(k * 255 / width), uint8_t(i * 255 / height), 90);
  }
  // Thickness -1 fills the circle and the rectangle, which adds hard edges to the smooth ramps.
  cv::circle(m, {width / 3, height / 2}, height / 5, {20, 200, 240}, -1);
  cv::rectangle(m, {width / 2, height / 4}, {width * 3 / 4, height * 3 / 4}, {250, 40, 40}, -1);
  return m;
}

std::string ReadFile(const std::string& path) {
  // If the file cannot be opened, nothing is read and the result is an empty string.
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A handle with a 640 x 480 depth camera and a 640 x 480 colour camera, identical lenses, no offset.
class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The principal point (319.5, 239.5) is the exact centre of a 640 x 480 image; d_ holds five
    // coefficients in OpenCV order k1, k2, p1, p2, k3.
    k_ = (cv::Mat_<float>(3, 3) << 500, 0, 319.5f, 0, 500, 239.5f, 0, 0, 1);
    d_ = (cv::Mat_<float>(5, 1) << -0.1f, 0.02f, 0.001f, -0.001f, 0);
    // The handle starts null and is passed by address, so this call creates it.
    ASSERT_EQ(InitTofIntriMat(&h_, Record(k_), Record(d_), 640, 480), 0);
  }
  // A test may release the handle itself; either way h_ must end null, so ReleaseHandle is
  // expected to clear the caller's pointer.
  void TearDown() override {
    if (h_ != nullptr) {
      EXPECT_EQ(ReleaseHandle(&h_), 0);
    }
    EXPECT_EQ(h_, nullptr);
  }
  void InitColour(const cv::Mat& distortion) {
    // The colour camera gets the depth camera's matrix, an identity rotation and zero translation,
    // so both cameras coincide and only the distortion is chosen by the caller.
    const cv::Mat r = cv::Mat::eye(3, 3, CV_64F), t = cv::Mat::zeros(3, 1, CV_64F);
    ASSERT_EQ(InitRgbIntriMat(&h_, Record(k_), Record(distortion), Record(r), Record(t), 640, 480), 0);
  }
  void* h_ = nullptr;
  cv::Mat k_, d_;
};

TEST_F(StandinTest, GeometryAfterRoiAndBinningAndTheIntrinsicsFollow) {
  ASSERT_EQ(InitRoiAndBinning(&h_, IMAGE_SELECT_3D, 0, 0.5f, 0, 0, 640, 480), 0);
  int w = 0, hh = 0;
  // The last argument picks which steps the size reflects: 1 gives 640 * 0.5 = 320 by 240, and 0
  // gives the unprocessed 640 x 480.
  ASSERT_EQ(GetImageSize(h_, IMAGE_SELECT_3D, &w, &hh, 1), 0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(hh, 240);
  ASSERT_EQ(GetImageSize(h_, IMAGE_SELECT_3D, &w, &hh, 0), 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(hh, 480);
  // The ROI is given as two corners, (100, 40) and (500, 440), so the window is 400 x 400.
  ASSERT_EQ(InitRoiAndBinning(&h_, IMAGE_SELECT_3D, 1, 1, 100, 40, 500, 440), 0);
  ASSERT_EQ(GetImageSize(h_, IMAGE_SELECT_3D, &w, &hh, 1 | 2), 0);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(hh, 400);
  QzMat camera{}, distortion{};
  int model = 0;
  // After the ROI the principal point moves by the window's origin: 319.5 - 100 = 219.5 and 239.5
  // - 40 = 199.5, while the focal length stays 500 at scale 1; the floats come back as doubles.
  ASSERT_EQ(GetIntrinsicGeneric(h_, IMAGE_SELECT_3D, &camera, &distortion, &model, 1), 0);
  ASSERT_EQ(camera.type, CV_64F);
  const double* kk = static_cast<const double*>(camera.data);
  EXPECT_DOUBLE_EQ(kk[0], 500);
  EXPECT_DOUBLE_EQ(kk[2], 219.5);
  EXPECT_DOUBLE_EQ(kk[5], 199.5);
  // The model matches the five coefficients passed in SetUp.
  EXPECT_EQ(model, 5);
  // The float -0.1 widened to double is not exactly -0.1, hence the tolerance.
  EXPECT_NEAR(static_cast<const double*>(distortion.data)[0], -0.1, 1e-6);
  // No 2-D camera set up: its geometry is not known.
  EXPECT_NE(GetImageSize(h_, IMAGE_SELECT_2D, &w, &hh, 0), 0);
  // A second corner above and left of the first is refused.
  EXPECT_NE(InitRoiAndBinning(&h_, IMAGE_SELECT_3D, 1, 1, 10, 10, 5, 5), 0);
}

TEST_F(StandinTest, RoiAndBinningOfTheHeldImagesMatchTheGeometry) {
  ASSERT_EQ(InitRoiAndBinning(&h_, IMAGE_SELECT_3D, 1, 0.5f, 0, 0, 640, 480), 0);
  cv::Mat depth(480, 640, CV_16UC1);
  cv::randu(depth, 500, 3000);
  // An absent image: zero size, one channel and no data.
  const QzMat none{0, 0, 0, 1, nullptr, 0};
  // The same depth buffer is passed as both the depth and the second image, so both outputs get
  // binned.
  ASSERT_EQ(SetSrcImage(h_, Record(depth), Record(depth), none), 0);
  ASSERT_EQ(ApplyRoiAndBinning(h_, IMAGE_SELECT_3D), 0);
  QzMat d{}, a{}, c{};
  ASSERT_EQ(GetDstImage(h_, &d, &a, &c), 0);
  EXPECT_EQ(d.rows, 240);
  EXPECT_EQ(d.cols, 320);
  EXPECT_EQ(a.rows, 240);
  // No colour image was given, so the colour output has no data.
  EXPECT_EQ(c.data, nullptr);
  // Nearest binning at 0.5: output (10, 10) takes source (20, 20) exactly, so depth values are
  // never averaged.
  EXPECT_EQ(View(d).at<uint16_t>(10, 10), depth.at<uint16_t>(20, 20));  // nearest, no mixed depths
}

// Depth undistorted as OpenCV's nearest remap to the processed lens; a new lens gives new maps.
TEST_F(StandinTest, DepthUndistortionFollowsTheLens) {
  cv::Mat depth(480, 640, CV_16UC1);
  // randu's upper bound is exclusive, so depths run from 500 to 2999.
  cv::randu(depth, 500, 3000);
  const QzMat none{0, 0, 0, 1, nullptr, 0};
  // Both lenses are loaded into the same handle; the second pass fails if the maps built for the
  // first lens are reused.
  for (const float k1 : {-0.1f, 0.15f}) {
    d_.at<float>(0) = k1;
    ASSERT_EQ(InitTofIntriMat(&h_, Record(k_), Record(d_), 640, 480), 0);
    QzMat camera{}, distortion{};
    // Mode 2 returns the camera matrix the undistorted image is mapped to, and the reference
    // remaps to that matrix after converting it to double.
    ASSERT_EQ(GetIntrinsic(h_, IMAGE_SELECT_3D, &camera, &distortion, 2), 0);
    cv::Mat to_k;
    View(camera).convertTo(to_k, CV_64F);
    cv::Mat map1, map2, expected;
    cv::initUndistortRectifyMap(k_, d_, cv::Mat(), to_k, depth.size(), CV_32FC1, map1, map2);
    // Pixels that map outside the source become 0, so the comparison can demand zero differing
    // pixels.
    cv::remap(depth, expected, map1, map2, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar());

    ASSERT_EQ(SetSrcImage(h_, Record(depth), none, none), 0);
    ASSERT_EQ(ApplyUndistort(h_, IMAGE_SELECT_3D), 0);
    QzMat d{};
    ASSERT_EQ(GetDstImage(h_, &d, nullptr, nullptr), 0);
    ASSERT_EQ(d.rows, 480);
    EXPECT_EQ(cv::countNonZero(View(d) != expected), 0) << "k1 " << k1;
  }
}

TEST_F(StandinTest, DistanceBecomesZAlongTheRays) {
  cv::Mat depth(480, 640, CV_16UC1, cv::Scalar(2000));
  // A zero depth must stay 0 and must not become 0 + 10.
  depth.at<uint16_t>(5, 5) = 0;
  const QzMat none{0, 0, 0, 1, nullptr, 0};
  ASSERT_EQ(SetSrcImage(h_, Record(depth), none, none), 0);
  // The reference below shows 10 is added after the cosine and results above 1990 become 0; the
  // centre is 2000 * 1 + 10 = 2010, which is above 1990 and so gives 0.
  ASSERT_EQ(ApplyDepthToZ(h_, 10, 100, 1990), 0);
  QzMat d{};
  ASSERT_EQ(GetDstImage(h_, &d, nullptr, nullptr), 0);
  const cv::Mat z = View(d);
  // The reference: OpenCV's undistorted normalised point of the pixel.
  const auto expected = [&](int row, int col) {
    std::vector<cv::Point2f> in{cv::Point2f(float(col), float(row))}, out;
    cv::undistortPoints(in, out, k_, d_);
    // Z is distance times the cosine of the ray's angle to the optical axis, which is 1 / sqrt(1 +
    // x^2 + y^2) for the normalised undistorted point (x, y).
    const double cosine = 1.0 / std::sqrt(1.0 + out[0].x * out[0].x + out[0].y * out[0].y);
    const int v = static_cast<int>(2000 * float(cosine) + 10.f);
    return v > 1990 ? 0 : v;
  };
  EXPECT_EQ(z.at<uint16_t>(240, 320), 0) << "2010 lies above the range";
  // A tolerance of one count allows for float rounding on either side.
  EXPECT_NEAR(z.at<uint16_t>(0, 0), expected(0, 0), 1);
  EXPECT_NEAR(z.at<uint16_t>(100, 600), expected(100, 600), 1);
  EXPECT_EQ(z.at<uint16_t>(5, 5), 0) << "no measurement stays none";
}

TEST_F(StandinTest, ColourStepsAreOpenCvs) {
  InitColour(d_);
  const cv::Mat picture = Picture(640, 480);
  cv::Mat uyvy;
  {
    // UYVY of the picture (2 channels), made by hand from its YUV.
    cv::Mat yuv;
    cv::cvtColor(picture, yuv, cv::COLOR_BGR2YUV);
    uyvy.create(480, 640, CV_8UC2);
    for (int i = 0; i < 480; ++i) {
      for (int k = 0; k < 640; k += 2) {
        // YUV channels are Y, U, V; each pixel pair shares the first pixel's chroma and is packed
        // as (U, Y0), (V, Y1).
        const cv::Vec3b p0 = yuv.at<cv::Vec3b>(i, k), p1 = yuv.at<cv::Vec3b>(i, k + 1);
        uyvy.at<cv::Vec2b>(i, k) = cv::Vec2b(p0[1], p0[0]);
        uyvy.at<cv::Vec2b>(i, k + 1) = cv::Vec2b(p0[2], p1[0]);
      }
    }
  }
  const QzMat none{0, 0, 0, 1, nullptr, 0};
  ASSERT_EQ(SetSrcImage(h_, none, none, Record(uyvy)), 0);
  ASSERT_EQ(ApplyConvertColor(h_, cv::COLOR_YUV2BGR_UYVY), 0);
  QzMat c{};
  ASSERT_EQ(GetDstImage(h_, nullptr, nullptr, &c), 0);
  cv::Mat expected;
  cv::cvtColor(uyvy, expected, cv::COLOR_YUV2BGR_UYVY);
  // An infinity norm of 0 means every byte is equal.
  EXPECT_EQ(cv::norm(View(c), expected, cv::NORM_INF), 0);

  ASSERT_EQ(SetSrcImage(h_, none, none, Record(picture)), 0);
  ASSERT_EQ(ApplyUndistort(h_, IMAGE_SELECT_2D), 0);
  ASSERT_EQ(GetDstImage(h_, nullptr, nullptr, &c), 0);
  // The reference keeps k_ as the new camera matrix, so the colour image is undistorted without
  // being rescaled.
  cv::undistort(picture, expected, k_, d_, k_);
  EXPECT_EQ(cv::norm(View(c), expected, cv::NORM_INF), 0);
  // After undistortion the held colour image is three-channel BGR, so a UYVY conversion is
  // refused.
  EXPECT_NE(ApplyConvertColor(h_, cv::COLOR_YUV2BGR_UYVY), 0) << "a 3-channel image is no UYVY image";
}

TEST_F(StandinTest, RegistrationThroughTheExtrinsics) {
  InitColour(d_);
  const cv::Mat picture = Picture(640, 480);
  cv::Mat depth(480, 640, CV_16UC1, cv::Scalar(1500));
  // The top 100 rows have no depth.
  depth(cv::Rect(0, 0, 640, 100)).setTo(0);
  const QzMat none{0, 0, 0, 1, nullptr, 0};
  // Same lens, same place: the colour seen by each depth pixel is its own pixel.
  ASSERT_EQ(SetSrcImage(h_, Record(depth), none, Record(picture)), 0);
  ASSERT_EQ(ApplyRgbtoD(h_), 0);
  QzMat c{};
  ASSERT_EQ(GetDstImage(h_, nullptr, nullptr, &c), 0);
  const cv::Mat registered = View(c);
  EXPECT_EQ(registered.at<cv::Vec3b>(300, 400), picture.at<cv::Vec3b>(300, 400));
  // Depth pixels with no measurement get black instead of a colour.
  EXPECT_EQ(registered.at<cv::Vec3b>(50, 400), cv::Vec3b(0, 0, 0)) << "no depth, no colour";
  ASSERT_EQ(SetSrcImage(h_, Record(depth), none, Record(picture)), 0);
  ASSERT_EQ(ApplyRgbDSparse(h_), 0);
  QzMat d{};
  ASSERT_EQ(GetDstImage(h_, &d, nullptr, nullptr), 0);
  EXPECT_EQ(View(d).at<uint16_t>(300, 400), 1500);
  // A 2-D camera 100 mm to the side sees the depth shifted by f * 100 / 1500 pixels.
  const cv::Mat r = cv::Mat::eye(3, 3, CV_64F), t = (cv::Mat_<double>(3, 1) << -100, 0, 0);
  const cv::Mat no_distortion = cv::Mat::zeros(5, 1, CV_64F);
  // Both lenses are reloaded without distortion, so the shift is exact.
  ASSERT_EQ(InitTofIntriMat(&h_, Record(k_), Record(no_distortion), 640, 480), 0);
  ASSERT_EQ(InitRgbIntriMat(&h_, Record(k_), Record(no_distortion), Record(r), Record(t), 640, 480), 0);
  ASSERT_EQ(SetSrcImage(h_, Record(depth), none, Record(picture)), 0);
  ASSERT_EQ(ApplyRgbD(h_), 0);
  ASSERT_EQ(GetDstImage(h_, &d, nullptr, nullptr), 0);
  const cv::Mat moved = View(d);
  EXPECT_EQ(moved.at<uint16_t>(300, 600), 1500);
  EXPECT_EQ(moved.at<uint16_t>(300, 620), 0) << "the right edge moved left by 33 pixels";
  double extr_r[9], extr_t[3];
  ASSERT_EQ(GetExtrinsicParameters(h_, extr_r, extr_t, 0), 0);
  EXPECT_EQ(extr_t[0], -100);
  // With mode 4 the translation is zero, while mode 0 gives the extrinsics as loaded.
  ASSERT_EQ(GetExtrinsicParameters(h_, extr_r, extr_t, 4), 0);
  EXPECT_EQ(extr_t[0], 0) << "registered images share one camera";
}

TEST_F(StandinTest, CalibrationTextGivesTheIntrinsics) {
  const char* text = R"({"Intrs":{"Intr_TOF":[400,0,160,0,410,120,0,0,1],"distCoeffs_TOF":[0.1,0.01,0,0,0,0,0,0,0,0,0,0,0,0,9,9],
                         "Intr_RGB":[900,0,640,0,900,360,0,0,1]}})";
  ASSERT_EQ(InitIntriFromJsonString(&h_, text, 320, 240, 1280, 720), 0);
  QzMat camera{}, distortion{};
  int model = 0;
  ASSERT_EQ(GetIntrinsicGeneric(h_, IMAGE_SELECT_3D, &camera, &distortion, &model, 0), 0);
  EXPECT_DOUBLE_EQ(static_cast<const double*>(camera.data)[0], 400);
  EXPECT_DOUBLE_EQ(static_cast<const double*>(camera.data)[4], 410);
  EXPECT_EQ(distortion.rows * distortion.cols, 14) << "at most 14 coefficients";
  EXPECT_EQ(model, 14);
  int w = 0, hh = 0;
  ASSERT_EQ(GetImageSize(h_, IMAGE_SELECT_2D, &w, &hh, 0), 0);
  EXPECT_EQ(w, 1280);
  // Mode 4 gives the depth size after registration to the colour image, here 1280 x 720.
  ASSERT_EQ(GetImageSize(h_, IMAGE_SELECT_3D, &w, &hh, 4), 0) << "depth registered to the 2-D image";
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(hh, 720);
  // Refused in turn: text that does not parse, no Intrs key, Intrs not an object, and a camera
  // matrix of 3 values instead of 9.
  for (const char* bad : {"not json", "{}", R"({"Intrs":[1]})", R"({"Intrs":{"Intr_TOF":[1,2,3]}})"}) {
    EXPECT_NE(InitIntriFromJsonString(&h_, bad, 320, 240, 0, 0), 0) << bad;
  }
  EXPECT_NE(InitIntriFromJsonString(&h_, text, 0, 0, 1280, 720), 0) << "a depth camera without a size";
  ASSERT_EQ(GetImageSize(h_, IMAGE_SELECT_3D, &w, &hh, 0), 0);
  // Each refused text leaves the handle as the good text left it.
  EXPECT_EQ(w, 320) << "a refused text changes nothing";
}

TEST_F(StandinTest, BinningOfAYuvImageConvertsItFirst) {
  InitColour(d_);
  // The window is 0, 0, 0, 0; the size check at the end confirms the output is 320 x 240.
  ASSERT_EQ(InitRoiAndBinning(&h_, IMAGE_SELECT_2D, 1, 0.5f, 0, 0, 0, 0), 0);
  cv::Mat uyvy(480, 640, CV_8UC2);
  cv::randu(uyvy, 0, 255);
  const QzMat none{0, 0, 0, 1, nullptr, 0};
  ASSERT_EQ(SetSrcImage(h_, none, none, Record(uyvy)), 0);
  ASSERT_EQ(ApplyRoiAndBinning(h_, IMAGE_SELECT_2D), 0);
  // Binning has already produced BGR, so a second conversion succeeds without changing the image.
  ASSERT_EQ(ApplyConvertColor(h_, cv::COLOR_YUV2BGR_UYVY), 0) << "already converted";
  QzMat c{};
  ASSERT_EQ(GetDstImage(h_, nullptr, nullptr, &c), 0);
  cv::Mat bgr, expected;
  cv::cvtColor(uyvy, bgr, cv::COLOR_YUV2BGR_UYVY);
  // The reference converts before resizing, because resizing packed UYVY bytes would mix luma with
  // chroma.
  cv::resize(bgr, expected, {320, 240}, 0, 0, cv::INTER_AREA);
  ASSERT_EQ(c.channels, 3);
  EXPECT_EQ(cv::norm(View(c), expected, cv::NORM_INF), 0);
  int w = 0, hh = 0;
  ASSERT_EQ(GetImageSize(h_, IMAGE_SELECT_2D, &w, &hh, 1), 0);
  EXPECT_EQ(c.cols, w);
  EXPECT_EQ(c.rows, hh);
}

TEST_F(StandinTest, PointCloudHasThreeFloatsPerPixel) {
  cv::Mat depth(480, 640, CV_16UC1, cv::Scalar(1000));
  QzMat out{};
  ASSERT_EQ(W5GetPointCloud(h_, Record(depth), &out, REALTIME_W5ALGO_PARAMS{0, 1}), 0);
  ASSERT_EQ(out.channels, 3);
  ASSERT_EQ(out.type, CV_32F);
  const cv::Vec3f centre = View(out).at<cv::Vec3f>(240, 320);
  // The centre pixel is 0.5 px right of the principal point: X = 1000 * 0.5 / 500 = 1 mm.
  EXPECT_NEAR(centre[0], 1000 * 0.5 / 500, 0.01);
  EXPECT_FLOAT_EQ(centre[2], 1000);
  ASSERT_EQ(W5DepthtoZ(h_, Record(depth), &out, REALTIME_W5ALGO_PARAMS{1, 1}), 0);
  EXPECT_EQ(out.type, CV_16U);
  // The corner ray is steep, so its Z is below the 1000 mm distance.
  EXPECT_LT(View(out).at<uint16_t>(0, 0), 1000);
  // An 8-bit image is refused as depth.
  const QzMat wrong{480, 640, CV_8U, 1, depth.data, 0};
  EXPECT_NE(W5DepthtoZ(h_, wrong, &out, REALTIME_W5ALGO_PARAMS{1, 1}), 0);
}

TEST_F(StandinTest, FilterTextsChooseTheFilters) {
  cv::Mat depth(480, 640, CV_16UC1, cv::Scalar(1000));
  depth.at<uint16_t>(100, 100) = 3000;  // a flying pixel
  depth.at<uint16_t>(200, 200) = 0;     // a hole
  const QzMat none{0, 0, 0, 1, nullptr, 0};
  ASSERT_EQ(SetSrcImage(h_, Record(depth), none, none), 0);
  EXPECT_NE(ApplyFilter(h_, "{not json", false), 0);
  ASSERT_EQ(ApplyFilter(h_, "{}", false), 0);
  QzMat d{};
  ASSERT_EQ(GetDstImage(h_, &d, nullptr, nullptr), 0);
  EXPECT_EQ(View(d).at<uint16_t>(100, 100), 3000) << "no filter named";
  // Noise and fill levels of 1 fill the hole with the surrounding 1000 and change the flying
  // pixel.
  ASSERT_EQ(ApplyFilter(h_, R"({"filter_module":{"noise_level":1,"fill_level":1}})", false), 0);
  ASSERT_EQ(GetDstImage(h_, &d, nullptr, nullptr), 0);
  EXPECT_EQ(View(d).at<uint16_t>(200, 200), 1000);
  EXPECT_NE(View(d).at<uint16_t>(100, 100), 3000);
}

TEST(StandinImages, RotateTurnsInPlaceBothWays) {
  // The rows are [1 2 3] and [4 5 6]; clockwise gives three rows [4 1], [5 2], [6 3], written over
  // the same buffer while the record's rows and cols swap.
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};  // 2 rows x 3 cols
  QzMat m{2, 3, CV_8U, 1, pixels, 0};
  ASSERT_EQ(RotateImage(&m, true), 0);
  EXPECT_EQ(m.rows, 3);
  EXPECT_EQ(m.cols, 2);
  const uint8_t clockwise[6] = {4, 1, 5, 2, 6, 3};
  EXPECT_EQ(std::memcmp(pixels, clockwise, 6), 0);
  ASSERT_EQ(RotateImage(&m, false), 0);
  const uint8_t back[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(pixels, back, 6), 0);
  EXPECT_EQ(m.rows, 2);
  QzMat empty{2, 3, CV_8U, 1, nullptr, 0};
  // A record with no data is refused.
  EXPECT_NE(RotateImage(&empty, true), 0);
}

TEST(StandinImages, JpegIntoTheCallersBufferOnlyWhenTheSizeMatches) {
  std::vector<uint8_t> jpeg;
  const cv::Mat picture = Picture(64, 48);
  ASSERT_TRUE(cv::imencode(".jpg", picture, jpeg));
  const cv::Mat reference = cv::imdecode(jpeg, cv::IMREAD_COLOR);
  // Sixteen spare 0xAB bytes catch any write past 64 * 48 * 3.
  std::vector<uint8_t> buffer(64 * 48 * 3 + 16, 0xAB);
  QzMat m{48, 64, CV_8U, 3, buffer.data(), 0};
  ASSERT_EQ(JpegToImage(reinterpret_cast<char*>(jpeg.data()), int(jpeg.size()), &m), 0);
  EXPECT_EQ(cv::norm(cv::Mat(48, 64, CV_8UC3, buffer.data()), reference, cv::NORM_INF), 0);
  EXPECT_EQ(buffer.back(), 0xAB);
  // A record smaller than the picture: nothing written, not even inside it.
  std::fill(buffer.begin(), buffer.end(), 0xAB);
  QzMat small{40, 64, CV_8U, 3, buffer.data(), 0};
  EXPECT_NE(JpegToImage(reinterpret_cast<char*>(jpeg.data()), int(jpeg.size()), &small), 0);
  // Every byte is still 0xAB, so a failed decode writes nothing at all.
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAB), static_cast<long>(buffer.size()));
  QzMat grey{48, 64, CV_8U, 1, buffer.data(), 0};
  // A one-channel record receives the same grey image that IMREAD_GRAYSCALE decodes.
  ASSERT_EQ(JpegToImage(reinterpret_cast<char*>(jpeg.data()), int(jpeg.size()), &grey), 0);
  EXPECT_EQ(cv::norm(cv::Mat(48, 64, CV_8UC1, buffer.data()), cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE), cv::NORM_INF), 0);
  EXPECT_NE(JpegToImage(reinterpret_cast<char*>(jpeg.data()), 10, &m), 0) << "a cut JPEG";
}

TEST(StandinImages, SaveImageWritesAFile) {
  char folder[] = "/tmp/datafuse_save_XXXXXX";
  // mkdtemp replaces the XXXXXX and creates a folder only this test uses.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const cv::Mat picture = Picture(32, 24);
  const std::string path = std::string(folder) + "/p.png";
  ASSERT_EQ(SaveImage(Record(picture), path.c_str()), 0);
  // PNG is lossless, so the file must read back identical.
  EXPECT_EQ(cv::norm(cv::imread(path), picture, cv::NORM_INF), 0);
  // A missing subfolder makes the write fail.
  EXPECT_NE(SaveImage(Record(picture), (std::string(folder) + "/missing/p.png").c_str()), 0);
  unlink(path.c_str());
  rmdir(folder);
}

// Test hooks: the call log, forced answers and the version text, all read at each call.
TEST(StandinHooks, CallLogForcedAnswersAndVersion) {
  char path[] = "/tmp/datafuse_calls_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the path is needed, so the descriptor is closed at once.
  close(fd);
  setenv("DATAFUSE_STANDIN_CALL_LOG", path, 1);
  void* h = nullptr;
  ASSERT_EQ(InitRoiAndBinning(&h, IMAGE_SELECT_2D, 1, 0.25f, 0, 0, 0, 0), 0);
  // Names each entry point whose return value is forced; an entry point that is not listed still
  // does its normal work.
  setenv("DATAFUSE_STANDIN_ANSWER", "ApplyUndistort=-7,GetImageSize=-3", 1);
  int w = 0, hh = 0;
  EXPECT_EQ(GetImageSize(h, IMAGE_SELECT_2D, &w, &hh, 1), -3);
  unsetenv("DATAFUSE_STANDIN_ANSWER");
  EXPECT_NE(GetImageSize(h, IMAGE_SELECT_2D, &w, &hh, 1), -3);
  EXPECT_EQ(std::string(GetLibVersion()), "1.0.0 Datafuse stand-in");
  setenv("DATAFUSE_STANDIN_VERSION", "1.2.12", 1);
  EXPECT_EQ(std::string(GetLibVersion()), "1.2.12");
  unsetenv("DATAFUSE_STANDIN_VERSION");
  EXPECT_EQ(ReleaseHandle(&h), 0);
  unsetenv("DATAFUSE_STANDIN_CALL_LOG");
  EXPECT_EQ(GetGpuEnable(), false);
  const std::string log = ReadFile(path);
  unlink(path);
  EXPECT_NE(log.find("InitRoiAndBinning("), std::string::npos) << log;
  EXPECT_NE(log.find(", 1, 1, 0.25, 0, 0, 0, 0)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GetImageSize("), std::string::npos) << log;
  EXPECT_NE(log.find("GetLibVersion()\n"), std::string::npos) << log;
  // GetGpuEnable was called after the log variable was removed, so it must not appear.
  EXPECT_EQ(log.find("GetGpuEnable"), std::string::npos) << "logged after the log was switched off";
}

}  // namespace
