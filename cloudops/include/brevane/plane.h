#pragma once

#include <vector>

#include <Eigen/Core>

#include "brevane/export.h"

namespace brevane {

// The plane normal . x + d = 0. The normal is kept as given; projectOnto() is exact only
// for a unit normal. The least-squares constructor gives a unit normal.
class Plane {
public:
    Plane() : normal(0.f, 0.f, 0.f), d(0.f) {}
    Plane(const Eigen::Vector3f& normal, const Eigen::Vector3f& point)
        : normal(normal), d(-normal.dot(point)) {}
    Plane(const Eigen::Vector3f& normal, float d) : normal(normal), d(d) {}
    Plane(Eigen::Vector4f coefficients)
        : normal(coefficients.head<3>()), d(coefficients[3]) {}
    // Least-squares fit of z = a*x + b*y + c through the points; the int is not used.
    // Fewer than 3 points, or points the fit cannot represent, give the zero plane and a
    // line on standard output.
    BREVANE_EXPORT Plane(const std::vector<Eigen::Vector3f>& points, int unused);
    Plane(const Plane&) = default;
    Plane(Plane&&) = default;
    Plane& operator=(const Plane&) = default;
    Plane& operator=(Plane&&) = default;
    ~Plane() = default;

    // Foot of the perpendicular from p.
    BREVANE_EXPORT Eigen::Vector3f projectOnto(const Eigen::Vector3f& p) const;
    // normal . p + d: positive on the side the normal points to.
    BREVANE_EXPORT float signedDistance(const Eigen::Vector3f& p) const;

    Eigen::Vector3f normal;
    float d;
};

}  // namespace brevane
