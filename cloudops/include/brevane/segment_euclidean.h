#pragma once

#include <memory>
#include <vector>

#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Euclidean clustering of one cloud: groups of points linked by neighbours closer than the
// tolerance, with a size between the two limits (larger groups are dropped, not split).
// Copies of an object share its input cloud.
class BREVANE_EXPORT SegmentEuclidean {
public:
    SegmentEuclidean();
    ~SegmentEuclidean();
    SegmentEuclidean(const SegmentEuclidean&) = default;
    SegmentEuclidean& operator=(const SegmentEuclidean&) = default;

    void setParameter(int min, int max, float tolerance);
    // Copies the points (colours dropped) and the cloud's header, size and sensor pose.
    void setInputCloud(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> input);
    void setInputCloud(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> input);
    // Clusters of the input, largest first; kept for getRenderResult(). Points that are not
    // finite join no cluster (the search sees only the finite points).
    std::vector<pcl::PointIndices> getClusters();
    // The input with each kept cluster in a random colour and every other point 45, 45, 45.
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> getRenderResult();

private:
    int minClusterSize;
    int maxClusterSize;
    float tolerance;
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud;
    std::vector<pcl::PointIndices> clusters;
};

}  // namespace brevane
