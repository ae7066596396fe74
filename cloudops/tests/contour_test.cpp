/*
 * Checks brevane::smothContour, which smooths a contour in place, against a slow reference. In the
 * reference, each point becomes the Gaussian-weighted sum of its 2n+1 neighbours, with indices
 * wrapping around the closed contour and results truncated toward zero. Table cases compare within
 * one unit per coordinate, and the edge cases pin exact results for one tap, an empty contour and
 * negative means.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "brevane/contour.h"

namespace {

// Circular smoothing with OpenCV's Gaussian taps, truncated toward zero.
std::vector<cv::Point> reference(const std::vector<cv::Point>& contour, int n, double sigma)
{
    // The taps sum to 1, so the weighted sum is a mean; a sigma of 0 or less makes OpenCV derive
    // one from the kernel size 2n+1.
    const cv::Mat taps = cv::getGaussianKernel(2 * n + 1, sigma, CV_64F);
    const int count = int(contour.size());
    std::vector<cv::Point> out;
    for (int i = 0; i < count; ++i) {
        double x = 0, y = 0;
        for (int k = -n; k <= n; ++k) {
            // The double modulo keeps the index in range for negative i + k and when n exceeds the
            // point count: with three points and n = 5, i = 0 and k = -5 give -5 % 3 = -2, then
            // (-2 + 3) % 3 = 1.
            const cv::Point& p = contour[std::size_t(((i + k) % count + count) % count)];
            x += taps.at<double>(k + n) * p.x;
            y += taps.at<double>(k + n) * p.y;
        }
        out.emplace_back(int(std::trunc(x)), int(std::trunc(y)));
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<cv::Point> contour;
    int n;
    double sigma;
};

}  // namespace

TEST(SmothContour, MatchesCircularGaussianSmoothing)
{
    std::vector<cv::Point> square;
    // Forty points walk a 30 by 40 rectangle, ten to a side, so the corners give the smoothing
    // something to round off.
    for (int i = 0; i < 40; ++i)
        square.emplace_back(i < 10 ? i * 3 : i < 20 ? 30 : i < 30 ? 30 - (i - 20) * 3 : 0,
                            i < 10 ? -5 : i < 20 ? -5 + (i - 10) * 4 : i < 30 ? 35 : 35 - (i - 30) * 4);
    const std::vector<Case> cases = {
        {"square", square, 3, 1.5},
        {"derived sigma", square, 4, 0.0},
        {"fewer points than n wraps more than once", {{0, 0}, {10, 0}, {10, 10}}, 5, 2.0},
        {"negative coordinates", {{-1, -7}, {-4, 3}, {-9, -2}, {5, -8}}, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::Point> contour = c.contour;
        // Smooths a copy, while the reference reads the untouched c.contour.
        brevane::smothContour(contour, c.n, c.sigma);
        const std::vector<cv::Point> expected = reference(c.contour, c.n, c.sigma);
        ASSERT_EQ(contour.size(), expected.size());
        for (std::size_t i = 0; i < contour.size(); ++i) {
            // Float against double sums: a coordinate may sit on a whole number.
            EXPECT_LE(std::abs(contour[i].x - expected[i].x), 1) << i;
            EXPECT_LE(std::abs(contour[i].y - expected[i].y), 1) << i;
        }
    }
}

TEST(SmothContour, EdgeCases)
{
    // One tap leaves the contour as it is, as does an empty contour.
    std::vector<cv::Point> contour = {{1, 2}, {-3, 4}, {5, -6}};
    const std::vector<cv::Point> original = contour;
    brevane::smothContour(contour, 0, 1.0);
    EXPECT_EQ(contour, original);
    std::vector<cv::Point> empty;
    brevane::smothContour(empty, 3, 1.0);
    EXPECT_TRUE(empty.empty());

    // -2.7 truncates to -2: the mean of -1, -4, -3 over a three-point box-like window.
    std::vector<cv::Point> line = {{-1, 0}, {-4, 0}, {-3, 0}};
    brevane::smothContour(line, 1, 100.0);  // wide sigma: taps nearly 1/3 each
    EXPECT_EQ(line[1].x, -2);
    EXPECT_EQ(line[0].x, -2);  // (-3 - 1 - 4) / 3 = -2.67
}
