#include "brevane/outlier_removal.h"

#include <cstdio>

#include <pcl/filters/radius_outlier_removal.h>

#include "brevane/conversions.h"
#include "brevane/image_cloud.h"
#include "finite_points.h"
#include "pcd_save.h"

namespace brevane {

namespace {

// Kept points grey, removed points red, into one binary PCD file; an empty pair is only
// announced.
void saveOutlierDiagnostic(const std::string& path, const std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>>& kept,
                           const std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>>& removed)
{
    pcl::PointCloud<pcl::PointXYZRGB> joined = *giveCloudColor(kept, 222, 222, 222);
    joined += *giveCloudColor(removed, 201, 20, 20);
    detail::saveCloudPcd(path, joined);
}

}  // namespace

std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> removeOutlierByRad(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud,
                                                                   float radius, int minNeighbours, std::string path)
{
    const int before = static_cast<int>(cloud->size());
    pcl::RadiusOutlierRemoval<pcl::PointXYZ> filter;
    filter.setRadiusSearch(static_cast<double>(radius));
    filter.setMinNeighborsInRadius(minNeighbours);
    // Points that are not finite are never kept nor counted: the filter sees the others only,
    // and the rest count as removed.
    const detail::FinitePoints<pcl::PointXYZ> finite(cloud);
    filter.setInputCloud(finite.cloud());

    auto removed = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    filter.setNegative(true);
    filter.filter(*removed);
    if (finite.copied()) {
        for (const pcl::PointXYZ& p : cloud->points)
            if (!pcl::isFinite(p))
                removed->push_back(p);
        removed->is_dense = false;
    }
    filter.setNegative(false);
    filter.filter(*cloud);  // in place: the filter works through a copy of its own

    std::printf("Remove Size: %d - > %d. Noised points: %d\n", before, static_cast<int>(cloud->size()),
                static_cast<int>(removed->size()));
    if (endsWith(path.c_str(), ".pcd"))
        saveOutlierDiagnostic(path, cloud, removed);
    return cloud;
}

}  // namespace brevane
