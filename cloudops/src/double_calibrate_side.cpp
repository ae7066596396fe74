/*
 * Finds one camera's marker and writes its pose for DoubleCalibrate::run. The side's first cloud
 * is voxel filtered and given normals from 32 neighbours. Points whose normals have small x and z
 * parts form a reference area. A RANSAC plane through that area, placed at the area's centroid,
 * defines a plane frame. The filtered cloud is moved into that frame, and a band of heights above
 * the plane is searched for the marker cluster, whose centre line gives the pose. Debug clouds are
 * saved at each stage, and the plane's orientation is kept in the shared member planeTurned.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <pcl/common/centroid.h>
#include <pcl/common/transforms.h>

#include "brevane/axis_markers.h"
#include "brevane/conversions.h"
#include "brevane/double_calibrate.h"
#include "brevane/logger.h"
#include "brevane/plane_fitting.h"
#include "brevane/simple_filters.h"
#include "cloud_copy.h"
#include "double_calibrate_text.h"
#include "euler_angles.h"
#include "near_segment_colored.h"
#include "pcd_save.h"

namespace {

using CloudRgb = pcl::PointCloud<pcl::PointXYZRGB>;

constexpr float kVoxelLeaf = 2.f;
constexpr int kNormalNeighbours = 32;
// The reference area: points whose normal lies close to the camera's second axis.
constexpr float kAreaMaxNormalX = 0.12f;
constexpr double kAreaMaxNormalZ = 0.65;
constexpr std::size_t kAreaMinPoints = 661;
// The marker is searched in a band of heights behind the plane, some 220 beyond the area in
// depth, as a cluster of 160 to 3,200 points; its visible wall lies one radius from its centre.
constexpr float kBandTopHeight = 45.f;
constexpr double kMarkerDepthOffset = 220.0;
constexpr float kMarkerTolerance = 20.f;
constexpr int kMarkerMinPoints = 160;
constexpr float kMarkerSliceHalfWidth = 3.5f;
constexpr float kMarkerRadius = 38.1f;
constexpr float kMarkerAxisLength = 138.1f;

Eigen::VectorXf planeFittingRGB(const CloudRgb& cloud, bool useRansac)
{
    auto xyz = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    brevane::detail::copyXyz(cloud, *xyz);
    // The caller reads only the first three coefficients, as the plane normal.
    return brevane::planeFitting(xyz, useRansac);
}

Eigen::Vector3f meanPoint(const std::vector<Eigen::Vector3f>& points)
{
    Eigen::Vector3f sum = Eigen::Vector3f::Zero();
    for (const Eigen::Vector3f& p : points)
        sum += p;
    // This is called only with more than four points, so the count is never zero.
    return sum / static_cast<float>(points.size());
}

void paint(pcl::PointXYZRGB& p, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    p.r = r;
    p.g = g;
    p.b = b;
}

// The plane frame: first axis the unit normal n (turned towards +z), the others spanning the
// plane, normalised so that the frame stays rigid. False when n lies along the camera's first
// axis, where the plane gives no second direction.
bool planeRotation(const Eigen::Vector3f& normal, Eigen::Matrix3f& rotation)
{
    const Eigen::Vector3f n = normal.z() < 0.f ? Eigen::Vector3f(-normal) : normal;
    Eigen::Vector3f u(0.f, n.z(), -n.y());  // n x (1, 0, 0)
    const float length = u.norm();
    if (!(length > 1e-6f))
        return false;
    u /= length;
    // n × v = n × (u × n) = u, so the columns form a right-handed frame. Example: n = (0, 1, 0)
    // gives u = (0, 0, -1) and v = (1, 0, 0).
    const Eigen::Vector3f v = u.cross(n).normalized();
    rotation.col(0) = n.normalized();
    rotation.col(1) = v;
    rotation.col(2) = u;
    return true;
}

}  // namespace

bool DoubleCalibrate::optimateOneSide(bool left, Eigen::Affine3f& pose)
{
    const std::shared_ptr<CloudRgb> cloud = left ? leftClouds.front() : rightClouds.front();
    const std::shared_ptr<CloudRgb> filtered = brevane::voxelFilter(cloud, kVoxelLeaf);
    brevane::BrevaneLogger::log(1, 1, (left ? "Left cloud size: " : "Right cloud size: ") +
                                          std::to_string(filtered->size()));
    const std::shared_ptr<pcl::PointCloud<pcl::Normal>> normals =
        brevane::computeNormals(filtered, 0.f, kNormalNeighbours);

    // Reference area, tinted in the filtered cloud too.
    CloudRgb area;
    // The smaller of the two counts bounds the loop, so no index can pass either cloud.
    const std::size_t withNormals = std::min(filtered->size(), normals->size());
    for (std::size_t i = 0; i < withNormals; ++i) {
        const pcl::Normal& normal = (*normals)[i];
        // A normal (0.05, 0.9, 0.43) passes this test, while (0.2, 0.9, 0.4) fails on its x part.
        if (std::fabs(normal.normal_x) < kAreaMaxNormalX &&
            std::fabs(static_cast<double>(normal.normal_z)) < kAreaMaxNormalZ) {
            paint((*filtered)[i], 255, 20, 20);
            area.push_back((*filtered)[i]);
        }
    }
    Eigen::Vector4f areaCentre = Eigen::Vector4f::Zero();
    // The centroid is computed before the size check but used only after the check passes.
    pcl::compute3DCentroid(area, areaCentre);
    // The area is saved even when it is too small, so a failed attempt can still be inspected.
    brevane::detail::saveCloudPcd(left ? "left_aoi.pcd" : "right_aoi.pcd", area);
    if (area.size() < kAreaMinPoints) {
        brevane::BrevaneLogger::log(1, 2, "Cannot locate cutting plane !!");
        return false;
    }

    const Eigen::VectorXf plane = planeFittingRGB(area, true);
    const Eigen::Vector3f normal = plane.head<3>();
    brevane::BrevaneLogger::log(1, 1, brevane::detail::columnText("Normal: ", normal));
    // True when the normal's y and z parts share a sign: (0.02, 0.8, 0.6) gives true and (0.02,
    // 0.8, -0.6) gives false. The right side's fitting overwrites the value the left side left.
    planeTurned = plane[2] * plane[1] > 0.f;

    Eigen::Affine3f planeFrame = Eigen::Affine3f::Identity();
    Eigen::Matrix3f rotation;
    if (!planeRotation(normal, rotation)) {
        brevane::BrevaneLogger::log(1, 2, "Cannot locate cutting plane !!");
        return false;
    }
    planeFrame.linear() = rotation;
    // A turned plane gets an extra half turn from eulerDegToRotation(180, 0, 0) and, below, a band
    // bottom of 4 instead of 6.
    if (planeTurned)
        planeFrame.linear() = planeFrame.linear() * brevane::detail::eulerDegToRotation(180.f, 0.f, 0.f);
    planeFrame.translation() = areaCentre.head<3>();

    // The filtered cloud in the plane frame: x is the height behind the plane.
    const auto inPlane = std::make_shared<CloudRgb>();
    pcl::transformPointCloud(*filtered, *inPlane, planeFrame.inverse());
    const float bandBottom = planeTurned ? 4.f : 6.f;
    const auto band = std::make_shared<CloudRgb>();
    for (pcl::PointXYZRGB& p : inPlane->points) {
        // Together the two tests keep bandBottom <= x < 45.
        if (p.x >= bandBottom && std::fabs(p.x) < kBandTopHeight) {
            // The band receives each point before it is recoloured, so only inPlane shows the
            // green tint.
            band->push_back(p);
            p.g = 241;
            p.r = 22;
        }
    }

    // The target is the area centre's camera z plus 220: an area centre at z = 500 gives 720.
    const std::shared_ptr<CloudRgb> marker = getNearSegmentColored(
        band, static_cast<float>(areaCentre.z() + kMarkerDepthOffset), kMarkerTolerance, kMarkerMinPoints);
    if (marker->empty()) {
        brevane::BrevaneLogger::log(1, 2, "Cannot locate marker !!");
        return false;
    }
    Eigen::Vector4f centroid;
    pcl::compute3DCentroid(*marker, centroid);
    // x is set to 0 so that the centre lies on the plane.
    Eigen::Vector3f centre(0.f, centroid.y(), centroid.z());

    // The marker's centre line: the visible wall straight across its middle, one radius back.
    std::vector<Eigen::Vector3f> slice;
    for (const pcl::PointXYZRGB& p : marker->points)
        if (std::fabs(p.y - centre.y()) < kMarkerSliceHalfWidth)
            slice.push_back(p.getVector3fMap());
    // When more than four points fall in the slice, 7 wide, their mean is used; otherwise the
    // centroid's z is pushed 5 further.
    if (slice.size() > 4) {
        const Eigen::Vector3f mean = meanPoint(slice);
        centre.z() = mean.z();
        centre.y() = mean.y();
    } else {
        centre.z() = centre.z() + 5.f;
    }
    // Example: a slice mean z of 600 puts the centre line at 561.9.
    centre.z() -= kMarkerRadius;

    brevane::add_axis(inPlane, pcl::PointXYZ(0.f, centre.y(), centre.z()), kMarkerRadius);
    // About 629 red points, 0.01 radians apart, draw the marker's outline in the plane x = 0 of
    // the debug cloud.
    for (float a = 0.f; static_cast<double>(a) < 6.283185307179586; a += 0.01f) {
        pcl::PointXYZRGB p(std::uint8_t{255}, std::uint8_t{0}, std::uint8_t{0});
        p.x = 0.f;
        p.y = centre.y() + kMarkerRadius * std::cos(a);
        p.z = centre.z() + kMarkerRadius * std::sin(a);
        inPlane->push_back(p);
    }
    // The marker frame keeps the plane frame's orientation and moves its origin to the centre
    // line, so it maps marker coordinates into camera coordinates.
    const Eigen::Affine3f markerFrame = planeFrame * Eigen::Translation3f(0.f, centre.y(), centre.z());
    brevane::detail::saveCloudPcd(left ? "left_r.pcd" : "right_r.pcd", *inPlane);

    brevane::add_axis(filtered, markerFrame, kMarkerAxisLength);
    brevane::add_axis(filtered, markerFrame, -kMarkerRadius);
    // The pose is written only here, after every check has passed.
    pose = markerFrame;
    brevane::detail::saveCloudPcd(left ? "left_s.pcd" : "right_s.pcd", *filtered);
    return true;
}
