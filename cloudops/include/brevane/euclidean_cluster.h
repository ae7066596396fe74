#pragma once

#include <memory>
#include <vector>

#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Euclidean clusters of the cloud, or of the index set when it is not empty; clusters are
// cleared first and come back largest first. Points that are not finite join no cluster: the
// searches see only the finite points, and positions always refer to the caller's cloud.

// Breadth-first grouping over a neighbour graph (calculateAdjacentPoints). With a non-empty
// index set whose length matches the graph, row j belongs to entry j of the set; otherwise a
// graph of one row per cloud point is read by point index. A graph of any other shape gives
// no clusters. Clusters of fewer than minSize points, or more than a positive maxSize, are
// dropped and their points seed nothing else.
BREVANE_EXPORT void euclideanCluster(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                     std::vector<pcl::PointIndices>& clusters,
                                     const std::vector<std::vector<int>>& graph, int minSize, int maxSize,
                                     const std::vector<int>& indices);

// PCL's Euclidean cluster extraction (a maxSize below minSize sets no practical limit), then
// "s: <size>" on standard output for every cluster. The extraction is given a copy of the
// finite points when the cloud has others; an index set of none of them gives no clusters.
BREVANE_EXPORT void euclideanCluster(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                     std::vector<pcl::PointIndices>& clusters, float tolerance, int minSize,
                                     int maxSize, const std::vector<int>& indices);

// A radius graph built in parallel, then the graph grouping: points join when their distance
// is at most the tolerance.
BREVANE_EXPORT void parallel_euclideanCluster(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                              std::vector<pcl::PointIndices>& clusters, float tolerance,
                                              int minSize, int maxSize, const std::vector<int>& indices);

}  // namespace brevane
