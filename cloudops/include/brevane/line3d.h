#pragma once

#include <Eigen/Core>

#include "brevane/export.h"

namespace brevane {

// A straight line in space: a point on it and a direction. The direction is kept as given;
// distance() and projectOnto() are exact only for a unit direction.
class Line3D {
public:
    Line3D() : point(0.f, 0.f, 0.f), direction(1.f, 0.f, 0.f) {}
    Line3D(const Eigen::Vector3f& point, const Eigen::Vector3f& direction)
        : point(point), direction(direction) {}
    Line3D(const Line3D&) = default;
    Line3D(Line3D&&) = default;
    Line3D& operator=(const Line3D&) = default;
    Line3D& operator=(Line3D&&) = default;
    ~Line3D() = default;

    // Length of (p - point) x direction.
    BREVANE_EXPORT float distance(const Eigen::Vector3f& p) const;
    // True when distance(p) is below 1e-6.
    BREVANE_EXPORT bool onLine(const Eigen::Vector3f& p) const;
    // point + ((p - point) . direction) * direction.
    BREVANE_EXPORT Eigen::Vector3f projectOnto(const Eigen::Vector3f& p) const;
    // Reverses the direction; the point stays.
    BREVANE_EXPORT void flip();

    Eigen::Vector3f point;
    Eigen::Vector3f direction;
};

}  // namespace brevane
