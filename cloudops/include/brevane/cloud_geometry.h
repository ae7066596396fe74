#pragma once

#include <memory>
#include <vector>

#include <Eigen/Core>
#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// An oriented box. A point p of the cloud has the box-frame coordinates
// q = rotation^T * (p - center.xyz); back: p = rotation * q + center.xyz.
struct OBB {
    Eigen::Vector4f minPoint;  // lower corner in the box frame (x, y, z, 1)
    Eigen::Vector4f maxPoint;  // upper corner in the box frame (x, y, z, 1)
    Eigen::Vector4f center;    // centre in the cloud's frame (x, y, z, 1)
    Eigen::Matrix3f rotation;  // columns: the box's x, y and z axes in the cloud's frame
};

// Mean x, y, z of the listed points (all points for an empty list). A cloud that is not
// dense skips points with a non-finite coordinate. An empty cloud gives (0, 0, 0).
BREVANE_EXPORT Eigen::Vector3f computeCentroid(const pcl::PointCloud<pcl::PointXYZRGB>& cloud,
                                               const std::vector<int>& indices);

// Mean distance from each finite point other than (0, 0, 0) to its nearest other finite point;
// 0 for fewer than 2 points or no such point.
BREVANE_EXPORT float computeCloudResolution(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud);

// Per-axis bounds of the listed points (all for an empty list); they stay at +/- the largest
// float when no point counts. A cloud that is not dense skips non-finite points.
BREVANE_EXPORT void getMinMax3D(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, Eigen::Vector3f& min,
                                Eigen::Vector3f& max, const std::vector<int>& indices);

// The box whose z axis is the direction and whose x axis runs along the longer side of the
// minimum-area rectangle of the points seen along that direction; symmetric about its
// centre. A null selection takes every point. The int has no effect.
BREVANE_EXPORT OBB getOBB(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int unused,
                          const std::shared_ptr<pcl::PointIndices>& selection, const Eigen::Vector3f& direction);

// The candidates (the list, or every point for an empty list) inside the box widened by the
// margin on every face, in candidate order. An index outside the cloud throws
// std::out_of_range.
BREVANE_EXPORT std::vector<int> getIndicesFromOBB(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                                  const OBB& box, const std::vector<int>& indices, float margin);
BREVANE_EXPORT std::vector<int> getIndicesFromOBB(std::shared_ptr<const pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                                  const OBB& box, const std::vector<int>& indices, float margin);

// Maps points into the box frame, or with back set from the box frame to the cloud's frame.
// A null selection maps the whole cloud (same shape); a set one writes its points, in list
// order, as one row.
BREVANE_EXPORT void mapToObbCoordinateSystem(const pcl::PointCloud<pcl::PointXYZRGB>& input,
                                             pcl::PointCloud<pcl::PointXYZRGB>& output, const OBB& box, bool back,
                                             const std::shared_ptr<pcl::PointIndices>& selection);

// Rotation about an axis through the origin by an angle in degrees. The axis is used as
// given, so pass a unit axis.
BREVANE_EXPORT pcl::PointXYZRGB rotatePoint(const pcl::PointXYZRGB& point, Eigen::Vector3f axis, float degrees);
BREVANE_EXPORT void rotatePoint(const Eigen::Vector3f& input, Eigen::Vector3f& output, Eigen::Vector3f axis,
                                float degrees);

// p' = R * p + translation, R the rotation of rotatePoint(). An empty selection transforms
// the whole cloud (same shape); otherwise its points, in list order, as one row. Without
// copyAllFields only x, y and z are written into the output points.
BREVANE_EXPORT void rotatePointCloud(const pcl::PointCloud<pcl::PointXYZRGB>& input,
                                     pcl::PointCloud<pcl::PointXYZRGB>& output, Eigen::Vector3f axis, float degrees,
                                     Eigen::Vector3f translation, bool copyAllFields,
                                     const pcl::PointIndices& selection);

}  // namespace brevane
