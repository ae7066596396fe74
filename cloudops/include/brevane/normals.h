#pragma once

#include <memory>

#include <Eigen/Core>
#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Normals facing the viewpoint, from the k nearest neighbours when k > 0, otherwise from the
// neighbours within radius; an empty cloud when neither is positive. A set selection gives
// one normal per listed point; a set surface supplies the neighbours. Points that are not
// finite are no neighbours and get a normal that is not a number (also in a cloud marked
// dense).
BREVANE_EXPORT pcl::PointCloud<pcl::Normal> estimateNormals(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k, float radius,
    const std::shared_ptr<pcl::PointIndices>& selection,
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& surface, const pcl::PointXYZ& viewpoint);

// Points whose normal (normal i belongs to point i) makes an angle below degrees with the
// direction, or with invert the others, into output as one row. Returns their number. A
// normal that is not a number passes neither test. A cloud with fewer points than there are
// normals throws std::out_of_range.
BREVANE_EXPORT int normalFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                const std::shared_ptr<pcl::PointCloud<pcl::Normal>>& normals,
                                pcl::PointCloud<pcl::PointXYZRGB>& output, float degrees, Eigen::Vector3f direction,
                                bool invert);

// Points whose normal angle to the direction lies within [minDegrees, maxDegrees], or with
// invert outside it. Empty when minDegrees > maxDegrees.
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB> normalFilter(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
    const std::shared_ptr<pcl::PointCloud<pcl::Normal>>& normals, float minDegrees, float maxDegrees,
    Eigen::Vector3f direction, bool invert);

}  // namespace brevane
