#pragma once

#include <opencv2/core.hpp>

#include "brevane/export.h"

namespace brevane {

// Adaptive local contrast enhancement of a one-channel image of any depth into an 8-bit
// image of the same size. Each pixel's deviation from the mean of its (2 radius + 1)-square
// window (clipped at the border) is amplified by the ratio of the whole image's standard
// deviation to the window's, at most maxGain. Linear in the number of pixels for any radius.
// A source with more than one channel or a negative radius throws cv::Exception.
BREVANE_EXPORT void localHistogram(const cv::Mat& src, cv::Mat& dst, int radius, float maxGain);

}  // namespace brevane
