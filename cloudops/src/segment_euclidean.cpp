#include "brevane/segment_euclidean.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <pcl/segmentation/extract_clusters.h>

#include "brevane/conversions.h"
#include "cloud_copy.h"
#include "finite_points.h"
#include "serial_kdtree.h"

namespace brevane {

SegmentEuclidean::SegmentEuclidean()
    : minClusterSize(20),
      maxClusterSize(20000),
      tolerance(0.01f),
      cloud(std::make_shared<pcl::PointCloud<pcl::PointXYZ>>())
{
}

SegmentEuclidean::~SegmentEuclidean() = default;

void SegmentEuclidean::setParameter(int min, int max, float tolerance_)
{
    minClusterSize = min;
    maxClusterSize = max;
    tolerance = tolerance_;
}

// Both overloads copy into the shared cloud object, so copies of this object see the new input.
void SegmentEuclidean::setInputCloud(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> input)
{
    detail::copyXyz(*input, *cloud);
}

void SegmentEuclidean::setInputCloud(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> input)
{
    detail::copyXyz(*input, *cloud);
}

std::vector<pcl::PointIndices> SegmentEuclidean::getClusters()
{
    clusters.clear();
    // Points that are not finite join no cluster; the tree and the extraction see the others.
    // A cloud without finite points has no clusters; the tree would only complain about it.
    const detail::FinitePoints<pcl::PointXYZ> finite(cloud);
    if (finite.cloud()->empty())
        return clusters;

    // The extraction builds the tree over its input itself, and of its sorted results skips the
    // first only.
    const pcl::search::Search<pcl::PointXYZ>::Ptr tree = detail::makeNearestFirstKdTree<pcl::PointXYZ>();
    std::vector<pcl::PointIndices> extracted;
    pcl::EuclideanClusterExtraction<pcl::PointXYZ> extraction;
    extraction.setClusterTolerance(static_cast<double>(tolerance));
    extraction.setMinClusterSize(minClusterSize);
    extraction.setMaxClusterSize(static_cast<pcl::uindex_t>(cloud->size()));
    extraction.setInputCloud(finite.cloud());
    extraction.setSearchMethod(tree);
    extraction.extract(extracted);
    finite.toCaller(extracted);

    // Larger clusters are dropped whole; a negative limit, taken unsigned, keeps them all.
    const auto limit = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxClusterSize));
    for (pcl::PointIndices& c : extracted)
        if (c.indices.size() <= limit)
            clusters.push_back(std::move(c));
    return clusters;
}

std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> SegmentEuclidean::getRenderResult()
{
    auto result = giveCloudColor(cloud, 45, 45, 45);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (const pcl::PointIndices& c : clusters) {
        const auto r = static_cast<std::uint8_t>(std::rand() % 255);
        const auto g = static_cast<std::uint8_t>(std::rand() % 255);
        const auto b = static_cast<std::uint8_t>(std::rand() % 255);
        for (int index : c.indices) {
            pcl::PointXYZRGB& p = result->at(static_cast<std::size_t>(index));
            p.r = r;
            p.g = g;
            p.b = b;
        }
    }
    return result;
}

}  // namespace brevane
