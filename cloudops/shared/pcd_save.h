#pragma once

#include <string>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace brevane {
namespace detail {

// Writes a non-empty cloud as a binary PCD file and says so on standard output; an empty cloud
// is only announced. Returns the writer's result (0 written), -1 for an empty cloud.
int saveCloudPcd(const std::string& name, const pcl::PointCloud<pcl::PointXYZRGB>& cloud);

}  // namespace detail
}  // namespace brevane
