#pragma once

#include <memory>
#include <string>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Keeps in the cloud itself (as one row) the points with at least minNeighbours other points
// within radius, and returns the same pointer; points that are not finite are never kept nor
// counted, and count as removed. For a path ending ".pcd" the kept points
// (grey) and the removed ones (red) are written there as a binary PCD file; a write failure
// throws pcl::IOException.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> removeOutlierByRad(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, float radius, int minNeighbours, std::string path);

}  // namespace brevane
