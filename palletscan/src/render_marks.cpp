/*
 * Writes debug marks into an RGB point cloud. A segment becomes a row of evenly spaced points in
 * one colour, and a set of axes is passed on to the brevane helper at the given origin.
 */
#include "render_marks.h"

#include <cstdint>

#include <Eigen/Core>

#include "brevane/axis_markers.h"

namespace qzpl {

void addSegmentToRender(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, const float from[3],
                        const float to[3], const int rgb[3], float step)
{
    // The negated test also rejects a NaN step, which would otherwise never advance t.
    if (!(step > 0.f))
        return;
    const Eigen::Vector3f a(from[0], from[1], from[2]);
    const Eigen::Vector3f delta = Eigen::Vector3f(to[0], to[1], to[2]) - a;
    const float length = delta.norm();
    // A zero-length segment keeps the zero vector as its direction, so the loop still adds one
    // point at `from`.
    const Eigen::Vector3f u = length > 0.f ? Eigen::Vector3f(delta / length) : delta;
    // Points fall at t = 0, step, 2·step… while t ≤ length. For example, length 10 and step 4 give
    // points at 0, 4 and 8, so `to` itself is reached only when the length is a whole number of
    // steps.
    for (float t = 0.f; t <= length; t += step) {
        const Eigen::Vector3f q = a + t * u;
        pcl::PointXYZRGB p;
        p.x = q.x();
        p.y = q.y();
        p.z = q.z();
        p.r = static_cast<std::uint8_t>(rgb[0]);
        p.g = static_cast<std::uint8_t>(rgb[1]);
        p.b = static_cast<std::uint8_t>(rgb[2]);
        p.a = 255;
        cloud->points.push_back(p);
        // The cloud stays unorganised: height 1 and width equal to its point count after every
        // push.
        cloud->width = static_cast<std::uint32_t>(cloud->points.size());
        cloud->height = 1;
    }
}

void addAxesToRender(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, const float point[3], float length)
{
    pcl::PointXYZ origin(point[0], point[1], point[2]);
    brevane::add_axis(std::move(cloud), origin, length);
}

}  // namespace qzpl
