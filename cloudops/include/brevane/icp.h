#pragma once

#include <memory>
#include <string>

#include <Eigen/Core>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// The rigid transform that carries source onto target by iterative closest points (pairs
// within 150 units, at most 200 iterations), converged or not; the identity when the clouds
// cannot be aligned (an empty cloud). fitnessEpsilon ends the iterations once the mean squared
// pair distance changes by less. A non-empty pcdPath receives the moved source in red followed
// by the target in green; a file that cannot be written is lost, with one error line in the
// log. Points that are not finite are never matched: the method sees copies of the finite
// points. The pointers must not be null.
BREVANE_EXPORT Eigen::Matrix4f runICP(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> source,
                                      std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> target,
                                      float fitnessEpsilon, std::string pcdPath);

}  // namespace brevane
