#pragma once

#include <memory>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Neighbour graphs: one row per query point (the entries of the index set in order, or every
// point of the cloud for an empty set), each row holding cloud point indices drawn from the
// points of the set. Rows are overwritten, never appended to; the distance table holds the
// squared distance of every entry. Points with a non-finite coordinate are in no row, and
// they, a k below 1 and a radius that is not positive give empty rows. Rows are searched in
// parallel.

// The k nearest points, nearest first (a finite query point finds itself first).
BREVANE_EXPORT void calculateAdjacentPoints(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k,
                                            std::vector<std::vector<int>>& graph,
                                            std::vector<std::vector<float>>& distances,
                                            const std::vector<int>& indices);
BREVANE_EXPORT void calculateAdjacentPoints(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k,
                                            std::vector<std::vector<int>>& graph, const std::vector<int>& indices);

// Every point within radius (distance radius included), in no particular order, at most
// maxNeighbours of them when it is positive.
BREVANE_EXPORT void calculateAdjacentPoints(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                            float radius, std::vector<std::vector<int>>& graph,
                                            std::vector<std::vector<float>>& distances, int maxNeighbours,
                                            const std::vector<int>& indices);
BREVANE_EXPORT void calculateAdjacentPoints(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                            float radius, std::vector<std::vector<int>>& graph, int maxNeighbours,
                                            const std::vector<int>& indices);

}  // namespace brevane
