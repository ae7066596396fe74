/*
 * Draws the horizontal stroke and then the vertical one with cv::line, which clips any part that
 * falls outside the image.
 */
#include "draw_cross.h"

#include <opencv2/imgproc.hpp>

namespace qzpl {

void drawCross(cv::Mat& image, cv::Point centre, int halfLength, const cv::Scalar& colour, int thickness)
{
    cv::line(image, {centre.x - halfLength, centre.y}, {centre.x + halfLength, centre.y}, colour, thickness,
             cv::LINE_8);
    cv::line(image, {centre.x, centre.y - halfLength}, {centre.x, centre.y + halfLength}, colour, thickness,
             cv::LINE_8);
}

}  // namespace qzpl
