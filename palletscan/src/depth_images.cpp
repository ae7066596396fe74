/*
 * Renders the z channel of a CV_32FC3 xyz image, in metres or millimetres, as a depth image at 1
 * cm per level, either gray 8-bit or blue/green coded colour. Any other input type gives an
 * all-zero or all-128 image of the same size.
 */
#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>

#include "palletscan/image_utils.h"

namespace {

// Depth in cm (1 cm per level), truncated toward zero and held to 0..255; not a number: nan.
uint8_t centimetreLevel(float level, uint8_t nan)
{
    if (std::isnan(level))
        return nan;
    if (level <= 0.f)
        return 0;
    if (level >= 255.f)
        return 255;
    return static_cast<uint8_t>(level);
}

}  // namespace

cv::Mat xyz2depth(cv::Mat& xyz, bool metres)
{
    cv::Mat depth = cv::Mat::zeros(xyz.size(), CV_8UC1);
    if (xyz.type() != CV_32FC3)
        return depth;
    for (int r = 0; r < xyz.rows; ++r) {
        const cv::Vec3f* in = xyz.ptr<cv::Vec3f>(r);
        uint8_t* out = depth.ptr<uint8_t>(r);
        for (int c = 0; c < xyz.cols; ++c) {
            const float z = in[c][2];
            // In millimetres, anything from 2550 up becomes 255 directly; NaN fails that test and
            // gives 0.
            if (metres)
                out[c] = centimetreLevel(z * 100.f, 0);
            else
                out[c] = z >= 2550.f ? 255 : centimetreLevel(z / 10.f, 0);
        }
    }
    return depth;
}

cv::Mat xyz2colordepth(cv::Mat& xyz, bool metres)
{
    cv::Mat colour(xyz.size(), CV_8UC3, cv::Scalar::all(128));
    if (xyz.type() != CV_32FC3)
        return colour;
    for (int r = 0; r < xyz.rows; ++r) {
        const cv::Vec3f* in = xyz.ptr<cv::Vec3f>(r);
        cv::Vec3b* out = colour.ptr<cv::Vec3b>(r);
        for (int c = 0; c < xyz.cols; ++c) {
            const float z = in[c][2];
            const uint8_t v = centimetreLevel(metres ? z * 100.f : z / 10.f, 255);
            // Blue is the level and green its complement, so z = 1200 mm gives (120, 135, 2); a
            // level of 0 keeps green at 0, and NaN maps to level 255.
            out[c] = cv::Vec3b(v, v != 0 ? static_cast<uint8_t>(255 - v) : 0, 2);
        }
    }
    return colour;
}
