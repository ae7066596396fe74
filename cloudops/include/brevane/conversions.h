#pragma once

#include <memory>

#include <opencv2/core/mat.hpp>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Points of a three-channel float xyz image, every step-th row and column with a border of
// step pixels left out, whose x, y and z lie strictly inside range = {xmin, xmax, ymin, ymax,
// zmin, zmax}. The cloud is emptied first. Returns the number of points, or -1 for an image
// that is not CV_32FC3 or a step below 1 (the cloud is then untouched).
BREVANE_EXPORT int convertXyzToCloud(const cv::Mat& xyz, const float* range,
                                     pcl::PointCloud<pcl::PointXYZRGB>& cloud, int step);

// An organised cloud of width x height points in metres from float triplets in millimetres.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> mmdata2cloud(float* data, int width,
                                                                            int height);

// A grey picture (three equal channels) of an organised cloud, every step-th row and column:
// z * 100 saturated to 0..255. A step below 1 gives an empty picture; a cloud holding fewer
// points than width x height throws std::out_of_range.
BREVANE_EXPORT cv::Mat cloud2depthVis(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud,
                                      int step);

// Normals towards the cloud's sensor origin, from the k nearest neighbours when k >= 3,
// otherwise from the neighbours within radius. Points that are not finite are no neighbours and
// get a normal that is not a number (also in a cloud marked dense).
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::Normal>> computeNormals(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, float radius, int k);
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::Normal>> computeNormals(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, float radius, int k);

// A coloured copy of the cloud, every point in the colour (low 8 bits of r, g, b).
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> giveCloudColor(
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, int r, int g, int b);

}  // namespace brevane
