/*
 * Fits a plane by least squares of z over x and y through the centroid. It then keeps a unit
 * normal with a positive z, and an offset d such that normal·p + d is zero on the plane;
 * projection and signed distance read only these two. With fewer than three points, or a
 * degenerate x–y spread, the normal stays zero.
 */
#include "brevane/plane.h"

#include <cmath>
#include <cstdio>

namespace brevane {

Plane::Plane(const std::vector<Eigen::Vector3f>& points, int /*unused*/)
    : normal(0.f, 0.f, 0.f), d(0.f)
{
    if (points.size() < 3) {
        std::printf("At least 3 point need to plane fitting.\n");
        return;
    }

    Eigen::Vector3f sum(0.f, 0.f, 0.f);
    for (const Eigen::Vector3f& p : points)
        sum += p;
    const Eigen::Vector3f c = sum / static_cast<float>(points.size());

    float sxx = 0.f, sxy = 0.f, sxz = 0.f, syy = 0.f, syz = 0.f;
    for (const Eigen::Vector3f& p : points) {
        const float dx = p.x() - c.x();
        const float dy = p.y() - c.y();
        const float dz = p.z() - c.z();
        sxx += dx * dx;
        sxy += dx * dy;
        sxz += dx * dz;
        syy += dy * dy;
        syz += dy * dz;
    }

    // Determinant of the x–y scatter. It is zero when the points' x, y lie on one line, for
    // example when all share the same x, and then z over x and y has no single fit.
    const float det = sxx * syy - sxy * sxy;
    if (std::fabs(static_cast<double>(det)) > 1e-6) {
        const float alpha = (syy * sxz - sxy * syz) / det;
        const float beta = (sxx * syz - sxy * sxz) / det;
        normal = Eigen::Vector3f(-alpha, -beta, 1.f) / std::sqrt(alpha * alpha + beta * beta + 1.f);
        d = -normal.dot(c);
    } else {
        std::printf("[Warning] Input Cloud has singularities. Det: %f.\n", static_cast<double>(det));
    }
}

Eigen::Vector3f Plane::projectOnto(const Eigen::Vector3f& p) const
{
    const Eigen::Vector3f o = -d * normal;
    const float t = (p - o).dot(normal);
    return p - t * normal;
}

float Plane::signedDistance(const Eigen::Vector3f& p) const
{
    return normal.dot(p) + d;
}

}  // namespace brevane
