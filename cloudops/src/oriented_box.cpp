#include "brevane/cloud_geometry.h"

#include <cmath>
#include <limits>

#include <Eigen/Geometry>
#include <opencv2/imgproc.hpp>
#include <pcl/common/point_tests.h>
#include <pcl/common/transforms.h>

#include "angles.h"

namespace brevane {

namespace {

// Angle in degrees, within [-90, 90), of the box's x axis: the longer side of the rectangle,
// or for a square the side whose angle lies in [-90, 0). Taken from the corners, so the
// result does not depend on how the image library reports a rectangle's angle and size
// (that changed in OpenCV 4.5.1).
float longerSideAngle(const cv::RotatedRect& rect)
{
    cv::Point2f corners[4];
    rect.points(corners);
    const cv::Point2f sides[2] = {corners[1] - corners[0], corners[2] - corners[1]};
    auto normalised = [](const cv::Point2f& side) {
        double degrees = std::atan2(side.y, side.x) * 180.0 / 3.141592653589793;
        while (degrees >= 90.0)
            degrees -= 180.0;
        while (degrees < -90.0)
            degrees += 180.0;
        return degrees;
    };
    const double length0 = cv::norm(sides[0]), length1 = cv::norm(sides[1]);
    const double angle0 = normalised(sides[0]), angle1 = normalised(sides[1]);
    if (length0 > length1)
        return static_cast<float>(angle0);
    if (length1 > length0)
        return static_cast<float>(angle1);
    return static_cast<float>(angle0 < 0.0 ? angle0 : angle1);
}

}  // namespace

OBB getOBB(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int,
           const std::shared_ptr<pcl::PointIndices>& selection, const Eigen::Vector3f& direction)
{
    pcl::PointCloud<pcl::PointXYZ> points;
    auto copy = [&points](const pcl::PointXYZRGB& p) { points.push_back(pcl::PointXYZ(p.x, p.y, p.z)); };
    if (selection)
        for (int index : selection->indices)
            copy((*cloud)[static_cast<std::size_t>(index)]);
    else
        for (const pcl::PointXYZRGB& p : cloud->points)
            copy(p);
    points.is_dense = cloud->is_dense;

    // R1 turns the direction onto +z. For d = -z the axis is zero and R1 is -I.
    Eigen::Vector3f axis = direction.cross(Eigen::Vector3f::UnitZ());
    if (axis.norm() > 0.f)
        axis.normalize();
    const Eigen::Matrix3f r1 =
        Eigen::AngleAxisf(std::acos(direction.z() / direction.norm()), axis).toRotationMatrix();
    pcl::transformPointCloud(points, points, Eigen::Affine3f(r1), true);

    // R2 turns about z onto the minimum-area rectangle of the points seen along +z. Points
    // with a non-finite coordinate take no part in the fit.
    std::vector<cv::Point2f> seen;
    seen.reserve(points.size());
    for (const pcl::PointXYZ& p : points.points)
        if (pcl::isFinite(p))
            seen.emplace_back(p.x, p.y);
    const float angle = seen.empty() ? 0.f : longerSideAngle(cv::minAreaRect(seen));
    const Eigen::Matrix3f r2 =
        Eigen::AngleAxisf(detail::degreesToRadians(angle), Eigen::Vector3f::UnitZ()).toRotationMatrix();
    pcl::transformPointCloud(points, points, Eigen::Affine3f(r2).inverse(Eigen::Affine), true);

    Eigen::Vector3f min, max;
    const float largest = std::numeric_limits<float>::max();
    min.setConstant(largest);
    max.setConstant(-largest);
    for (const pcl::PointXYZ& p : points.points) {
        if (!points.is_dense && !pcl::isFinite(p))
            continue;
        min = min.cwiseMin(p.getVector3fMap());
        max = max.cwiseMax(p.getVector3fMap());
    }

    OBB box;
    const Eigen::Vector3f half = (max - min) / 2.f;
    box.minPoint << -half, 1.f;
    box.maxPoint << half, 1.f;
    box.rotation = r1.inverse() * r2;
    box.center << box.rotation * ((min + max) / 2.f), 1.f;
    return box;
}

std::vector<int> getIndicesFromOBB(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, const OBB& box,
                                   const std::vector<int>& indices, float margin)
{
    const Eigen::Vector3f lower = box.minPoint.head<3>().array() - margin;
    const Eigen::Vector3f upper = box.maxPoint.head<3>().array() + margin;
    const Eigen::Vector3f centre = box.center.head<3>();
    std::vector<int> inside;
    auto test = [&](int index) {
        const Eigen::Vector3f q = box.rotation.transpose() *
                                  (cloud->at(static_cast<std::size_t>(index)).getVector3fMap() - centre);
        // A coordinate that is not a number is neither below nor above its bounds.
        for (int axis = 0; axis < 3; ++axis)
            if (q[axis] < lower[axis] || q[axis] > upper[axis])
                return;
        inside.push_back(index);
    };
    if (indices.empty())
        for (int i = 0; i < static_cast<int>(cloud->size()); ++i)
            test(i);
    else
        for (int index : indices)
            test(index);
    return inside;
}

std::vector<int> getIndicesFromOBB(std::shared_ptr<const pcl::PointCloud<pcl::PointXYZRGB>>& cloud, const OBB& box,
                                   const std::vector<int>& indices, float margin)
{
    return getIndicesFromOBB(std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>(*cloud), box, indices, margin);
}

}  // namespace brevane
