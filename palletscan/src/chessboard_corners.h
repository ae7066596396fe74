#pragma once

#include <array>

#include <opencv2/core/types.hpp>

namespace qzpl {

// Indices of the corner finder's corners (row by row, pattern.width per row) that the
// chessboard pose marks: the outer corners going round the board from the first one, and
// the two corners either side of the board centre (a, and b above it for an odd width or
// left of it for an even one).
std::array<int, 4> outerCorners(cv::Size pattern);
std::array<int, 2> centreCorners(cv::Size pattern);

}  // namespace qzpl
