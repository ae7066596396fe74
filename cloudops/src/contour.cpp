#include "brevane/contour.h"

#include <opencv2/imgproc.hpp>

namespace brevane {

void smothContour(std::vector<cv::Point>& contour, int n, double sigma)
{
    const int count = static_cast<int>(contour.size());
    if (count == 0)
        return;
    if (n < 0)
        n = 0;  // a negative half-window means no smoothing
    // Padded circularly by n points on each side, so every kept window lies inside the row.
    cv::Mat x(1, count + 2 * n, CV_32F), y(1, count + 2 * n, CV_32F);
    for (int j = 0; j < count + 2 * n; ++j) {
        const int source = ((j - n) % count + count) % count;
        x.at<float>(j) = static_cast<float>(contour[static_cast<std::size_t>(source)].x);
        y.at<float>(j) = static_cast<float>(contour[static_cast<std::size_t>(source)].y);
    }
    const cv::Size kernel(2 * n + 1, 2 * n + 1);
    cv::GaussianBlur(x, x, kernel, sigma, sigma, cv::BORDER_REFLECT_101);
    cv::GaussianBlur(y, y, kernel, sigma, sigma, cv::BORDER_REFLECT_101);
    for (int i = 0; i < count; ++i)
        contour[static_cast<std::size_t>(i)] = cv::Point(static_cast<int>(x.at<float>(i + n)),
                                                         static_cast<int>(y.at<float>(i + n)));
}

}  // namespace brevane
