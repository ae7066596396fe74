#include <gtest/gtest.h>
#include <pcl/search/kdtree.h>
#include <pcl/segmentation/extract_clusters.h>

#include "brevane/euclidean_cluster.h"
#include "brevane/neighbour_graph.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

namespace {

std::vector<pcl::PointIndices> pclClusters(const std::shared_ptr<CloudRgb>& cloud, double tolerance, int minSize,
                                           int maxSize, const std::vector<int>& indices)
{
    pcl::EuclideanClusterExtraction<pcl::PointXYZRGB> extraction;
    extraction.setClusterTolerance(tolerance);
    extraction.setMinClusterSize(static_cast<pcl::uindex_t>(minSize));
    extraction.setMaxClusterSize(static_cast<pcl::uindex_t>(maxSize));
    extraction.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>());
    extraction.setInputCloud(cloud);
    if (!indices.empty()) {
        auto selection = std::make_shared<pcl::PointIndices>();
        selection->indices = indices;
        extraction.setIndices(selection);
    }
    std::vector<pcl::PointIndices> clusters;
    extraction.extract(clusters);
    return clusters;
}

void expectLargestFirst(const std::vector<pcl::PointIndices>& clusters)
{
    for (std::size_t i = 1; i < clusters.size(); ++i)
        EXPECT_GE(clusters[i - 1].indices.size(), clusters[i].indices.size());
}

}  // namespace

// The three clusterings find PCL's clusters, over the whole cloud and over index sets: a
// subset, and a permutation of every point (a graph built over the set belongs to set
// positions even when the set is as long as the cloud).
TEST(EuclideanCluster, AllThreeFindPclsClusters)
{
    auto cloud = blobs(6000, 16, 40);
    const int n = static_cast<int>(cloud->size());
    const std::vector<int> order = shuffled(n, 17);
    const std::vector<std::vector<int>> sets = {{}, std::vector<int>(order.begin(), order.begin() + 2500), order};
    for (const std::vector<int>& indices : sets) {
        SCOPED_TRACE(indices.size());
        const auto reference = asSets(pclClusters(cloud, 0.12, 5, 1000000, indices));
        ASSERT_GT(reference.size(), 3u);

        std::vector<pcl::PointIndices> tolerance, viaGraph, parallel = {pcl::PointIndices()};
        testing::internal::CaptureStdout();
        brevane::euclideanCluster(cloud, tolerance, 0.12f, 5, 1000000, indices);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(asSets(tolerance), reference);
        expectLargestFirst(tolerance);
        std::string lines;
        for (const pcl::PointIndices& c : tolerance)
            lines += "s: " + std::to_string(c.indices.size()) + "\n";
        EXPECT_EQ(printed, lines);

        std::vector<std::vector<int>> graph;
        brevane::calculateAdjacentPoints(cloud, 0.12f, graph, 0, indices);
        brevane::euclideanCluster(cloud, viaGraph, graph, 5, 1000000, indices);
        EXPECT_EQ(asSets(viaGraph), reference);
        expectLargestFirst(viaGraph);

        const auto runs = serialAndParallel([&] {
            brevane::parallel_euclideanCluster(cloud, parallel, 0.12f, 5, 0, indices);
            return asSets(parallel);
        });
        EXPECT_EQ(runs.first, reference);
        EXPECT_EQ(runs.second, reference);
        expectLargestFirst(parallel);
    }
}

TEST(EuclideanCluster, GraphGroupingSizeLimitsAndShapes)
{
    // Chains 0-1-2 and 3-4, a lone point 5; a graph of one row per point.
    auto cloud = cloudOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {10, 0, 0}, {11, 0, 0}, {20, 0, 0}});
    const std::vector<std::vector<int>> graph = {{0, 1}, {1, 0, 2}, {2, 1}, {3, 4}, {4, 3}, {5}};
    std::vector<pcl::PointIndices> clusters;
    brevane::euclideanCluster(cloud, clusters, graph, 0, 0, {});
    ASSERT_EQ(clusters.size(), 3u);
    EXPECT_EQ(clusters[0].indices, (std::vector<int>{0, 1, 2}));  // walk order, seed first
    EXPECT_EQ(clusters[0].header.frame_id, "");

    brevane::euclideanCluster(cloud, clusters, graph, 2, 0, {});
    EXPECT_EQ(asSets(clusters), (std::set<std::set<int>>{{0, 1, 2}, {3, 4}}));
    brevane::euclideanCluster(cloud, clusters, graph, 1, 2, {});
    EXPECT_EQ(asSets(clusters), (std::set<std::set<int>>{{3, 4}, {5}}));  // the chain of 3 is dropped whole
    brevane::euclideanCluster(cloud, clusters, graph, -1, 0, {});
    EXPECT_TRUE(clusters.empty());

    // A dropped cluster's points seed nothing: seeding from 1 drops {1, 0, 2} whole.
    brevane::euclideanCluster(cloud, clusters, graph, 1, 2, {1, 0, 2});
    EXPECT_TRUE(clusters.empty());

    // A graph by seed position: rows for the seeds 4, 3, 1.
    const std::vector<std::vector<int>> bySeed = {{4, 3}, {3, 4}, {1, 0, 2}};
    brevane::euclideanCluster(cloud, clusters, bySeed, 1, 0, {4, 3, 1});
    EXPECT_EQ(asSets(clusters), (std::set<std::set<int>>{{3, 4}, {1}}));  // 0 and 2 are outside the set

    // A whole-cloud graph still serves a subset.
    brevane::euclideanCluster(cloud, clusters, graph, 1, 0, {0, 1});
    EXPECT_EQ(asSets(clusters), (std::set<std::set<int>>{{0, 1}}));

    // A permutation of every point with a graph built over it by position.
    const std::vector<int> reversed = {5, 4, 3, 2, 1, 0};
    const std::vector<std::vector<int>> byReversed = {{5}, {4, 3}, {3, 4}, {2, 1}, {1, 0, 2}, {0, 1}};
    brevane::euclideanCluster(cloud, clusters, byReversed, 1, 0, reversed);
    EXPECT_EQ(asSets(clusters), (std::set<std::set<int>>{{0, 1, 2}, {3, 4}, {5}}));

    // A graph of another shape, or an empty cloud, gives no clusters.
    clusters.resize(2);
    brevane::euclideanCluster(cloud, clusters, std::vector<std::vector<int>>(4), 0, 0, {});
    EXPECT_TRUE(clusters.empty());
    brevane::parallel_euclideanCluster(std::make_shared<CloudRgb>(), clusters, 1.f, 0, 0, {});
    EXPECT_TRUE(clusters.empty());
}

TEST(EuclideanCluster, ToleranceOverloadSizeLimits)
{
    auto cloud = cloudOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {10, 0, 0}, {11, 0, 0}, {20, 0, 0}});
    std::vector<pcl::PointIndices> clusters;
    testing::internal::CaptureStdout();
    brevane::euclideanCluster(cloud, clusters, 1.5f, 1, 0, {});  // a maximum below the minimum: no limit
    EXPECT_EQ(clusters.size(), 3u);
    brevane::euclideanCluster(cloud, clusters, 1.5f, 0, 0, {});  // a maximum of 0 keeps nothing
    EXPECT_TRUE(clusters.empty());
    brevane::euclideanCluster(cloud, clusters, 1.5f, -1, 10, {});
    EXPECT_TRUE(clusters.empty());
    brevane::euclideanCluster(cloud, clusters, 1.5f, 2, 2, {});
    EXPECT_EQ(asSets(clusters), (std::set<std::set<int>>{{3, 4}}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "s: 3\ns: 2\ns: 1\ns: 2\n");
}
