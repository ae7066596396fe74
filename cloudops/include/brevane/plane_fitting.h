#pragma once

#include <memory>
#include <vector>

#include <Eigen/Core>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// An unorganised, dense cloud with one point per element, in order.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> convert2PointCloud(
    const std::vector<Eigen::Vector3f>& points);

// The dominant plane by sample consensus (useRansac: RANSAC, otherwise LMedS) as
// (a, b, c, d, greatest z of its inliers, least z of its inliers). Fewer than 3 points, or
// no plane found, give (0, 0, 1, 0, 0, 0).
BREVANE_EXPORT Eigen::VectorXf planeFitting(std::vector<Eigen::Vector3f>& points, bool useRansac);
BREVANE_EXPORT Eigen::VectorXf planeFitting(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud,
                                            bool useRansac);

}  // namespace brevane
