/*
 * Builds PCL k-d tree searches whose FLANN tree and search templates are instantiated in this file
 * with a distance type of its own, and hands them out through two factory functions. The
 * nearest-first variant wraps the plain search's radius query. With a count limit it fully sorts
 * the hits by distance, then index. Without one it only moves the nearest hit to the front. The
 * explicit instantiations at the end are the point types these factories can be linked for.
 */
#include "serial_kdtree.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <numeric>
#include <vector>

#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/kdtree/impl/kdtree_flann.hpp>
#include <pcl/search/kdtree.h>
#include <pcl/search/impl/kdtree.hpp>

namespace brevane::detail {

namespace {

// FLANN's distance under a type of this file's own, so that the tree and search templates are
// built here, without OpenMP, and never mixed with the library's builds.
struct SerialL2 : flann::L2_Simple<float> {};

template <typename PointT>
using SerialSearch = pcl::search::KdTree<PointT, pcl::KdTreeFLANN<PointT, SerialL2>>;

template <typename PointT>
class NearestFirstKdTree : public SerialSearch<PointT> {
public:
    using SerialSearch<PointT>::radiusSearch;

    // The base is built unsorted, so its radius search returns hits in tree order without a full
    // sort. sorted_results_ is then set by hand so the search still reports its results as sorted.
    NearestFirstKdTree() : SerialSearch<PointT>(false) { this->sorted_results_ = true; }

    int radiusSearch(const PointT& point, double radius, pcl::Indices& indices, std::vector<float>& distances,
                     unsigned int maxCount = 0) const override
    {
        const int found = SerialSearch<PointT>::radiusSearch(point, radius, indices, distances, maxCount);
        // Nearer hits come first; of equally near hits, the lower index comes first.
        const auto before = [&](std::size_t a, std::size_t b) {
            return distances[a] < distances[b] || (distances[a] == distances[b] && indices[a] < indices[b]);
        };
        if (maxCount != 0) {
            // A count limit: the whole order, as a sorted search gives it.
            std::vector<std::size_t> order(indices.size());
            // A permutation is sorted rather than the hits themselves, then applied to both
            // arrays, so each index keeps its own distance.
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::sort(order.begin(), order.end(), before);
            pcl::Indices sortedIndices(indices.size());
            std::vector<float> sortedDistances(distances.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                sortedIndices[i] = indices[order[i]];
                sortedDistances[i] = distances[order[i]];
            }
            indices.swap(sortedIndices);
            distances.swap(sortedDistances);
            return found;
        }
        // Without a limit, one linear scan brings only the nearest hit to position 0. For hits [5,
        // 2, 7] at distances [0.4, 0.0, 0.4] the scan picks position 1 and swaps it with 0, giving
        // [2, 5, 7].
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < indices.size(); ++i)
            if (before(i, nearest))
                nearest = i;
        if (nearest != 0) {
            std::swap(indices[0], indices[nearest]);
            std::swap(distances[0], distances[nearest]);
        }
        // found is the base search's count, which the reordering leaves unchanged.
        return found;
    }
};

}  // namespace

template <typename PointT>
typename pcl::search::Search<PointT>::Ptr makeSerialKdTree(bool sortedResults)
{
    // The plain search, sorted or unsorted as asked, using the same serial FLANN instantiation.
    return std::make_shared<SerialSearch<PointT>>(sortedResults);
}

template <typename PointT>
typename pcl::search::Search<PointT>::Ptr makeNearestFirstKdTree()
{
    return std::make_shared<NearestFirstKdTree<PointT>>();
}

// The templates are defined only in this file, so these lines are what callers link against; the
// nearest-first tree exists for PointXYZ only.
template pcl::search::Search<pcl::PointXYZ>::Ptr makeSerialKdTree<pcl::PointXYZ>(bool);
template pcl::search::Search<pcl::PointXYZRGB>::Ptr makeSerialKdTree<pcl::PointXYZRGB>(bool);
template pcl::search::Search<pcl::PointXYZ>::Ptr makeNearestFirstKdTree<pcl::PointXYZ>();

}  // namespace brevane::detail
