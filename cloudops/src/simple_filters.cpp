/*
 * Wraps PCL's crop box and voxel grid for XYZ and XYZRGB clouds, each call building a new output
 * cloud, and copies indexed points of an XYZ cloud into a new cloud. The public overloads only
 * forward to two templates, so both point types share one code path.
 */
#include "brevane/simple_filters.h"

#include <cstdio>

#include <pcl/filters/crop_box.h>
#include <pcl/filters/voxel_grid.h>

namespace brevane {

namespace {

template <typename PointT>
std::shared_ptr<pcl::PointCloud<PointT>> crop(const std::shared_ptr<pcl::PointCloud<PointT>>& cloud,
                                              const Eigen::Vector4f& minimum, const Eigen::Vector4f& maximum)
{
    auto result = std::make_shared<pcl::PointCloud<PointT>>();
    pcl::CropBox<PointT> box;
    // CropBox keeps the points lying between these two corners.
    box.setMin(minimum);
    box.setMax(maximum);
    box.setInputCloud(cloud);
    box.filter(*result);
    return result;
}

template <typename PointT>
std::shared_ptr<pcl::PointCloud<PointT>> voxel(const std::shared_ptr<pcl::PointCloud<PointT>>& cloud, float leaf)
{
    auto result = std::make_shared<pcl::PointCloud<PointT>>();
    pcl::VoxelGrid<PointT> grid;
    // One leaf size on all three axes gives cubic voxels.
    grid.setLeafSize(leaf, leaf, leaf);
    grid.setInputCloud(cloud);
    grid.filter(*result);
    // Every call prints the point count before and after, and the leaf size, to standard output.
    std::printf("[voxel] point change %d->%d. %f\n", static_cast<int>(cloud->size()), static_cast<int>(result->size()),
                static_cast<double>(leaf));
    return result;
}

}  // namespace

std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cropByMinMax(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud,
                                                             Eigen::Vector4f minimum, Eigen::Vector4f maximum)
{
    return crop(cloud, minimum, maximum);
}

std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cropByMinMax(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud,
                                                                Eigen::Vector4f minimum, Eigen::Vector4f maximum)
{
    return crop(cloud, minimum, maximum);
}

std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> voxelFilter(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud,
                                                            float leaf)
{
    return voxel(cloud, leaf);
}

std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> voxelFilter(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud,
                                                               float leaf)
{
    return voxel(cloud, leaf);
}

std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> getSubCloud(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud,
                                                            const pcl::PointIndices& indices)
{
    auto sub = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    // Points are copied in index order, duplicates are kept, and indices are not bounds-checked.
    sub->points.reserve(indices.indices.size());
    for (int index : indices.indices)
        sub->points.push_back((*cloud)[static_cast<std::size_t>(index)]);
    // The copy is unorganised: one row as wide as the number of points.
    sub->width = static_cast<std::uint32_t>(sub->points.size());
    sub->height = 1;
    sub->is_dense = true;
    return sub;
}

}  // namespace brevane
