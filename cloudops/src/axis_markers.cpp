/*
 * Draws coordinate axes into a coloured point cloud as rows of points, with one colour per axis,
 * appended to the end of the cloud. The pose versions step along the pose's rotated axes, starting
 * from its translation. The point version steps along the world axes, starting from a given point.
 * A negative length draws every axis in the opposite direction.
 */
#include "brevane/axis_markers.h"

#include <cmath>
#include <cstdint>

namespace brevane {

namespace {

struct AxisColours {
    std::uint8_t x[3];
    std::uint8_t y[3];
    std::uint8_t z[3];
};

constexpr AxisColours kAxisColours = {{255, 1, 1}, {1, 255, 1}, {1, 1, 255}};
constexpr AxisColours kAxis2Colours = {{225, 215, 10}, {81, 225, 81}, {81, 81, 225}};

void append(pcl::PointCloud<pcl::PointXYZRGB>& cloud, const Eigen::Vector3f& at, const std::uint8_t rgb[3])
{
    pcl::PointXYZRGB p(rgb[0], rgb[1], rgb[2]);
    p.x = at.x();
    p.y = at.y();
    p.z = at.z();
    cloud.push_back(p);  // leaves the cloud unorganised: width = size, height = 1
}

// The step grows by 0.4, summed in double and rounded back to float.
float nextStep(float t)
{
    // Starting from 0.1f, the steps run to about 0.5, 0.9, 1.3 and so on.
    return static_cast<float>(static_cast<double>(t) + 0.4);
}

void drawPoseAxes(pcl::PointCloud<pcl::PointXYZRGB>& cloud, const Eigen::Affine3f& pose, float length,
                  const AxisColours& colours)
{
    const Eigen::Vector3f origin = pose.translation();
    const Eigen::Matrix3f axes = pose.linear();
    // Points are drawn while t is at most |length|. A length of 1 gives points at about 0.1, 0.5
    // and 0.9, and a length below 0.1 draws nothing.
    for (float t = 0.1f; std::fabs(length) >= t; t = nextStep(t)) {
        const float s = length > 0.f ? t : -t;
        append(cloud, origin + s * axes.col(0), colours.x);
        append(cloud, origin + s * axes.col(1), colours.y);
        append(cloud, origin + s * axes.col(2), colours.z);
    }
}

}  // namespace

// cloud must not be null, because it is dereferenced directly.
void add_axis(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, const Eigen::Affine3f& pose, float length)
{
    drawPoseAxes(*cloud, pose, length, kAxisColours);
}

void add_axis2(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, const Eigen::Affine3f& pose, float length)
{
    drawPoseAxes(*cloud, pose, length, kAxis2Colours);
}

void add_axis(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, pcl::PointXYZ origin, float length)
{
    // Here t starts at 0.001 and must stay strictly below |length|. A length of 1 gives points at
    // 0.001, 0.401 and 0.801 along each world axis.
    for (float t = 0.001f; std::fabs(length) > t; t = nextStep(t)) {
        const float s = length > 0.f ? t : -t;
        append(*cloud, Eigen::Vector3f(origin.x + s, origin.y, origin.z), kAxisColours.x);
        append(*cloud, Eigen::Vector3f(origin.x, origin.y + s, origin.z), kAxisColours.y);
        append(*cloud, Eigen::Vector3f(origin.x, origin.y, origin.z + s), kAxisColours.z);
    }
}

}  // namespace brevane

void add_cross(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> /*cloud*/, Eigen::Vector3f /*point*/)
{
}
