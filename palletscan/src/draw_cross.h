#pragma once

#include <opencv2/core.hpp>

namespace qzpl {

// A '+' of two 8-connected lines through centre, each reaching halfLength to either side.
void drawCross(cv::Mat& image, cv::Point centre, int halfLength, const cv::Scalar& colour, int thickness);

}  // namespace qzpl
