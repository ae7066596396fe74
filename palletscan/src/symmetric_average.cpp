/*
 * Averages the xyz points around a sub-pixel position in mirrored pairs. A pair counts only when
 * both of its points have depth, so a hole drops out on both sides together. The mean therefore
 * stays centred on the nearest pixel.
 */
#include "symmetric_average.h"

#include <cmath>

namespace qzpl {

namespace {

constexpr float kMinDepth = 1.0f;
constexpr int kEnoughPoints = 49;

}  // namespace

cv::Point3f getSymmetricAverage(const cv::Mat& xyz, cv::Point2f centre, int n)
{
    if (xyz.type() != CV_32FC3 || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return {0.f, 0.f, 0.f};
    // Ties to even, like the default rounding mode.
    const double row0 = std::nearbyint(static_cast<double>(centre.y));
    const double column0 = std::nearbyint(static_cast<double>(centre.x));
    // The range check runs on the rounded doubles before the int casts, so huge or negative
    // coordinates never reach the conversion.
    if (row0 < 0. || row0 >= xyz.rows || column0 < 0. || column0 >= xyz.cols)
        return {0.f, 0.f, 0.f};
    const int row = static_cast<int>(row0);
    const int column = static_cast<int>(column0);

    cv::Vec3d sum(0., 0., 0.);
    int count = 0;
    const auto addPair = [&](int r1, int c1, int r2, int c2) {
        const cv::Vec3f& a = xyz.at<cv::Vec3f>(r1, c1);
        const cv::Vec3f& b = xyz.at<cv::Vec3f>(r2, c2);
        // Both points join the sum or neither does, so every counted point has its mirror counted
        // too.
        if (std::fabs(a[2]) > kMinDepth && std::fabs(b[2]) > kMinDepth) {
            sum += cv::Vec3d(a) + cv::Vec3d(b);
            count += 2;
        }
    };
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < n; ++j) {
            if (row - k < 0 || row + k >= xyz.rows || column - j < 0 || column + j >= xyz.cols)
                continue;
            addPair(row + k, column + j, row - k, column - j);
            addPair(row - k, column + j, row + k, column - j);
            // The break leaves only the inner loop, and the next k still adds pairs, so count can
            // pass 49. At k = 0, j = 0 the centre pixel is added four times.
            if (count >= kEnoughPoints)
                break;
        }
    }
    if (count == 0)
        return {0.f, 0.f, 0.f};
    return {static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count), static_cast<float>(sum[2] / count)};
}

}  // namespace qzpl
