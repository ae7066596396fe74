#pragma once

#include <vector>

#include <opencv2/core/types.hpp>

#include "brevane/export.h"

namespace brevane {

// Smooths a closed image contour in place with a Gaussian of 2n + 1 taps (sigma 0 or below:
// derived from the size) along the contour, wrapping round its ends. Point i of the result is
// the smoothed point i, its coordinates truncated toward zero.
BREVANE_EXPORT void smothContour(std::vector<cv::Point>& contour, int n, double sigma);

}  // namespace brevane
