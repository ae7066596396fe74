#pragma once

#include <memory>

#include <Eigen/Core>
#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Filters of whole clouds held by shared pointer: they return a new cloud and leave the input
// as it is. The input pointers must be set.

// The points inside the closed box [minimum, maximum] (x, y and z; the fourth components have
// no effect). A cloud that is not dense loses its non-finite points.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cropByMinMax(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, Eigen::Vector4f minimum, Eigen::Vector4f maximum);
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cropByMinMax(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, Eigen::Vector4f minimum, Eigen::Vector4f maximum);

// Voxel-grid means over cubic cells of side leaf; prints the point counts before and after.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> voxelFilter(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, float leaf);
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> voxelFilter(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, float leaf);

// The listed points in list order (duplicates repeated) as one dense row. The indices are not
// checked: they must name points of the cloud.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> getSubCloud(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, const pcl::PointIndices& indices);

}  // namespace brevane
