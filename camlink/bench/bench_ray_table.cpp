// The ray table against OpenCV's undistortion of the same pixel grid and model, one thread each:
// medians of several runs side by side, and the largest x and y difference.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "geometry/ray_table.h"
#include "ray_table_reference.h"

namespace {

// An odd count, so the median is the single middle run, ms[3].
constexpr int kRuns = 7;

double MedianMs(const std::function<void()>& work) {
  std::vector<double> ms;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

struct Model {
  const char* name;
  std::vector<float> k;
};

}  // namespace

int main() {
  // Keeps OpenCV on one thread to match the single-threaded ray table.
  cv::setNumThreads(1);
  // Each name gives the coefficient count. "15" supplies 4 coefficients and leaves the rest of the
  // record at zero.
  const Model models[] = {
      {"5", {-0.2f, 0.05f, 0.001f, 0.0f, 0.0f}},
      {"14 (no tilt)", {-0.12f, 0.03f, 0.001f, -0.002f, 0.0f, 0.01f, 0.002f, 0.0f, 0.001f, 0.0f, -0.001f, 0.0f, 0.0f,
                        0.0f}},
      {"15", {0.1f, -0.01f, 0.001f, 0.0f}},
  };
  const int sizes[][2] = {{640, 480}, {1280, 1024}};
  std::printf("%-11s %-13s %12s %12s %12s %12s\n", "size", "model", "Undistort ms", "OpenCV ms", "max |dx|",
              "max |dy|");
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1];
    const std::vector<cv::Point2d> grid = testutil::PixelGrid(width, height);
    for (const Model& m : models) {
      SQAPI::IntrinsicsArray record;
      std::copy(m.k.begin(), m.k.end(), record.k);
      // For the 4-coefficient model, k[4] holds 200000 only while Parameters builds p. k[4] to
      // k[13] are then zeroed, so p keeps the value but record does not.
      if (m.k.size() == 4) record.k[4] = 200000.0f;
      // For a width of 640, f is 499.2, with the principal point at the image centre (320, 240).
      const float f = 0.78f * width;
      SQAPI::QzIntrinsicParameters p = testutil::Parameters(record, width, height, f, width / 2.0f, height / 2.0f);
      if (m.k.size() == 4) std::fill(record.k + 4, record.k + 14, 0.0f);
      // Three floats per pixel. Only the first two of each triple are compared, matched by index
      // to the grid point i.
      std::vector<float> rays(3 * static_cast<size_t>(width) * height);
      std::vector<cv::Point2d> reference;
      // Both sides are timed as the median of seven runs. reference is overwritten on each OpenCV
      // run.
      const double ours = MedianMs([&] { SQAPI::FillRayTable(rays.data(), p); });
      const double opencv = MedianMs([&] { reference = testutil::OpenCvUndistort(grid, p); });
      double dx = 0, dy = 0;
      for (size_t i = 0; i < grid.size(); ++i) {
        dx = std::max(dx, std::fabs(rays[3 * i] - reference[i].x));
        dy = std::max(dy, std::fabs(rays[3 * i + 1] - reference[i].y));
      }
      char label[32];
      std::snprintf(label, sizeof label, "%dx%d", width, height);
      std::printf("%-11s %-13s %12.2f %12.2f %12.2e %12.2e\n", label, m.name, ours, opencv, dx, dy);
    }
  }
  return 0;
}
