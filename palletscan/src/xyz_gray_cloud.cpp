/*
 * Turns an xyz image and a matching 8-bit image into a flat point cloud of the points with
 * positive depth, coloured from the second image. Input is checked before the cloud is cleared.
 * Rows and columns inside the margins are then scanned in order, and the result is marked as one
 * row as wide as its point count.
 */
#include "xyz_gray_cloud.h"

#include <algorithm>
#include <iostream>

#include <opencv2/core.hpp>

namespace qzpl {

int xyzGrayToCloud(const cv::Mat& xyz, const cv::Mat& gray, pcl::PointCloud<pcl::PointXYZRGB>& cloud,
                   int columnMargin, int rowMargin)
{
    if (xyz.type() != CV_32FC3 || gray.size() != xyz.size() || gray.depth() != CV_8U ||
        (gray.channels() != 1 && gray.channels() != 3)) {
        std::cout << "Unsupported type!" << xyz.type() << " or mismatched size of types" << std::endl;
        std::cout << "  xyz.size() = " << xyz.size() << std::endl;
        std::cout << "  gray.size() = " << gray.size() << std::endl;
        std::cout << "  gray.type() = " << gray.type() << std::endl;
        return -1;
    }
    columnMargin = std::max(columnMargin, 0);
    rowMargin = std::max(rowMargin, 0);
    const bool colour = gray.channels() == 3;
    cloud.clear();
    // A margin of half the size or more leaves the loops empty. The cloud then ends empty and 0 is
    // still returned.
    for (int r = rowMargin; r < xyz.rows - rowMargin; ++r) {
        const cv::Vec3f* points = xyz.ptr<cv::Vec3f>(r);
        const uint8_t* shades = gray.ptr<uint8_t>(r);
        for (int c = columnMargin; c < xyz.cols - columnMargin; ++c) {
            const cv::Vec3f& p = points[c];
            // The test is written negated so that a NaN depth is skipped along with small ones.
            if (!(p[2] > 0.1f))
                continue;
            pcl::PointXYZRGB point;
            point.x = p[0];
            point.y = p[1];
            point.z = p[2];
            if (colour) {
                // Three channels are read in OpenCV's BGR order and stored into PCL's r, g and b
                // fields.
                point.b = shades[3 * c];
                point.g = shades[3 * c + 1];
                point.r = shades[3 * c + 2];
            } else {
                point.r = point.g = point.b = shades[c];
            }
            point.a = 255;
            cloud.push_back(point);
        }
    }
    cloud.width = static_cast<uint32_t>(cloud.size());
    cloud.height = 1;
    return 0;
}

}  // namespace qzpl
