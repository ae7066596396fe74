#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>
#include <pcl/common/point_tests.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "point_tree.h"

namespace brevane {
namespace detail {

// Mean distance from each finite point other than (0, 0, 0) to its nearest other point of the
// tree, which holds the cloud's finite points; 0 when no point counts.
inline float meanNearestDistance(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, const PointTree& tree)
{
    const int n = static_cast<int>(cloud.size());
    std::vector<float> nearest(static_cast<std::size_t>(n), -1.f);
    cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& range) {
        int hits[2];
        float squared[2];
        PointTree::Hint hint;
        for (int i = range.start; i < range.end; ++i) {
            const pcl::PointXYZRGB& p = cloud[static_cast<std::size_t>(i)];
            if (!pcl::isFinite(p) || (p.x == 0.f && p.y == 0.f && p.z == 0.f))
                continue;
            // The first hit is the point itself; a tree of one point has no second.
            if (tree.nearest(p.data, 2, hits, squared, std::numeric_limits<float>::infinity(), &hint) == 2)
                nearest[static_cast<std::size_t>(i)] = std::sqrt(squared[1]);
        }
    });

    double sum = 0.;
    std::size_t count = 0;
    for (float d : nearest)
        if (d >= 0.f) {
            sum += d;
            ++count;
        }
    return count == 0 ? 0.f : static_cast<float>(sum / static_cast<double>(count));
}

}  // namespace detail
}  // namespace brevane
