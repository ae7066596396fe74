#include "brevane/rect3d.h"

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "brevane/cloud_geometry.h"
#include "brevane/point_filters.h"

namespace brevane {

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

const Eigen::Vector3f kUp(0.f, 0.f, 1.f);

// The turn that brings the normal onto +z: about n x z by acos(n.z), in degrees. For n = -z
// the axis is zero, which makes the turn the point reflection through the origin.
void alignmentTurn(const Eigen::Vector3f& n, Eigen::Vector3f& axis, float& degrees)
{
    axis = n.cross(kUp);
    if (axis.squaredNorm() > 0.f)
        axis.normalize();
    degrees = static_cast<float>(std::acos(n.z()) * 180.0 / M_PI);
}

// The in-plane turn in degrees that the mode takes from the minimum-area rectangle. The turn
// is defined on the rectangle angle in [-90, 0) that OpenCV gave before 4.5.1; later versions
// give the same rectangle with an angle in (0, 90] and its sides swapped, so the angle is
// brought back to the older range first (without that the box would be turned away from the
// rectangle's sides instead of onto them).
float inPlaneTurn(const cv::RotatedRect& rect, int mode)
{
    if (mode != 0 && mode != 1)
        return 0.f;
    const float angle = rect.angle > 0.f ? rect.angle - 90.f : rect.angle;
    float t = std::fabs(angle);
    if (t > 45.f)
        t -= 90.f;
    if (mode == 1) {
        const cv::Rect2f upright = rect.boundingRect2f();
        if (upright.height > upright.width)
            t += 90.f;
        if (t > 90.f)
            t -= 180.f;
    }
    return t;
}

void rotateRecord(Rect3D& rect, const Eigen::Vector3f& axis, float degrees)
{
    for (Eigen::Vector3f* v : {&rect.center, &rect.centroid, &rect.corners[0], &rect.corners[1], &rect.corners[2],
                               &rect.corners[3], &rect.xAxis, &rect.yAxis, &rect.zAxis})
        rotatePoint(*v, *v, axis, degrees);
}

}  // namespace

void calculateRect3D(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, Rect3D& rect, int mode,
                     Eigen::Vector3f normal, std::shared_ptr<pcl::PointIndices> selection)
{
    Cloud working = selection ? extractPointCloud(cloud, selection, false) : *cloud;
    const pcl::PointIndices whole;

    Eigen::Vector3f n = normal;
    if (n.squaredNorm() > 0.f)
        n.normalize();
    const bool aligned = n == kUp;
    Eigen::Vector3f axis;
    float tilt = 0.f;
    if (!aligned) {
        alignmentTurn(n, axis, tilt);
        rotatePointCloud(working, working, axis, tilt, Eigen::Vector3f::Zero(), true, whole);
    }

    std::vector<cv::Point2f> seen;
    seen.reserve(working.size());
    for (const pcl::PointXYZRGB& p : working.points)
        seen.emplace_back(p.x, p.y);
    const float t = inPlaneTurn(cv::minAreaRect(seen), mode);
    rotatePointCloud(working, working, kUp, t, Eigen::Vector3f::Zero(), true, whole);

    const Eigen::Vector3f c = computeCentroid(working, {});
    Eigen::Vector3f lo, hi;
    getMinMax3D(working, lo, hi, {});
    rect.angle = t;
    rect.length = hi.x() - lo.x();
    rect.width = hi.y() - lo.y();
    rect.centroid = c;
    rect.center = (lo + hi) / 2.f;
    rect.corners[0] = Eigen::Vector3f(hi.x(), hi.y(), c.z());
    rect.corners[1] = Eigen::Vector3f(lo.x(), hi.y(), c.z());
    rect.corners[2] = Eigen::Vector3f(lo.x(), lo.y(), c.z());
    rect.corners[3] = Eigen::Vector3f(hi.x(), lo.y(), c.z());
    rect.xAxis = Eigen::Vector3f::UnitX();
    rect.yAxis = Eigen::Vector3f::UnitY();
    rect.zAxis = Eigen::Vector3f::UnitZ();

    // Back to the cloud's frame; angle, length and width stay those of the box.
    rotateRecord(rect, kUp, -t);
    if (!aligned)
        rotateRecord(rect, axis, -tilt);
}

}  // namespace brevane
