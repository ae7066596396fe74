#pragma once

#include <memory>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Appends dotted axes of the pose to the cloud (x red, y green, z blue), at 0.1, 0.5, 0.9,
// ... along each column of the pose's linear part while the step does not exceed |length|;
// a negative length draws along the negative axes. The cloud becomes unorganised.
BREVANE_EXPORT void add_axis(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud,
                             const Eigen::Affine3f& pose, float length);
// The same geometry in other colours.
BREVANE_EXPORT void add_axis2(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud,
                              const Eigen::Affine3f& pose, float length);
// The world axes at origin, at 0.001, 0.401, ... while the step stays below |length|.
BREVANE_EXPORT void add_axis(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud,
                             pcl::PointXYZ origin, float length);

}  // namespace brevane

// Draws nothing; the cloud is left as it is.
BREVANE_EXPORT void add_cross(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud,
                              Eigen::Vector3f point);
