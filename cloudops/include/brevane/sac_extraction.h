#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <pcl/ModelCoefficients.h>
#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// RANSAC fit of a line (point, direction) or a plane (a, b, c, d with a unit normal) to the
// cloud, or to the selection when it is set; refined on the inliers, repeatable. At most
// maxIterations iterations (50 when it is not positive). Both outputs are empty when no model
// is found.
BREVANE_EXPORT void extractLine(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float threshold,
                                int maxIterations, pcl::PointIndices& inliers, pcl::ModelCoefficients& coefficients,
                                const std::shared_ptr<pcl::PointIndices>& selection);
BREVANE_EXPORT void extractPlane(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float threshold,
                                 int maxIterations, pcl::PointIndices& inliers, pcl::ModelCoefficients& coefficients,
                                 const std::shared_ptr<pcl::PointIndices>& selection);

// The points of the cloud not in the removed set, ascending. With a subset: the subset's
// points not in the removed set, ascending, each once; the subset is sorted in place. A null
// removed set stands for the whole cloud, so nothing is left.
BREVANE_EXPORT std::vector<int> extractNegativeIndices(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                                       const std::shared_ptr<pcl::PointIndices>& removed,
                                                       const std::shared_ptr<pcl::PointIndices>& subset);

// As above with the points of every cluster but the one at position skipped removed (a
// position past the end skips none).
BREVANE_EXPORT std::vector<int> extractNegativeIndices(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                                       const std::vector<pcl::PointIndices>& clusters,
                                                       std::size_t skipped,
                                                       const std::shared_ptr<pcl::PointIndices>& subset);

}  // namespace brevane
