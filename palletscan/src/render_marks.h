#pragma once

#include <memory>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace qzpl {

// Debug drawing of the searches into a cloud.

// Points from `from` toward `to`, every `step` mm up to the length of the segment, in one
// colour; a step of 0 or less draws nothing.
void addSegmentToRender(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, const float from[3],
                        const float to[3], const int rgb[3], float step);

// Three short coordinate axes at the point (x red, y green, z blue); a negative length draws
// them toward the negative axes.
void addAxesToRender(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, const float point[3], float length);

}  // namespace qzpl
