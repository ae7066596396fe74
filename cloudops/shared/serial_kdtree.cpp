#include "serial_kdtree.h"

#include <memory>

#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/kdtree/impl/kdtree_flann.hpp>
#include <pcl/search/kdtree.h>
#include <pcl/search/impl/kdtree.hpp>

namespace brevane::detail {

namespace {

// FLANN's distance under a type of this file's own, so that the tree and search templates are
// built here, without OpenMP, and never mixed with the library's builds.
struct SerialL2 : flann::L2_Simple<float> {};

}  // namespace

template <typename PointT>
typename pcl::search::Search<PointT>::Ptr makeSerialKdTree(bool sortedResults)
{
    return std::make_shared<pcl::search::KdTree<PointT, pcl::KdTreeFLANN<PointT, SerialL2>>>(sortedResults);
}

template pcl::search::Search<pcl::PointXYZ>::Ptr makeSerialKdTree<pcl::PointXYZ>(bool);
template pcl::search::Search<pcl::PointXYZRGB>::Ptr makeSerialKdTree<pcl::PointXYZRGB>(bool);

}  // namespace brevane::detail
