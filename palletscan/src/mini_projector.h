#pragma once

#include <memory>

#include <opencv2/core.hpp>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace qzpl {

// Size of the leg mode's front projection, columns x rows.
constexpr int kLegProjectionCols = 512;
constexpr int kLegProjectionRows = 160;

}  // namespace qzpl

// The front projection of a detection: the nearest depth and its point per grid cell of the
// x-y plane, the middle cell at (origin_x, origin_y).
struct MiniProjector {
    MiniProjector(int cols, int rows);

    // Clears both images and draws every point of the cloud as a block 5 cells wide and 4 high;
    // only the block's centre is compared with the depth already there.
    void project(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud);

    float origin_x = 0.f;
    float origin_y = 0.f;
    float depth_range = 1000.f;
    int grid = 5;       // mm per cell
    cv::Mat depth;      // CV_16UC1, nearest z (mm, truncated), 0 = empty
    cv::Mat points;     // CV_32FC3, the point that set the depth
    int cols;
    int rows;
};
