#pragma once

#include <memory>
#include <vector>

#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Points on the outer or inner boundary of a roughly planar patch: a point is on the boundary
// when the angular gap between its neighbours within the search radius, seen in the plane of
// its normal (from k nearest neighbours), is wider than angle degrees. The search radius is
// radius, at most 20 times the cloud resolution, or 5 times the resolution for a radius of 0
// or below. A null selection takes the whole cloud. Results are cloud indices in selection
// order; an empty selection, an empty cloud or a k below 1 give none.
BREVANE_EXPORT std::vector<int> estimateBoundary(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k,
                                                 float radius, float angle,
                                                 const std::shared_ptr<pcl::PointIndices>& selection);

// The same test run point by point in parallel over an octree search.
BREVANE_EXPORT std::vector<int> parallel_estimateBoundary(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k, float radius, float angle,
    const std::shared_ptr<pcl::PointIndices>& selection);

}  // namespace brevane
