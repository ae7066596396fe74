#pragma once

#include <memory>
#include <vector>

#include <Eigen/Core>
#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/cloud_geometry.h"
#include "brevane/export.h"

namespace brevane {

// Selections by box, colour and normal angle, and the bounds of a point set. A null
// selection means every point, a set one exactly its points; an empty index list means
// every point. Listed indices must name points of the cloud: they are not checked.

// Candidates inside the box [min, max] grown on each axis by its extent times that axis's
// factor (0 keeps it, 0.5 doubles it about its centre), bounds included; a coordinate that is
// not a number passes. With a tolerance above 0 only the largest Euclidean cluster of them
// (parallel_euclideanCluster with the size limits) is returned.
BREVANE_EXPORT std::vector<int> applyExpandAABB(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                                const Eigen::Vector3f& min, const Eigen::Vector3f& max,
                                                int minClusterSize, int maxClusterSize, float tolerance,
                                                float expandX, float expandY, float expandZ,
                                                const std::shared_ptr<pcl::PointIndices>& indices);

// The same with the oriented box, grown in its own frame.
BREVANE_EXPORT std::vector<int> applyExpandOBB(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                               const OBB& box, int minClusterSize, int maxClusterSize,
                                               float tolerance, float expandX, float expandY, float expandZ,
                                               const std::shared_ptr<pcl::PointIndices>& indices);

// Copies of the points whose x, y, z and colour bytes r, g, b lie within [low, high] (a
// coordinate that is not a number passes), or with outside the others, as one row.
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB> condFilter(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, const pcl::PointXYZRGB& low,
    const pcl::PointXYZRGB& high, bool outside);

// Candidates whose normal makes an angle within [minAngle, maxAngle] degrees with the
// direction (0 to 180, no folding), or with outside the others, in candidate order. A normal
// that is not a number is never kept. Empty when minAngle > maxAngle.
BREVANE_EXPORT std::vector<int> normalFilter(const std::shared_ptr<pcl::PointCloud<pcl::Normal>>& normals,
                                             float minAngle, float maxAngle, Eigen::Vector3f direction,
                                             bool outside, const std::vector<int>& indices);

// Per-component minimum and maximum of x, y, z and of the colour bytes over the candidates;
// a coordinate that is not a number never replaces a value. min and max stay untouched for an
// empty cloud or a set but empty selection.
BREVANE_EXPORT void getMinMaxPt(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                pcl::PointXYZRGB& min, pcl::PointXYZRGB& max,
                                const std::shared_ptr<pcl::PointIndices>& indices);

}  // namespace brevane
