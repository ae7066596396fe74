// The ray table: FillRayTable against its defining cases and against OpenCV's undistortion, and the
// failure lines of InterfaceGige::Undistort.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/ray_table.h"
#include "interface_gige.h"
#include "log_capture.h"
#include "ray_table_reference.h"

namespace {

using SQAPI::FillRayTable;
using SQAPI::IntrinsicsArray;
using SQAPI::QzIntrinsicParameters;
using SQAPI::RayTableFill;
using testutil::Parameters;

// A 640 × 480 grid with the centre pixel at (320, 240) in the tests below.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Three floats per pixel. Every table built here must report kFilled.
std::vector<float> Table(const QzIntrinsicParameters& p) {
  std::vector<float> rays(3 * static_cast<size_t>(p.width) * p.height, 0.0f);
  EXPECT_EQ(FillRayTable(rays.data(), p), RayTableFill::kFilled);
  return rays;
}

// Row-major layout: pixel (row, col) starts at float (row × width + col) × 3.
const float* Entry(const std::vector<float>& rays, int width, int row, int col) {
  return &rays[(static_cast<size_t>(row) * width + col) * 3];
}

TEST(RayTable, WithoutDistortionEachEntryIsThePixelOnTheNormalisedPlane) {
  IntrinsicsArray record;
  const QzIntrinsicParameters p = Parameters(record, kWidth, kHeight, 500, 320, 240);
  ASSERT_EQ(p.distortion_model, 5);
  const std::vector<float> rays = Table(p);
  // With focal length 500 and centre (320, 240), the first two floats are ((col − 320) / 500, (row
  // − 240) / 500). The third float is 1 / sqrt(1 + x² + y²).
  const float* centre = Entry(rays, kWidth, 240, 320);
  EXPECT_EQ(centre[0], 0.0f);
  EXPECT_EQ(centre[1], 0.0f);
  EXPECT_EQ(centre[2], 1.0f);
  const float* corner = Entry(rays, kWidth, 0, 0);
  EXPECT_NEAR(corner[0], -0.64, 1e-6);
  EXPECT_NEAR(corner[1], -0.48, 1e-6);
  // Corner (0, 0) gives x = −0.64 and y = −0.48, so the third float is 1 / sqrt(1 + 0.4096 +
  // 0.2304) = 1 / sqrt(1.64) ≈ 0.780869.
  EXPECT_NEAR(corner[2], 0.780869, 1e-6);
  const float* last = Entry(rays, kWidth, kHeight - 1, kWidth - 1);
  EXPECT_NEAR(last[0], 319.0 / 500, 1e-6);
  EXPECT_NEAR(last[2], 1 / std::sqrt(1 + std::pow(319.0 / 500, 2) + std::pow(239.0 / 500, 2)), 1e-6);
}

TEST(RayTable, TiltCoefficientsOfModel14AreNotUsed) {
  IntrinsicsArray with_tilt;
  with_tilt.k[0] = -0.2f;
  with_tilt.k[5] = 0.01f;  // k4: model 14
  IntrinsicsArray without_tilt = with_tilt;
  // Only the two tilt slots differ between the records, and the copy was taken before they were
  // set.
  with_tilt.k[12] = with_tilt.k[13] = 0.05f;
  const QzIntrinsicParameters a = Parameters(with_tilt, kWidth, kHeight, 500, 320, 240);
  const QzIntrinsicParameters b = Parameters(without_tilt, kWidth, kHeight, 500, 320, 240);
  ASSERT_EQ(a.distortion_model, 14);
  EXPECT_EQ(Table(a), Table(b));
}

TEST(RayTable, DivergingCornersKeepTheDistortedPoint) {
  // A strong pincushion inverse whose iteration runs off near the corners (x lands near +0.08 from -1.6).
  IntrinsicsArray record;
  record.k[0] = -0.2f;
  // Focal length 200 puts the raw corner at (−1.6, −1.2), where the iteration fails. The entry
  // must then equal that raw point.
  const QzIntrinsicParameters p = Parameters(record, kWidth, kHeight, 200, 320, 240);
  const std::vector<float> rays = Table(p);
  const float* corner = Entry(rays, kWidth, 0, 0);
  EXPECT_FLOAT_EQ(corner[0], static_cast<float>(-320.0 / 200));
  EXPECT_FLOAT_EQ(corner[1], static_cast<float>(-240.0 / 200));
}

TEST(RayTable, FisheyeWithoutCoefficientsScalesByTheTangentAndClampsTheAngle) {
  IntrinsicsArray record;
  record.k[4] = 200000.0f;  // the fisheye marker
  QzIntrinsicParameters p = Parameters(record, kWidth, kHeight, 100, 320, 240);
  ASSERT_EQ(p.distortion_model, 15);
  // Zeroes the record after Parameters has chosen model 15, so the table is built with no fisheye
  // coefficients.
  std::fill(record.k, record.k + 14, 0.0f);
  const std::vector<float> rays = Table(p);
  // Column 330 lies 10 pixels right of the centre at focal length 100, so theta = 0.1 and the
  // ray's x is tan(0.1).
  const double x0 = (330 - 320) / 100.0, y0 = 0;
  EXPECT_NEAR(Entry(rays, kWidth, 240, 330)[0], std::tan(x0), 1e-6);
  EXPECT_NEAR(Entry(rays, kWidth, 240, 330)[1], y0, 1e-9);
  // Column 0: theta_d = 3.2, clamped to pi/2, where the tangent is huge and the ray nearly lateral.
  const float* edge = Entry(rays, kWidth, 240, 0);
  EXPECT_LT(edge[0], -1e6);
  EXPECT_NEAR(edge[2], 0.0, 1e-6);
}

// The table against OpenCV's undistortion of the same grid: (model, coefficients, tolerance).
TEST(RayTable, MatchesOpenCvForEachModel) {
  struct Case {
    const char* name;
    std::vector<float> k;
    double tolerance;
  };
  const std::vector<Case> cases = {
      {"model 5", {-0.2f, 0.05f, 0.001f, 0.0f, 0.0f}, 1e-4},
      {"model 14 without tilt", {-0.12f, 0.03f, 0.001f, -0.002f, 0.0f, 0.01f, 0.002f, 0.0f, 0.001f, 0.0f,
                                 -0.001f, 0.0f, 0.0f, 0.0f}, 1e-4},
      {"model 15", {0.1f, -0.01f, 0.001f, 0.0f}, 1e-6},
  };
  const std::vector<cv::Point2d> grid = testutil::PixelGrid(kWidth, kHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntrinsicsArray record;
    std::copy(c.k.begin(), c.k.end(), record.k);
    // A four-coefficient case is fisheye. The marker is set only for Parameters and then cleared,
    // leaving four coefficients.
    if (c.k.size() == 4) record.k[4] = 200000.0f;
    QzIntrinsicParameters p = Parameters(record, kWidth, kHeight, 500, 320, 240);
    if (c.k.size() == 4) std::fill(record.k + 4, record.k + 14, 0.0f);
    // The model's coefficient count must match the case: 5, 14 or 4.
    ASSERT_EQ(p.coefficient_count, c.k.size());
    const std::vector<float> rays = Table(p);
    const std::vector<cv::Point2d> reference = testutil::OpenCvUndistort(grid, p);
    double largest = 0;
    // The grid is compared point for point with the table, so it must follow the same row-major
    // order. Only the x and y floats are compared, and the largest absolute gap must stay under
    // the case's tolerance.
    for (size_t i = 0; i < grid.size(); ++i) {
      largest = std::max({largest, std::fabs(rays[3 * i] - reference[i].x), std::fabs(rays[3 * i + 1] - reference[i].y)});
    }
    EXPECT_LT(largest, c.tolerance);
  }
}

class UndistortLines : public ::testing::Test {
 protected:
  testutil::LogCapture log;
  SQAPI::InterfaceGige iface;
};

TEST_F(UndistortLines, InvalidArgumentsAreLoggedAndNothingIsWritten) {
  IntrinsicsArray record;
  QzIntrinsicParameters p = Parameters(record, 0, kHeight, 500, 320, 240);
  std::vector<float> rays(30, 7.0f);
  iface.Undistort(rays.data(), p);
  // A zero width is rejected with one error line naming both sizes.
  EXPECT_EQ(log.Count('E', " undistort invalid arguments, width:0 height:480"), 1);
  p.width = 1;
  p.height = 1;
  // A null table and then null coefficients are each rejected, adding two lines for the 1 × 1
  // size, and the buffer keeps its 7.0 fill.
  iface.Undistort(nullptr, p);
  p.coefficients = nullptr;
  iface.Undistort(rays.data(), p);
  EXPECT_EQ(log.Count('E', " undistort invalid arguments, width:1 height:1"), 2);
  EXPECT_EQ(rays, std::vector<float>(30, 7.0f));
}

TEST_F(UndistortLines, AnUnsupportedModelIsLoggedOnEverySixtiethCall) {
  IntrinsicsArray record;
  QzIntrinsicParameters p = Parameters(record, 4, 4, 500, 2, 2);
  p.distortion_model = 7;
  std::vector<float> rays(48, 7.0f);
  // The unsupported model logs only on every sixtieth call: the count stays at zero through the
  // first 59 calls, becomes one on the 60th and two on the 120th.
  for (int i = 0; i < 59; ++i) iface.Undistort(rays.data(), p);
  EXPECT_EQ(log.Count('E', " distortion model unsupported:7"), 0);
  iface.Undistort(rays.data(), p);
  EXPECT_EQ(log.Count('E', " distortion model unsupported:7"), 1);
  for (int i = 0; i < 60; ++i) iface.Undistort(rays.data(), p);
  EXPECT_EQ(log.Count('E', " distortion model unsupported:7"), 2);
  EXPECT_EQ(rays, std::vector<float>(48, 7.0f));
}

}  // namespace
