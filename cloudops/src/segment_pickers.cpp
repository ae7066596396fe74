/*
 * Picks one Euclidean cluster out of an XYZ cloud by a rule: centroid nearest x = 0, centroid
 * nearest a given depth, centroid highest in z, or simply the largest. Each picker clusters
 * through SegmentEuclidean with a minimum size n and an upper size that differs per picker. It
 * then scores clusters by their centroid and copies the winning points into a fresh cloud. When no
 * cluster qualifies, the result is an empty cloud.
 */
#include "brevane/segment_pickers.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <pcl/common/centroid.h>

#include "brevane/segment_euclidean.h"
#include "brevane/simple_filters.h"

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZ>;

// Clusters of n to maxSize points, largest first; with print their number is shown.
std::vector<pcl::PointIndices> clustersOf(const std::shared_ptr<Cloud>& cloud, int n, int maxSize, float tolerance,
                                          bool print)
{
    brevane::SegmentEuclidean segmentation;
    // The returned cluster indices refer to this same input cloud, which the pickers then index
    // with them.
    segmentation.setInputCloud(cloud);
    segmentation.setParameter(n, maxSize, tolerance);
    std::vector<pcl::PointIndices> clusters = segmentation.getClusters();
    if (print)
        std::printf("total cluster size: %d.\n", static_cast<int>(clusters.size()));
    return clusters;
}

// Mean of the cluster's points; a cloud that is not dense skips non-finite points.
Eigen::Vector3f centroidOf(const Cloud& cloud, const pcl::PointIndices& cluster)
{
    // If the centroid call leaves the vector unset, its NaN makes value < best false, so such a
    // cluster cannot be chosen.
    Eigen::Vector4f centroid = Eigen::Vector4f::Constant(std::nanf(""));
    pcl::compute3DCentroid(cloud, cluster, centroid);
    return centroid.head<3>();
}

void appendPoints(const Cloud& cloud, const pcl::PointIndices& cluster, Cloud& out)
{
    for (int index : cluster.indices)
        out.push_back(cloud[static_cast<std::size_t>(index)]);
}

// The cluster with the strictly smallest score below 1,000,000, the earlier one on ties; a
// score that is not a number never wins.
template <typename Score>
std::shared_ptr<Cloud> lowestScore(const std::shared_ptr<Cloud>& cloud, const std::vector<pcl::PointIndices>& clusters,
                                   Score score)
{
    auto out = std::make_shared<Cloud>();
    // A cluster scoring at or above 1,000,000 is never picked. Clusters arrive largest first, so
    // the earlier cluster on a tie is the larger or equal one.
    float best = 1000000.f;
    for (const pcl::PointIndices& cluster : clusters) {
        const float value = score(centroidOf(*cloud, cluster));
        if (value < best) {
            best = value;
            // The output is rebuilt from scratch on each improvement, so only the final winner's
            // points remain.
            out->clear();
            appendPoints(*cloud, cluster, *out);
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<Cloud> getFrontSegment(std::shared_ptr<Cloud> cloud, float tolerance, int n)
{
    // Clusters may hold n to 20*n points. The score is the absolute x of the centroid, so the
    // cluster centred nearest the plane x = 0 wins.
    const auto clusters = clustersOf(cloud, n, 20 * n, tolerance, true);
    return lowestScore(cloud, clusters, [](const Eigen::Vector3f& c) { return std::fabs(c.x()); });
}

std::shared_ptr<Cloud> getNearSegment(std::shared_ptr<Cloud> cloud, float depth, float tolerance, int n)
{
    const auto clusters = clustersOf(cloud, n, 20 * n, tolerance, false);
    // Example: depth 500 with centroids at z 480 and 530 gives scores 20 and 30, so the first is
    // taken.
    return lowestScore(cloud, clusters, [depth](const Eigen::Vector3f& c) { return std::fabs(c.z() - depth); });
}

std::shared_ptr<Cloud> getTopSegment(std::shared_ptr<Cloud> cloud, float tolerance, int n)
{
    // This picker allows clusters of up to 120*n points. It keeps the cluster whose centroid z is
    // strictly highest, the earlier one on ties.
    const auto clusters = clustersOf(cloud, n, 120 * n, tolerance, true);
    auto out = std::make_shared<Cloud>();
    float best = -1000000.f;
    for (const pcl::PointIndices& cluster : clusters) {
        const std::shared_ptr<Cloud> sub = brevane::getSubCloud(cloud, cluster);
        Eigen::Vector4f centroid;
        pcl::compute3DCentroid(*sub, centroid);
        if (centroid.z() > best) {
            best = centroid.z();
            *out = *sub;
        }
    }
    return out;
}

namespace brevane {

std::shared_ptr<Cloud> getMaxSegment(std::shared_ptr<Cloud> cloud, float tolerance, int n)
{
    // The upper size is the cloud's own size, so no cluster is too large. The front cluster is the
    // largest because clusters arrive largest first.
    const auto clusters = clustersOf(cloud, n, static_cast<int>(cloud->size()), tolerance, true);
    auto out = std::make_shared<Cloud>();
    if (!clusters.empty())
        appendPoints(*cloud, clusters.front(), *out);
    return out;
}

}  // namespace brevane
