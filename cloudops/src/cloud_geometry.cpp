/*
 * Geometry helpers for coloured point clouds: centroids, mean point spacing, bounding extents,
 * mapping into and out of an oriented box's frame, and rotations about an axis given in degrees.
 * The indexed variants work on the listed points only. An empty index list means the whole cloud,
 * except in the box mapping, where a null selection means the whole cloud. A transform that writes
 * back into its own input copies the input first.
 */
#include "brevane/cloud_geometry.h"

#include <cmath>
#include <limits>

#include <Eigen/Geometry>
#include <opencv2/core.hpp>
#include <pcl/common/centroid.h>
#include <pcl/common/point_tests.h>
#include <pcl/common/transforms.h>

#include "angles.h"
#include "cloud_resolution.h"

namespace brevane {

namespace {

Eigen::Affine3f axisRotation(const Eigen::Vector3f& axis, float degrees)
{
    // The axis is used as given, so it must have unit length for the result to be a pure rotation.
    return Eigen::Affine3f(Eigen::AngleAxisf(detail::degreesToRadians(degrees), axis));
}

}  // namespace

Eigen::Vector3f computeCentroid(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, const std::vector<int>& indices)
{
    Eigen::Vector4f centroid = Eigen::Vector4f::Zero();
    if (indices.empty())
        pcl::compute3DCentroid(cloud, centroid);
    else
        pcl::compute3DCentroid(cloud, indices, centroid);
    return centroid.head<3>();
}

float computeCloudResolution(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud)
{
    // With fewer than two points, or fewer than two finite ones, there is no nearest neighbour, so
    // the resolution is 0.
    if (cloud->size() < 2)
        return 0.f;
    // The tree holds the finite points only.
    detail::PointTree tree;
    tree.build(*cloud);
    if (tree.size() < 2)
        return 0.f;
    return detail::meanNearestDistance(*cloud, tree);
}

void getMinMax3D(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, Eigen::Vector3f& min, Eigen::Vector3f& max,
                 const std::vector<int>& indices)
{
    // Because the bounds start at +max and -max, a cloud or index list with no usable point
    // returns min above max.
    const float largest = std::numeric_limits<float>::max();
    min.setConstant(largest);
    max.setConstant(-largest);
    auto take = [&](const pcl::PointXYZRGB& p) {
        // Non-finite points are skipped only when the cloud is not marked dense; in a cloud
        // flagged dense, every point is taken.
        if (!cloud.is_dense && !pcl::isFinite(p))
            return;
        const Eigen::Vector3f v = p.getVector3fMap();
        min = min.cwiseMin(v);
        max = max.cwiseMax(v);
    };
    if (indices.empty())
        for (const pcl::PointXYZRGB& p : cloud.points)
            take(p);
    else
        for (int index : indices)
            take(cloud.points[static_cast<std::size_t>(index)]);
}

void mapToObbCoordinateSystem(const pcl::PointCloud<pcl::PointXYZRGB>& input, pcl::PointCloud<pcl::PointXYZRGB>& output,
                              const OBB& box, bool back, const std::shared_ptr<pcl::PointIndices>& selection)
{
    Eigen::Affine3f toCloud = Eigen::Affine3f::Identity();
    toCloud.linear() = box.rotation;
    toCloud.translation() = box.center.head<3>();
    // toCloud takes box coordinates to cloud coordinates, and its affine inverse goes the other
    // way. For example, a box centred at (1, 0, 0) with identity rotation maps cloud point (1, 2,
    // 0) to (0, 2, 0) when back is false.
    const Eigen::Affine3f transform = back ? toCloud : toCloud.inverse(Eigen::Affine);
    if (!selection) {
        // The final true copies every field, colour included.
        pcl::transformPointCloud(input, output, transform, true);
        return;
    }
    // The indexed transform resizes its output before reading the input.
    if (&input == &output) {
        // The selected points are read from the copy, so output can be overwritten safely. Output
        // ends up holding only the selected points, in selection order.
        const pcl::PointCloud<pcl::PointXYZRGB> copy = input;
        pcl::transformPointCloud(copy, selection->indices, output, transform, true);
    } else {
        pcl::transformPointCloud(input, selection->indices, output, transform, true);
    }
}

pcl::PointXYZRGB rotatePoint(const pcl::PointXYZRGB& point, Eigen::Vector3f axis, float degrees)
{
    pcl::PointXYZRGB rotated = point;
    // Only x, y and z change; colour and the other fields come from the copied point.
    rotated.getVector3fMap() = axisRotation(axis, degrees) * point.getVector3fMap();
    return rotated;
}

void rotatePoint(const Eigen::Vector3f& input, Eigen::Vector3f& output, Eigen::Vector3f axis, float degrees)
{
    output = axisRotation(axis, degrees) * input;
}

void rotatePointCloud(const pcl::PointCloud<pcl::PointXYZRGB>& input, pcl::PointCloud<pcl::PointXYZRGB>& output,
                      Eigen::Vector3f axis, float degrees, Eigen::Vector3f translation, bool copyAllFields,
                      const pcl::PointIndices& selection)
{
    // Each point becomes R p + translation: the rotation is about the origin, and the translation
    // is applied after it.
    Eigen::Affine3f transform = axisRotation(axis, degrees);
    transform.translation() = translation;
    // Unlike the box mapping, an empty index list, not a null one, selects the whole cloud.
    if (selection.indices.empty()) {
        pcl::transformPointCloud(input, output, transform, copyAllFields);
        return;
    }
    if (&input == &output) {
        const pcl::PointCloud<pcl::PointXYZRGB> copy = input;
        pcl::transformPointCloud(copy, selection.indices, output, transform, copyAllFields);
    } else {
        pcl::transformPointCloud(input, selection.indices, output, transform, copyAllFields);
    }
}

}  // namespace brevane
