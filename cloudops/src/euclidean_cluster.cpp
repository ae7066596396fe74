#include "brevane/euclidean_cluster.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include <pcl/search/kdtree.h>
#include <pcl/segmentation/extract_clusters.h>

#include "brevane/neighbour_graph.h"
#include "finite_points.h"

namespace brevane {

namespace {

void sortLargestFirst(std::vector<pcl::PointIndices>& clusters)
{
    std::sort(clusters.begin(), clusters.end(), [](const pcl::PointIndices& a, const pcl::PointIndices& b) {
        return a.indices.size() > b.indices.size();
    });
}

}  // namespace

void euclideanCluster(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                      std::vector<pcl::PointIndices>& clusters, const std::vector<std::vector<int>>& graph,
                      int minSize, int maxSize, const std::vector<int>& indices)
{
    clusters.clear();
    const std::size_t n = cloud->size();
    std::vector<int> seeds = indices;
    if (seeds.empty())
        for (std::size_t i = 0; i < n; ++i)
            seeds.push_back(static_cast<int>(i));

    // Rows of a graph built over the index set belong to positions in the set (a later
    // duplicate wins), even when the set is as long as the cloud; a graph of one row per cloud
    // point is read by point index.
    std::unordered_map<int, std::size_t> rowOf;
    const bool bySeedPosition = !indices.empty() && graph.size() == seeds.size();
    if (bySeedPosition) {
        rowOf.reserve(seeds.size());
        for (std::size_t j = 0; j < seeds.size(); ++j)
            rowOf[seeds[j]] = j;
    } else if (graph.size() != n) {
        return;
    }
    auto rowFor = [&](int point) -> const std::vector<int>* {
        if (!bySeedPosition)
            return &graph[static_cast<std::size_t>(point)];
        const auto found = rowOf.find(point);
        return found == rowOf.end() ? nullptr : &graph[found->second];
    };

    // Points outside the index set count as processed from the start; so do indices that
    // name no point of the cloud.
    std::vector<bool> processed(n, true);
    auto valid = [n](int point) { return point >= 0 && static_cast<std::size_t>(point) < n; };
    for (int s : seeds)
        if (valid(s))
            processed[static_cast<std::size_t>(s)] = false;

    const auto minimum = static_cast<std::uint64_t>(static_cast<std::int64_t>(minSize));
    for (int s : seeds) {
        if (!valid(s) || processed[static_cast<std::size_t>(s)])
            continue;
        processed[static_cast<std::size_t>(s)] = true;
        std::vector<int> members{s};
        for (std::size_t cursor = 0; cursor < members.size(); ++cursor) {
            const std::vector<int>* row = rowFor(members[cursor]);
            if (!row)
                continue;
            for (int r : *row)
                if (valid(r) && !processed[static_cast<std::size_t>(r)]) {
                    processed[static_cast<std::size_t>(r)] = true;
                    members.push_back(r);
                }
        }
        // A rejected cluster's points stay processed and seed nothing else.
        if (members.size() < minimum || (maxSize > 0 && members.size() > static_cast<std::size_t>(maxSize)))
            continue;
        pcl::PointIndices cluster;
        cluster.indices = std::move(members);
        clusters.push_back(std::move(cluster));
    }
    sortLargestFirst(clusters);
}

void euclideanCluster(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                      std::vector<pcl::PointIndices>& clusters, float tolerance, int minSize, int maxSize,
                      const std::vector<int>& indices)
{
    clusters.clear();
    // Points that are not finite join no cluster; the extraction sees the others.
    const detail::FinitePoints<pcl::PointXYZRGB> finite(cloud);
    std::vector<int> candidates;
    if (finite.cloud()->empty() || !finite.positionsOf(indices, candidates))
        return;
    pcl::EuclideanClusterExtraction<pcl::PointXYZRGB> extraction;
    extraction.setClusterTolerance(static_cast<double>(tolerance));
    // Sizes as PCL's unsigned counts, so a negative minimum keeps no cluster. Without a usable
    // maximum: the low 32 bits of 10,000,000,000.
    extraction.setMinClusterSize(static_cast<pcl::uindex_t>(minSize));
    extraction.setMaxClusterSize(static_cast<pcl::uindex_t>(maxSize >= minSize ? maxSize : 1410065408));
    extraction.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>(true));
    extraction.setInputCloud(finite.cloud());
    if (!candidates.empty()) {
        auto selection = std::make_shared<pcl::PointIndices>();
        selection->indices = std::move(candidates);
        extraction.setIndices(selection);
    }
    extraction.extract(clusters);
    finite.toCaller(clusters);
    sortLargestFirst(clusters);
    for (const pcl::PointIndices& cluster : clusters) {
        std::printf("s: %d\n", static_cast<int>(cluster.indices.size()));
        std::fflush(stdout);
    }
}

void parallel_euclideanCluster(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                               std::vector<pcl::PointIndices>& clusters, float tolerance, int minSize, int maxSize,
                               const std::vector<int>& indices)
{
    clusters.clear();
    std::vector<std::vector<int>> graph;
    calculateAdjacentPoints(cloud, tolerance, graph, 0, indices);
    euclideanCluster(cloud, clusters, graph, minSize, maxSize, indices);
}

}  // namespace brevane
