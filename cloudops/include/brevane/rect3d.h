#pragma once

#include <memory>

#include <Eigen/Core>
#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// An oriented rectangle fitted to a planar patch, in the frame of the patch's cloud: thirty
// floats and nothing else.
struct Rect3D {
    Eigen::Vector3f centroid;    // centroid of the patch's points
    Eigen::Vector3f center;      // middle of the fitted box
    Eigen::Vector3f corners[4];  // (+x, +y), (-x, +y), (-x, -y), (+x, -y) of the box, at the centroid's height
    Eigen::Vector3f xAxis;       // unit direction of the length
    Eigen::Vector3f yAxis;       // unit direction of the width
    Eigen::Vector3f zAxis;       // unit normal
    float angle;                 // in-plane turn in degrees taken from the minimum-area rectangle
    float length;                // extent along xAxis
    float width;                 // extent along yAxis
};
static_assert(sizeof(Rect3D) == 30 * sizeof(float), "Rect3D is thirty floats");

// Fits the rectangle to the selected points (null: all) of a patch with the given normal.
// Mode 0 turns the box in the plane by the minimum-area rectangle's angle folded into
// [-45, 45] degrees; mode 1 adds 90 degrees where the rectangle's upright bounding box is
// taller than wide (taking 180 off a turn above 90); any other mode keeps the in-plane axes
// of the patch turned onto its normal. Every field of rect is overwritten.
BREVANE_EXPORT void calculateRect3D(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, Rect3D& rect,
                                    int mode, Eigen::Vector3f normal, std::shared_ptr<pcl::PointIndices> selection);

}  // namespace brevane
