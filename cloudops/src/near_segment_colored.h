#pragma once

#include <memory>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/conversions.h"
#include "brevane/segment_pickers.h"
#include "cloud_copy.h"

// getNearSegment of an RGB cloud: the chosen cluster painted light grey (200, 200, 200).
// Internal to the library.
inline std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> getNearSegmentColored(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, float depth, float tolerance, int n)
{
    auto xyz = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    brevane::detail::copyXyz(*cloud, *xyz);
    return brevane::giveCloudColor(getNearSegment(xyz, depth, tolerance, n), 200, 200, 200);
}
