/*
 * Turns a pattern size into row-major corner indices; for 9 x 6 the outer ones are 0, 8, 53, 45
 * and the centre ones 31 and 22.
 */
#include "chessboard_corners.h"

namespace qzpl {

std::array<int, 4> outerCorners(cv::Size pattern)
{
    const int w = pattern.width;
    const int last = w * pattern.height - 1;
    return {0, w - 1, last, w * (pattern.height - 1)};
}

std::array<int, 2> centreCorners(cv::Size pattern)
{
    const int w = pattern.width;
    const int h = pattern.height;
    const int a = w * (h / 2) + w / 2;
    if (w % 2 != 0)
        return {a, (h / 2 - 1) * w + w / 2};
    return {a, a - 1};
}

}  // namespace qzpl
