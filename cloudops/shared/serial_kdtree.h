// A k-d tree search whose queries run on the calling thread only. PCL's own trees enter an
// OpenMP region for every single query, which costs system calls on each one. This tree
// uses the same FLANN index and search with the same parameters, compiled without OpenMP,
// so it returns the same neighbours, distances and order.
#pragma once

#include <pcl/point_types.h>
#include <pcl/search/search.h>

namespace brevane::detail {

// A search over a cloud, like pcl::search::KdTree<PointT>(sortedResults). Made for
// pcl::PointXYZ and pcl::PointXYZRGB.
template <typename PointT>
typename pcl::search::Search<PointT>::Ptr makeSerialKdTree(bool sortedResults);

// The same search reporting sorted results, of which a radius search without a count limit
// only sorts the first: the nearest neighbour (of equally near ones, the lowest index) comes
// first and the others follow in the tree's order. For callers that use the sorted order
// only to skip the query point itself, as PCL's Euclidean cluster extraction does. Made for
// pcl::PointXYZ.
template <typename PointT>
typename pcl::search::Search<PointT>::Ptr makeNearestFirstKdTree();

}  // namespace brevane::detail
