/*
 * Builds the canvas in the constructor: a grey fill, a 1-pixel frame and a centre cross, then one
 * 3-pixel mark per cloud point, placed by its offset from the centre divided by scale.
 */
#include "color_projector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "draw_cross.h"

namespace qzpl {

ColorProjector::ColorProjector(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                               const float centreMm[3], int width, int height, int mode, int scale)
    : centre{centreMm[0], centreMm[1], centreMm[2]}, width(width), height(height), scale(scale), mode(mode)
{
    canvas = cv::Mat(height, width, CV_8UC3, cv::Scalar(102, 102, 102));
    cv::rectangle(canvas, cv::Point(1, 1), cv::Point(width - 2, height - 2), cv::Scalar(110, 110, 110), 1,
                  cv::LINE_8);
    drawCross(canvas, cv::Point(width / 2, height / 2), std::min(width, height) / 50, cv::Scalar(200, 200, 200), 1);
    // The frame and cross are drawn first, so a null cloud or a scale below 1 still gives an empty
    // framed canvas.
    if (!cloud || canvas.empty() || scale < 1)
        return;

    // Rounded in double and held as long: far points land off the canvas instead of overflowing.
    const auto rnd = [](double v) { return std::lrint(v); };
    for (const pcl::PointXYZRGB& p : cloud->points) {
        long a = 0, b = 0;
        switch (mode) {
        case 0: a = rnd(p.y - centre[1]); b = rnd(p.x - centre[0]); break;
        case 1: a = rnd(-(p.y - centre[1])); b = rnd(p.x - centre[0]); break;
        case 2: a = rnd(p.z - centre[2]); b = rnd(p.x - centre[0]); break;
        case 3: a = rnd(-(p.y - centre[1])); b = rnd(-(p.z - centre[2])); break;
        // An unknown mode leaves both offsets at 0, putting every point at the canvas centre.
        default: break;
        }
        // Integer division truncates toward zero: height 480, scale 5 and a = 23 give r = 240 - 4
        // = 236; a larger a moves up the image.
        const long r = height / 2 - a / scale;
        const long k = b / scale + width / 2;
        // These bounds keep the marks at (r, k), (r, k+1) and (r+1, k) inside the frame.
        if (r >= 3 && k >= 3 && k < width - 2 && r < height - 2) {
            const cv::Vec3b colour(p.b, p.g, p.r);
            canvas.at<cv::Vec3b>(static_cast<int>(r), static_cast<int>(k)) = colour;
            canvas.at<cv::Vec3b>(static_cast<int>(r), static_cast<int>(k + 1)) = colour;
            canvas.at<cv::Vec3b>(static_cast<int>(r + 1), static_cast<int>(k)) = colour;
        }
    }
}

}  // namespace qzpl
