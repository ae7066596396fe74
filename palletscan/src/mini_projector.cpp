/*
 * Builds a front depth image of a point cloud. Each point's x and y pick a grid cell around the
 * origin. The nearest truncated z per cell is painted, with the point itself, into a small block
 * of neighbouring cells.
 */
#include "mini_projector.h"

#include <algorithm>
#include <cstdint>

MiniProjector::MiniProjector(int cols_, int rows_)
    : depth(rows_, cols_, CV_16UC1, cv::Scalar(0)), points(rows_, cols_, CV_32FC3, cv::Scalar::all(0)), cols(cols_), rows(rows_)
{
}

void MiniProjector::project(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud)
{
    depth.setTo(cv::Scalar(0));
    points.setTo(cv::Scalar::all(0));
    for (const pcl::PointXYZRGB& p : cloud->points) {
        // The offset is truncated to int before the integer division. With grid 5, cols 512 and
        // origin_x 0, x = 23 gives 23 / 5 + 256 = 260.
        const int column = static_cast<int>(p.x - origin_x) / grid + cols / 2;
        const int row = static_cast<int>(p.y - origin_y) / grid + rows / 2;
        // Centre cells on the outer border are dropped, so row - 1 and the block's edges stay
        // inside both images.
        if (!(column > 0 && column < cols - 1 && row >= 1 && row < rows - 1))
            continue;
        const auto d = static_cast<std::uint16_t>(static_cast<int>(p.z));
        const std::uint16_t here = depth.at<std::uint16_t>(row, column);
        if (here != 0 && d >= here)
            continue;
        const cv::Vec3f value(p.x, p.y, p.z);
        for (int r = row - 1; r <= std::min(row + 2, rows - 1); ++r) {
            std::uint16_t* depthRow = depth.ptr<std::uint16_t>(r);
            cv::Vec3f* pointRow = points.ptr<cv::Vec3f>(r);
            for (int c = std::max(column - 2, 0); c <= std::min(column + 2, cols - 1); ++c) {
                depthRow[c] = d;
                pointRow[c] = value;
            }
        }
    }
}
