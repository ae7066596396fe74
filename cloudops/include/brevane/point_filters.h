#pragma once

#include <memory>
#include <vector>

#include <Eigen/Core>
#include <pcl/ModelCoefficients.h>
#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Selections: a null pointer means every point, a set one exactly its points. Index lists:
// empty means every point. Selected points come back as one row; output vectors are emptied
// first.

// Candidates inside the box [minimum, maximum] (bounds included), or with outside the others,
// in candidate order. An index outside the cloud throws std::out_of_range.
BREVANE_EXPORT std::vector<int> condFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                           const Eigen::Vector3f& minimum, const Eigen::Vector3f& maximum,
                                           bool outside, const std::shared_ptr<pcl::PointIndices>& selection);

// Voxel-grid means. A leaf y or z of 0 or below takes leaf x; a leaf x of 0 or below gives an
// empty cloud.
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB> downsampling(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float leafX, float leafY, float leafZ);

// The points of every cluster, cluster after cluster (duplicates repeated). An index outside
// the cloud throws std::out_of_range.
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB> extractPointCloud(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, std::vector<pcl::PointIndices>& clusters);

// The selected points in list order, or with negative every other point in ascending order.
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB> extractPointCloud(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, const std::shared_ptr<pcl::PointIndices>& selection,
    bool negative);

// The candidate farthest along the direction (the first on ties), or -1 when there is none.
// An index outside the cloud throws std::out_of_range.
BREVANE_EXPORT int findOutermostPoint(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                      const Eigen::Vector3f& direction,
                                      const std::shared_ptr<pcl::PointIndices>& selection);

// Candidates with more than minNeighbours points within radius among the candidates, the
// point itself counted. Searches in parallel.
BREVANE_EXPORT void parallel_radiusFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                          float radius, int minNeighbours, std::vector<int>& output,
                                          const std::vector<int>& indices);

// Candidates whose mean distance to their k nearest fellow candidates is at most
// mean + factor * standard deviation over all candidates. Candidates with a non-finite
// coordinate are dropped: they never pass and stay out of the search, the count and the
// statistics, as in statisticalFilter. Nothing passes for k < 1, a factor of 0 or below, or
// fewer than k + 1 finite candidates. Searches in parallel.
BREVANE_EXPORT void parallel_statisticalFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k,
                                               float factor, std::vector<int>& output, std::vector<int> indices);

// The selected points moved onto the plane (a, b, c, d), colours kept; the normal is
// normalised first. Coefficients that are not 4 values give an empty cloud.
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB> projectToPlane(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, const pcl::ModelCoefficients& plane,
    const std::shared_ptr<pcl::PointIndices>& selection);

// PCL's radius outlier removal: points with more than minNeighbours points of the whole
// cloud within radius, the point itself counted. Points that are not finite are never kept
// nor counted: when the cloud has any, PCL gets a copy of the finite points only (results
// still name the caller's points).
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB> radiusFilter(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float radius, int minNeighbours,
    const std::shared_ptr<pcl::PointIndices>& selection);
BREVANE_EXPORT void radiusFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float radius,
                                 int minNeighbours, std::vector<int>& output, std::vector<int> indices);

// PCL's statistical outlier removal over the k nearest points of the whole cloud. Points that
// are not finite are dropped and take no part in the statistics, as in
// parallel_statisticalFilter (PCL alone would keep them): PCL gets a copy of the finite points.
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB> statisticalFilter(
    const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k, float factor,
    const std::shared_ptr<pcl::PointIndices>& selection);
BREVANE_EXPORT void statisticalFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k,
                                      float factor, std::vector<int>& output, std::vector<int> indices);

}  // namespace brevane
