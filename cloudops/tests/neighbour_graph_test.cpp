/*
 * Checks the k-nearest and fixed-radius forms of calculateAdjacentPoints, with and without
 * distance output, against a brute-force search over blobs with every 97th point made non-finite.
 * Each call runs serially and in parallel through serialAndParallel, and the two results must be
 * equal. The overload without distances must give the same rows. Candidates are the whole cloud
 * when the index list is empty, or 400 shuffled indices, with one graph row per candidate in that
 * order. A last test covers empty clouds, duplicates, points exactly at the radius and settings
 * that give empty rows.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "brevane/neighbour_graph.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

namespace {

using Graph = std::vector<std::vector<int>>;
using Distances = std::vector<std::vector<float>>;

float squaredDistance(const pcl::PointXYZRGB& a, const pcl::PointXYZRGB& b)
{
    return (a.getVector3fMap() - b.getVector3fMap()).squaredNorm();
}

// Mirrors the convention under test: an empty index list stands for every point of the cloud.
std::vector<int> candidates(const CloudRgb& cloud, const std::vector<int>& indices)
{
    if (!indices.empty())
        return indices;
    std::vector<int> all(cloud.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    return all;
}

// Squared distances from the query to every finite candidate, nearest first.
std::vector<std::pair<float, int>> byDistance(const CloudRgb& cloud, const std::vector<int>& set, int query)
{
    std::vector<std::pair<float, int>> all;
    // Non-finite candidates are skipped, so they can never appear as neighbours. The query itself
    // is in the set and sorts first at distance 0.
    for (int c : set)
        if (pcl::isFinite(cloud[static_cast<std::size_t>(c)]))
            all.emplace_back(squaredDistance(cloud[static_cast<std::size_t>(query)], cloud[static_cast<std::size_t>(c)]), c);
    std::sort(all.begin(), all.end());
    return all;
}

// Sparse blobs with a few non-finite points.
std::shared_ptr<CloudRgb> holedBlobs()
{
    auto cloud = blobs(1500, 13);
    // Indices 0, 97, 194 and so on, about 16 of 1500 points, get a NaN z. is_dense false declares
    // that such points exist.
    for (std::size_t i = 0; i < cloud->size(); i += 97)
        (*cloud)[i].z = kNaN;
    cloud->is_dense = false;
    return cloud;
}

}  // namespace

class NearestGraph : public ::testing::TestWithParam<int> {};

// Rows hold the k nearest candidates in increasing distance, as a brute-force search finds
// them, the same on one thread and on all; k beyond the candidates gives all of them.
TEST_P(NearestGraph, MatchesBruteForce)
{
    const int k = GetParam();
    auto cloud = holedBlobs();
    const std::vector<int> order = shuffled(static_cast<int>(cloud->size()), 14);
    for (const std::vector<int>& indices : {std::vector<int>{}, std::vector<int>(order.begin(), order.begin() + 400)}) {
        SCOPED_TRACE(indices.size());
        const auto runs = serialAndParallel([&] {
            // Three pre-filled rows of the wrong length check that the call resizes the graph to
            // one row per candidate and replaces old contents.
            Graph graph(3, std::vector<int>(99, 7));  // existing rows are overwritten
            Distances distances;
            brevane::calculateAdjacentPoints(cloud, k, graph, distances, indices);
            return std::make_pair(graph, distances);
        });
        const Graph& graph = runs.first.first;
        const Distances& distances = runs.first.second;
        // serialAndParallel yields the serial and parallel results as a pair, and they must match
        // exactly, distances included.
        EXPECT_EQ(runs.second, runs.first);
        Graph plain;
        brevane::calculateAdjacentPoints(cloud, k, plain, indices);

        const std::vector<int> set = candidates(*cloud, indices);
        ASSERT_EQ(graph.size(), set.size());
        for (std::size_t row = 0; row < set.size(); ++row) {
            const int query = set[row];
            if (!pcl::isFinite((*cloud)[static_cast<std::size_t>(query)])) {
                EXPECT_TRUE(graph[row].empty());
                continue;
            }
            const auto expected = byDistance(*cloud, set, query);
            // With k 500 and 400 candidates, the row is capped at the finite candidates actually
            // found.
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(k), expected.size());
            ASSERT_EQ(graph[row].size(), count);
            ASSERT_EQ(distances[row].size(), count);
            // The query is its own nearest neighbour at distance 0, so it leads each row.
            EXPECT_EQ(graph[row][0], query);
            for (std::size_t j = 0; j < count; ++j) {
                // Absolute 1e-5 below 1, relative above. For example, a squared distance of 4
                // allows 4e-5.
                const float tolerance = 1e-5f * std::max(1.f, expected[j].first);
                EXPECT_NEAR(distances[row][j], expected[j].first, tolerance);
                // This compares the actual distance of the j-th neighbour rather than its index,
                // so neighbours tied in distance may come in either order.
                EXPECT_NEAR(squaredDistance((*cloud)[static_cast<std::size_t>(graph[row][j])],
                                            (*cloud)[static_cast<std::size_t>(query)]),
                            expected[j].first, tolerance);
            }
            EXPECT_EQ(plain[row], graph[row]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(K, NearestGraph, ::testing::Values(1, 6, 500));

class RadiusGraph : public ::testing::TestWithParam<int> {};

// Rows hold every candidate within the radius (distance included), at most maxNeighbours.
TEST_P(RadiusGraph, MatchesBruteForce)
{
    const int maxNeighbours = GetParam();
    const float radius = 0.2f;
    auto cloud = holedBlobs();
    const std::vector<int> order = shuffled(static_cast<int>(cloud->size()), 15);
    for (const std::vector<int>& indices : {std::vector<int>{}, std::vector<int>(order.begin(), order.begin() + 400)}) {
        SCOPED_TRACE(indices.size());
        const auto runs = serialAndParallel([&] {
            Graph graph;
            // 5000 stale rows check that distances is cut down to one row per candidate.
            Distances distances(5000, std::vector<float>(3, 1.f));
            brevane::calculateAdjacentPoints(cloud, radius, graph, distances, maxNeighbours, indices);
            return std::make_pair(graph, distances);
        });
        EXPECT_EQ(runs.second, runs.first);
        const Graph& graph = runs.first.first;
        const Distances& distances = runs.first.second;
        Graph plain;
        brevane::calculateAdjacentPoints(cloud, radius, plain, maxNeighbours, indices);
        EXPECT_EQ(plain, graph);

        const std::vector<int> set = candidates(*cloud, indices);
        ASSERT_EQ(graph.size(), set.size());
        ASSERT_EQ(distances.size(), set.size());
        for (std::size_t row = 0; row < set.size(); ++row) {
            const int query = set[row];
            if (!pcl::isFinite((*cloud)[static_cast<std::size_t>(query)])) {
                EXPECT_TRUE(graph[row].empty());
                continue;
            }
            std::vector<int> within;
            // Squared distance against the squared radius, inclusive, so a point exactly on the
            // radius counts.
            for (const auto& [d, c] : byDistance(*cloud, set, query))
                if (d <= radius * radius)
                    within.push_back(c);
            std::sort(within.begin(), within.end());
            std::vector<int> found = graph[row];
            ASSERT_EQ(distances[row].size(), found.size());
            // distances[row][j] belongs to found[j], so it is checked before found is sorted.
            for (std::size_t j = 0; j < found.size(); ++j)
                EXPECT_NEAR(distances[row][j],
                            squaredDistance((*cloud)[static_cast<std::size_t>(found[j])],
                                            (*cloud)[static_cast<std::size_t>(query)]),
                            1e-6f);
            // Radius rows have no defined order, so both sides are compared sorted.
            std::sort(found.begin(), found.end());
            // maxNeighbours 0 means no cap. Otherwise any subset of the right size, min(within,
            // cap), is accepted.
            if (maxNeighbours == 0) {
                EXPECT_EQ(found, within);
            } else {
                EXPECT_EQ(found.size(), std::min<std::size_t>(within.size(), static_cast<std::size_t>(maxNeighbours)));
                EXPECT_TRUE(std::includes(within.begin(), within.end(), found.begin(), found.end()));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MaxNeighbours, RadiusGraph, ::testing::Values(0, 1, 5));

TEST(NeighbourGraph, EdgeShapes)
{
    Graph graph(4);
    Distances distances;
    // A graph of four rows given an empty cloud must come back with no rows.
    brevane::calculateAdjacentPoints(std::make_shared<CloudRgb>(), 3, graph, {});
    EXPECT_TRUE(graph.empty());
    brevane::calculateAdjacentPoints(std::make_shared<CloudRgb>(), 0.5f, graph, 0, {});
    EXPECT_TRUE(graph.empty());

    // A point exactly at the radius joins; duplicates in the set give duplicate rows.
    auto cloud = cloudOf({{0, 0, 0}, {0.5f, 0, 0}, {2, 0, 0}});
    // Row 0 queries point 1 and finds both copies of itself at distance 0. Point 0, exactly 0.5
    // away, is not a candidate, and point 2 is 1.5 away.
    brevane::calculateAdjacentPoints(cloud, 0.5f, graph, distances, 0, {1, 1, 2});
    ASSERT_EQ(graph.size(), 3u);
    EXPECT_EQ(graph[0], (std::vector<int>{1, 1}));  // point 0 is outside the set; 1 is in it twice
    EXPECT_EQ(graph[1], graph[0]);
    EXPECT_EQ(graph[2], (std::vector<int>{2}));
    // With every point a candidate, point 0 sees point 1 at squared distance 0.25, exactly the
    // radius squared, and keeps it.
    brevane::calculateAdjacentPoints(cloud, 0.5f, graph, 0, {});
    std::sort(graph[0].begin(), graph[0].end());
    EXPECT_EQ(graph[0], (std::vector<int>{0, 1}));

    // Unusable settings give empty rows, one per query point.
    for (float radius : {0.f, -1.f, kNaN}) {
        brevane::calculateAdjacentPoints(cloud, radius, graph, 0, {});
        EXPECT_EQ(graph, Graph(3));
    }
    // k of 0 with two candidates gives two empty graph rows and two empty distance rows.
    brevane::calculateAdjacentPoints(cloud, 0, graph, distances, {2, 0});
    EXPECT_EQ(graph, Graph(2));
    EXPECT_EQ(distances, Distances(2));

    // A cloud of non-finite points only.
    auto hollow = cloudOf({{kNaN, 0, 0}, {0, kNaN, 0}});
    // Every row stays empty whether searched by k or by radius, since no point is finite.
    hollow->is_dense = false;
    brevane::calculateAdjacentPoints(hollow, 3, graph, {});
    EXPECT_EQ(graph, Graph(2));
    brevane::calculateAdjacentPoints(hollow, 1.f, graph, 0, {});
    EXPECT_EQ(graph, Graph(2));
}
