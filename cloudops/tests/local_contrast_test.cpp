#include <climits>
#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "brevane/local_contrast.h"

namespace {

// The enhancement built from OpenCV's own functions in double precision: window sums and counts
// by unnormalised box filters over a zero border (so windows are clipped), the global
// deviation by meanStdDev.
cv::Mat reference(const cv::Mat& src, int radius, double maxGain)
{
    cv::Mat f;
    src.convertTo(f, CV_64F);
    const cv::Size window(2 * radius + 1, 2 * radius + 1);
    cv::Mat sums, squares, counts;
    cv::boxFilter(f, sums, CV_64F, window, cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
    cv::boxFilter(f.mul(f), squares, CV_64F, window, cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
    cv::boxFilter(cv::Mat::ones(f.size(), CV_64F), counts, CV_64F, window, cv::Point(-1, -1), false,
                  cv::BORDER_CONSTANT);
    cv::Scalar mean, deviation;
    cv::meanStdDev(src, mean, deviation);
    cv::Mat out(f.size(), CV_64F);
    for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.cols; ++x) {
            const double n = counts.at<double>(y, x), mu = sums.at<double>(y, x) / n;
            const double sigma = std::sqrt(std::fabs(squares.at<double>(y, x) / n - mu * mu));
            const double gain = sigma == 0 ? maxGain : std::min(maxGain, deviation[0] / sigma);
            out.at<double>(y, x) = f.at<double>(y, x) + (f.at<double>(y, x) - mu) * gain;
        }
    cv::Mat result;
    out.convertTo(result, CV_8U);
    return result;
}

// A shaded image with texture: flat, busy and saturating areas.
cv::Mat scene(int depth, double scale)
{
    cv::Mat image(60, 80, CV_64F);
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0, 6);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            image.at<double>(y, x) = 40 + 2 * x + (y > 30 ? 60 : 0) + (x > 50 ? noise(rng) * 3 : noise(rng) * 0.3);
    cv::Mat out;
    image.convertTo(out, depth, scale);
    return out;
}

int differing(const cv::Mat& a, const cv::Mat& b, int tolerance)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    return cv::countNonZero(diff > tolerance);
}

}  // namespace

TEST(LocalHistogram, MatchesAnOpenCvBuiltReference)
{
    struct Case {
        int depth;
        double scale;
        int radius;
        float maxGain;
    };
    const Case cases[] = {
        {CV_8U, 1, 3, 4.f}, {CV_8U, 1, 1, 1.5f}, {CV_8U, 1, 10, 8.f}, {CV_16U, 1, 2, 3.f}, {CV_32F, 0.5, 4, 2.f},
    };
    for (const Case& c : cases) {
        const cv::Mat src = scene(c.depth, c.scale);
        cv::Mat dst;
        brevane::localHistogram(src, dst, c.radius, c.maxGain);
        ASSERT_EQ(dst.type(), CV_8UC1);
        ASSERT_EQ(dst.size(), src.size());
        const cv::Mat expected = reference(src, c.radius, c.maxGain);
        // Single-precision sums against double ones: a level of rounding, rarely two.
        EXPECT_EQ(differing(dst, expected, 2), 0) << "radius " << c.radius;
        EXPECT_LE(differing(dst, expected, 1), src.total() / 100) << "radius " << c.radius;
        // The result is no copy of the source: the contrast did change.
        cv::Mat plain;
        src.convertTo(plain, CV_8U);
        EXPECT_GT(differing(dst, plain, 2), 0);
    }
}

TEST(LocalHistogram, IdentitiesClippedWindowsAndSaturation)
{
    cv::Mat dst;
    // A constant image, radius 0 and gain 0 keep every value (rounded to 8 bits).
    const cv::Mat flat(20, 30, CV_8U, cv::Scalar(77));
    brevane::localHistogram(flat, dst, 5, 10.f);
    EXPECT_EQ(differing(dst, flat, 0), 0);
    const cv::Mat fractions = (cv::Mat_<float>(2, 2) << 1.4f, 2.6f, 250.f, 300.f);
    brevane::localHistogram(fractions, dst, 0, 10.f);
    EXPECT_EQ(dst.at<std::uint8_t>(0, 0), 1);
    EXPECT_EQ(dst.at<std::uint8_t>(0, 1), 3);
    EXPECT_EQ(dst.at<std::uint8_t>(1, 1), 255);
    const cv::Mat busy = scene(CV_8U, 1);
    brevane::localHistogram(busy, dst, 3, 0.f);
    EXPECT_EQ(differing(dst, busy, 0), 0);

    // Radius 1: the corner averages 4 pixels, an edge pixel 6 (worked by hand: global
    // deviation 11.055, corner deviation 17.32, edge deviation 14.91).
    cv::Mat spike(3, 4, CV_8U, cv::Scalar(100));
    spike.at<std::uint8_t>(0, 0) = 140;
    brevane::localHistogram(spike, dst, 1, 100.f);
    EXPECT_EQ(dst.at<std::uint8_t>(0, 0), 159);
    EXPECT_EQ(dst.at<std::uint8_t>(0, 1), 95);

    // Amplified past the 8-bit range: saturated.
    cv::Mat dots(9, 9, CV_8U, cv::Scalar(128));
    dots.at<std::uint8_t>(4, 4) = 250;
    dots.at<std::uint8_t>(1, 1) = 5;
    brevane::localHistogram(dots, dst, 1, 50.f);
    EXPECT_EQ(dst.at<std::uint8_t>(4, 4), 255);
    EXPECT_EQ(dst.at<std::uint8_t>(1, 1), 0);

    // In place, and a radius beyond the image, give the same as a copy and the image size.
    cv::Mat copy = busy.clone(), expected;
    brevane::localHistogram(busy, expected, 1000, 3.f);
    brevane::localHistogram(copy, copy, INT_MAX, 3.f);
    EXPECT_EQ(differing(copy, expected, 0), 0);
}

TEST(LocalHistogram, RefusesWhatItCannotEnhance)
{
    cv::Mat dst;
    EXPECT_THROW(brevane::localHistogram(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(9)), dst, 1, 2.f), cv::Exception);
    EXPECT_THROW(brevane::localHistogram(cv::Mat(4, 4, CV_8UC1, cv::Scalar::all(9)), dst, -1, 2.f), cv::Exception);
    brevane::localHistogram(cv::Mat(), dst, 2, 2.f);
    EXPECT_TRUE(dst.empty());
}
