/*
 * Computes distance, containment and projection for a line given by a point and a direction; the
 * results are exact only when the direction has unit length.
 */
#include "brevane/line3d.h"

#include <Eigen/Geometry>

namespace brevane {

float Line3D::distance(const Eigen::Vector3f& p) const
{
    return (p - point).cross(direction).norm();
}

bool Line3D::onLine(const Eigen::Vector3f& p) const
{
    return static_cast<double>(distance(p)) < 1e-6;
}

Eigen::Vector3f Line3D::projectOnto(const Eigen::Vector3f& p) const
{
    return point + (p - point).dot(direction) * direction;
}

void Line3D::flip()
{
    direction = -direction;
}

}  // namespace brevane
