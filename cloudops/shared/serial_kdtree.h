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

}  // namespace brevane::detail
