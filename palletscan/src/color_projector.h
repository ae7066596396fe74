#pragma once

#include <memory>

#include <opencv2/core.hpp>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace qzpl {

// Draws the points of a cloud, in their own colours, onto a grey canvas: a front (modes 0, 1),
// top (2) or side (3) view around a centre point, scale mm per pixel.
struct ColorProjector {
    ColorProjector(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, const float centreMm[3],
                   int width, int height, int mode, int scale);

    float centre[3];
    int width;
    int height;
    cv::Mat canvas;  // 8-bit BGR
    int scale;
    int mode;
};

}  // namespace qzpl
