#include "brevane/local_contrast.h"

#include <algorithm>
#include <cmath>

namespace brevane {

namespace {

// Inclusive integral image in float: T(y, x) is the sum of v over rows 0..y and columns 0..x.
cv::Mat inclusiveIntegral(const cv::Mat& v)
{
    cv::Mat t(v.size(), CV_32FC1);
    for (int y = 0; y < v.rows; ++y) {
        const float* in = v.ptr<float>(y);
        float* out = t.ptr<float>(y);
        const float* up = y > 0 ? t.ptr<float>(y - 1) : nullptr;
        for (int x = 0; x < v.cols; ++x) {
            float sum = in[x];
            if (x > 0)
                sum += out[x - 1];
            if (up)
                sum += up[x];
            if (up && x > 0)
                sum -= up[x - 1];
            out[x] = sum;
        }
    }
    return t;
}

// Sum of the integral image's input over rows y1 + 1 .. y2 and columns x1 + 1 .. x2; terms
// of a row or column before the image are left out.
float windowSum(const cv::Mat& t, int y1, int x1, int y2, int x2)
{
    float sum = t.at<float>(y2, x2);
    if (y1 >= 0)
        sum -= t.at<float>(y1, x2);
    if (x1 >= 0)
        sum -= t.at<float>(y2, x1);
    if (y1 >= 0 && x1 >= 0)
        sum += t.at<float>(y1, x1);
    return sum;
}

}  // namespace

void localHistogram(const cv::Mat& src, cv::Mat& dst, int radius, float maxGain)
{
    CV_Assert(src.channels() == 1);
    CV_Assert(radius >= 0);
    if (src.empty()) {
        dst.create(src.size(), CV_8UC1);
        return;
    }
    cv::Mat f;
    src.convertTo(f, CV_32F, 1, 0);
    const cv::Mat sums = inclusiveIntegral(f);
    const cv::Mat squares = inclusiveIntegral(f.mul(f));

    cv::Scalar mean, deviation;
    cv::meanStdDev(src, mean, deviation);
    const auto global = static_cast<float>(deviation[0]);

    // Windows never reach past the image, so a larger radius changes nothing.
    const int r = std::min(radius, std::max(f.rows, f.cols));
    for (int y = 0; y < f.rows; ++y) {
        const int y2 = std::min(y + r, f.rows - 1), y1 = y - r - 1;
        float* row = f.ptr<float>(y);
        for (int x = 0; x < f.cols; ++x) {
            const int x2 = std::min(x + r, f.cols - 1), x1 = x - r - 1;
            const auto n = static_cast<float>((y2 - std::max(0, y - r) + 1) * (x2 - std::max(0, x - r) + 1));
            const float mu = windowSum(sums, y1, x1, y2, x2) / n;
            const float sigma = std::sqrt(std::fabs(windowSum(squares, y1, x1, y2, x2) / n - mu * mu));
            const float gain = sigma == 0.f ? maxGain : std::min(maxGain, global / sigma);
            row[x] = row[x] + (row[x] - mu) * gain;
        }
    }
    f.convertTo(dst, CV_8U);
}

}  // namespace brevane
