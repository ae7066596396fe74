#pragma once

#include <memory>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

// One Euclidean cluster of an XYZ cloud (brevane::SegmentEuclidean with tolerance and a
// minimum of n points), chosen by a simple rule and returned as a new cloud; the cloud is
// empty when no cluster qualifies. The input is only read; points that are not finite belong
// to no cluster.

// The cluster of n to 20 * n points whose centroid lies nearest the plane x = 0.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> getFrontSegment(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, float tolerance, int n);

// The cluster of n to 20 * n points whose centroid z lies nearest depth. Prints nothing.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> getNearSegment(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, float depth, float tolerance, int n);

// The cluster of n to 120 * n points whose centroid is highest in z.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> getTopSegment(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, float tolerance, int n);

namespace brevane {

// The largest cluster of at least n points.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> getMaxSegment(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, float tolerance, int n);

}  // namespace brevane
