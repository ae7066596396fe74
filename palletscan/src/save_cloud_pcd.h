#pragma once

#include <string>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace qzpl {

// Writes a debug cloud as a binary PCD file and says so on standard output. An empty cloud
// writes nothing and gives -1; otherwise the PCD writer's result.
int saveCloudPcd(const std::string& name, const pcl::PointCloud<pcl::PointXYZRGB>& cloud);

}  // namespace qzpl
