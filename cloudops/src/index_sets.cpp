/*
 * Provides set-style operators over index vectors and cluster lists, plus rotation of coloured
 * clouds. Before a difference, cluster lists are flattened into one index vector by
 * extractIndices. Difference, intersection and union sort copies of both sides and keep multiset
 * counts, so their results come out sorted and the inputs are left untouched. The + operators
 * concatenate cluster lists without merging, and the * operators apply a 3 x 3 rotation with no
 * translation.
 */
#include "brevane/index_sets.h"

#include <algorithm>
#include <iterator>

#include <pcl/common/transforms.h>

namespace brevane {

std::vector<int> extractIndices(const std::vector<pcl::PointIndices>& clusters)
{
    // Indices keep cluster order and duplicates, so an index found in two clusters appears twice.
    std::vector<int> all;
    for (const pcl::PointIndices& c : clusters)
        all.insert(all.end(), c.indices.begin(), c.indices.end());
    return all;
}

}  // namespace brevane

namespace {

Eigen::Matrix4f rotationOnly(const Eigen::Matrix3f& R)
{
    Eigen::Matrix4f transform = Eigen::Matrix4f::Identity();
    // The translation stays zero, so points turn about the origin.
    transform.topLeftCorner<3, 3>() = R;
    return transform;
}

}  // namespace

// The standard sorted-range algorithms carry the multiset counts: max(m - n, 0), min(m, n)
// and max(m, n).
std::vector<int> operator-(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> left = a, right = b, result;
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    // For example, {3, 1, 1, 2} - {1, 4} sorts to {1, 1, 2, 3} and {1, 4} and gives {1, 2, 3}:
    // only one 1 is cancelled.
    std::set_difference(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(result));
    return result;
}

std::vector<int> operator-(const std::vector<int>& a, const std::vector<pcl::PointIndices>& c)
{
    return a - brevane::extractIndices(c);
}

std::vector<int> operator-(const std::vector<pcl::PointIndices>& c, const std::vector<int>& b)
{
    return brevane::extractIndices(c) - b;
}

std::vector<int> operator-(const std::vector<pcl::PointIndices>& c1, const std::vector<pcl::PointIndices>& c2)
{
    return brevane::extractIndices(c1) - brevane::extractIndices(c2);
}

std::vector<int>& operator-=(std::vector<int>& a, const std::vector<int>& b)
{
    a = a - b;
    return a;
}

std::vector<int>& operator-=(std::vector<int>& a, const std::vector<pcl::PointIndices>& c)
{
    a = a - brevane::extractIndices(c);
    return a;
}

std::vector<int> operator&&(std::vector<int> a, std::vector<int> b)
{
    std::vector<int> result;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // For example, {1, 1, 2} && {1, 1, 1, 3} gives {1, 1}.
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

std::vector<int> operator||(std::vector<int> a, std::vector<int> b)
{
    std::vector<int> result;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    // For example, {1, 1, 2} || {1, 3} gives {1, 1, 2, 3}.
    return result;
}

std::vector<pcl::PointIndices> operator+(const std::vector<pcl::PointIndices>& c1,
                                         const std::vector<pcl::PointIndices>& c2)
{
    std::vector<pcl::PointIndices> joined = c1;
    joined.insert(joined.end(), c2.begin(), c2.end());
    return joined;
}

std::vector<pcl::PointIndices>& operator+=(std::vector<pcl::PointIndices>& c1, const std::vector<pcl::PointIndices>& c2)
{
    // c2 may be c1 itself: copy before growing.
    const std::vector<pcl::PointIndices> appended = c2;
    c1.insert(c1.end(), appended.begin(), appended.end());
    return c1;
}

pcl::PointCloud<pcl::PointXYZRGB> operator*(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, const Eigen::Matrix3f& R)
{
    pcl::PointCloud<pcl::PointXYZRGB> rotated;
    // The last argument copies the other fields, colour included, from the input, so only x, y and
    // z change.
    pcl::transformPointCloud(cloud, rotated, rotationOnly(R), true);
    return rotated;
}

pcl::PointCloud<pcl::PointXYZRGB>& operator*=(pcl::PointCloud<pcl::PointXYZRGB>& cloud, const Eigen::Matrix3f& R)
{
    pcl::transformPointCloud(cloud, cloud, rotationOnly(R), true);
    return cloud;
}
