#pragma once

#include <vector>

#include <Eigen/Core>
#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// The indices of every cluster, in list order, duplicates kept.
BREVANE_EXPORT std::vector<int> extractIndices(const std::vector<pcl::PointIndices>& clusters);

}  // namespace brevane

// Index vectors as sorted multisets: a value held m times in a and n times in b occurs
// max(m - n, 0) times in a - b, min(m, n) times in a && b and max(m, n) times in a || b.
// Cluster lists count through their concatenated indices.
BREVANE_EXPORT std::vector<int> operator-(const std::vector<int>& a, const std::vector<int>& b);
BREVANE_EXPORT std::vector<int> operator-(const std::vector<int>& a, const std::vector<pcl::PointIndices>& c);
BREVANE_EXPORT std::vector<int> operator-(const std::vector<pcl::PointIndices>& c, const std::vector<int>& b);
BREVANE_EXPORT std::vector<int> operator-(const std::vector<pcl::PointIndices>& c1,
                                          const std::vector<pcl::PointIndices>& c2);
BREVANE_EXPORT std::vector<int>& operator-=(std::vector<int>& a, const std::vector<int>& b);
BREVANE_EXPORT std::vector<int>& operator-=(std::vector<int>& a, const std::vector<pcl::PointIndices>& c);
BREVANE_EXPORT std::vector<int> operator&&(std::vector<int> a, std::vector<int> b);
BREVANE_EXPORT std::vector<int> operator||(std::vector<int> a, std::vector<int> b);

// Cluster lists joined, c1's clusters first; nothing is merged.
BREVANE_EXPORT std::vector<pcl::PointIndices> operator+(const std::vector<pcl::PointIndices>& c1,
                                                        const std::vector<pcl::PointIndices>& c2);
BREVANE_EXPORT std::vector<pcl::PointIndices>& operator+=(std::vector<pcl::PointIndices>& c1,
                                                          const std::vector<pcl::PointIndices>& c2);

// A cloud rotated by R about the origin, every other field and the cloud's header, shape and
// sensor pose kept.
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB> operator*(const pcl::PointCloud<pcl::PointXYZRGB>& cloud,
                                                           const Eigen::Matrix3f& R);
BREVANE_EXPORT pcl::PointCloud<pcl::PointXYZRGB>& operator*=(pcl::PointCloud<pcl::PointXYZRGB>& cloud,
                                                             const Eigen::Matrix3f& R);
