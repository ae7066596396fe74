/*
 * Builds, for every query point of an RGB cloud, the list of its neighbours and optionally their
 * squared distances: the k nearest through a kd-tree, or those within a radius through an octree.
 * The four calculateAdjacentPoints overloads only choose nearestRows or radiusRows and whether a
 * distance table is filled. Those build their search structure once, then fillRows runs the
 * searches in parallel, one row per query. Queries are the listed indices, or the whole cloud when
 * the list is empty.
 */
#include "brevane/neighbour_graph.h"

#include <cmath>

#include <opencv2/core.hpp>
#include <pcl/common/point_tests.h>
#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/octree/octree_search.h>

#include "finite_points.h"

namespace brevane {

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;
using Graph = std::vector<std::vector<int>>;
using Distances = std::vector<std::vector<float>>;

// Sizes the outputs to one row per query point and fills every row in parallel with
// search(query point, row, distance row). Rows of non-finite query points, or all rows when
// the search is unusable, are left empty. Without a distance table the search gets a scratch
// row of its own worker.
template <typename Search>
void fillRows(const Cloud& cloud, const std::vector<int>& indices, Graph& graph, Distances* distances, bool usable,
              const Search& search)
{
    // Row i belongs to the i-th query, not to cloud index i: with indices {4, 9} there are two
    // rows, and row 1 holds the neighbours of cloud[9].
    const std::size_t n = indices.empty() ? cloud.size() : indices.size();
    graph.resize(n);
    if (distances)
        distances->resize(n);
    cv::parallel_for_(cv::Range(0, static_cast<int>(n)), [&](const cv::Range& range) {
        // One scratch row per worker chunk, so parallel chunks never share a distance buffer when
        // the caller asked for no distances.
        std::vector<float> scratch;
        for (int i = range.start; i < range.end; ++i) {
            const auto row = static_cast<std::size_t>(i);
            std::vector<int>& neighbours = graph[row];
            std::vector<float>& squared = distances ? (*distances)[row] : scratch;
            const pcl::PointXYZRGB& query = cloud[static_cast<std::size_t>(indices.empty() ? i : indices[row])];
            if (!usable || !pcl::isFinite(query)) {
                neighbours.clear();
                squared.clear();
                continue;
            }
            search(query, neighbours, squared);
        }
    });
}

// An empty list becomes a null pointer, which the search structures take as the whole cloud.
std::shared_ptr<const pcl::Indices> sharedCopy(const std::vector<int>& indices)
{
    return indices.empty() ? nullptr : std::make_shared<const pcl::Indices>(indices);
}

void nearestRows(const std::shared_ptr<Cloud>& cloud, int k, Graph& graph, Distances* distances,
                 const std::vector<int>& indices)
{
    const std::size_t n = indices.empty() ? cloud->size() : indices.size();
    // The tree holds the finite candidates only; rows of the others stay empty.
    pcl::KdTreeFLANN<pcl::PointXYZRGB> tree(distances != nullptr);
    // Filtered on a copy so that the caller's list, which also decides the rows, stays intact. The
    // tree sorts its results only when distances are returned.
    std::vector<int> finite = indices;
    const bool allFinite = detail::keepFiniteCandidates(*cloud, finite);
    // Usable needs a positive k, at least one query and a finite candidate; otherwise every row is
    // left empty.
    const bool usable = k > 0 && n > 0 && (allFinite || !finite.empty());
    if (usable)
        tree.setInputCloud(cloud, allFinite ? sharedCopy(indices) : sharedCopy(finite));
    fillRows(*cloud, indices, graph, distances, usable,
             [&](const pcl::PointXYZRGB& query, std::vector<int>& row, std::vector<float>& squared) {
                 // Sized to k first because the search writes into the rows it is given.
                 row.resize(static_cast<std::size_t>(k));
                 squared.resize(static_cast<std::size_t>(k));
                 // Shrinks both rows to the number of points found.
                 tree.nearestKSearch(query, k, row, squared);
             });
}

void radiusRows(const std::shared_ptr<Cloud>& cloud, float radius, Graph& graph, Distances* distances,
                int maxNeighbours, const std::vector<int>& indices)
{
    const std::size_t n = indices.empty() ? cloud->size() : indices.size();
    // A radius that is zero, negative, infinite or not a number leaves every row empty.
    const bool usable = radius > 0.f && std::isfinite(radius);
    // A leaf side of twice the radius; the resolution must be positive even when unused.
    pcl::octree::OctreePointCloudSearch<pcl::PointXYZRGB> octree(usable ? 2.0 * static_cast<double>(radius) : 1.0);
    if (n > 0 && usable) {
        octree.setInputCloud(cloud, sharedCopy(indices));
        octree.addPointsFromInputCloud();  // finite points only
    }
    // Zero, which any non-positive maxNeighbours also becomes, asks the octree search for every
    // point within the radius.
    const auto limit = static_cast<pcl::uindex_t>(maxNeighbours > 0 ? maxNeighbours : 0);
    fillRows(*cloud, indices, graph, distances, usable,
             [&](const pcl::PointXYZRGB& query, std::vector<int>& row, std::vector<float>& squared) {
                 // Row entries are indices into the whole cloud, not positions in the indices
                 // list.
                 octree.radiusSearch(query, static_cast<double>(radius), row, squared, limit);
             });
}

}  // namespace

void calculateAdjacentPoints(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k,
                             std::vector<std::vector<int>>& graph, std::vector<std::vector<float>>& distances,
                             const std::vector<int>& indices)
{
    nearestRows(cloud, k, graph, &distances, indices);
}

void calculateAdjacentPoints(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k,
                             std::vector<std::vector<int>>& graph, const std::vector<int>& indices)
{
    nearestRows(cloud, k, graph, nullptr, indices);
}

void calculateAdjacentPoints(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float radius,
                             std::vector<std::vector<int>>& graph, std::vector<std::vector<float>>& distances,
                             int maxNeighbours, const std::vector<int>& indices)
{
    radiusRows(cloud, radius, graph, &distances, maxNeighbours, indices);
}

void calculateAdjacentPoints(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float radius,
                             std::vector<std::vector<int>>& graph, int maxNeighbours, const std::vector<int>& indices)
{
    radiusRows(cloud, radius, graph, nullptr, maxNeighbours, indices);
}

}  // namespace brevane
