#include "brevane/normals.h"

#include <algorithm>
#include <cmath>

#include <pcl/features/normal_3d.h>
#include <pcl/search/kdtree.h>

#include "finite_points.h"

namespace brevane {

namespace {

// Angle in radians between a normal and a unit direction. The cosine is held within [-1, 1]
// so that a normal parallel to the direction does not become "not a number" by rounding; a
// normal that is not a number stays so.
float angleTo(const pcl::Normal& n, const Eigen::Vector3f& direction)
{
    float cosine = n.getNormalVector3fMap().dot(direction);
    if (cosine > 1.f)
        cosine = 1.f;
    else if (cosine < -1.f)
        cosine = -1.f;
    return std::acos(cosine);
}

Eigen::Vector3f unitOrAsGiven(Eigen::Vector3f direction)
{
    if (direction.norm() > 0.f)
        direction.normalize();
    return direction;
}

}  // namespace

pcl::PointCloud<pcl::Normal> estimateNormals(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k,
                                             float radius, const std::shared_ptr<pcl::PointIndices>& selection,
                                             const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& surface,
                                             const pcl::PointXYZ& viewpoint)
{
    pcl::PointCloud<pcl::Normal> normals;
    // PCL's one-thread estimator: the same normals, bit for bit, as its OpenMP variant on one
    // thread, without the cost of the parallel region.
    pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> estimation;
    estimation.setViewPoint(viewpoint.x, viewpoint.y, viewpoint.z);
    // Points that are not finite get no neighbours and a normal that is not a number.
    estimation.setInputCloud(detail::withTrueDensity(cloud));
    estimation.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>(true));
    if (k > 0)
        estimation.setKSearch(k);
    else if (radius > 0.f)
        estimation.setRadiusSearch(static_cast<double>(radius));
    else
        return normals;
    if (selection)
        estimation.setIndices(std::make_shared<pcl::Indices>(selection->indices));
    if (surface)
        estimation.setSearchSurface(detail::withTrueDensity(surface));
    estimation.compute(normals);
    return normals;
}

int normalFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                 const std::shared_ptr<pcl::PointCloud<pcl::Normal>>& normals, pcl::PointCloud<pcl::PointXYZRGB>& output,
                 float degrees, Eigen::Vector3f direction, bool invert)
{
    output.clear();
    direction = unitOrAsGiven(direction);
    const float limit = degrees * 0.017453292f;
    for (std::size_t i = 0; i < normals->size(); ++i) {
        const float a = std::fabs(angleTo((*normals)[i], direction));
        if (invert ? a >= limit : a < limit)
            output.push_back(cloud->at(i));
    }
    return static_cast<int>(output.size());
}

pcl::PointCloud<pcl::PointXYZRGB> normalFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                               const std::shared_ptr<pcl::PointCloud<pcl::Normal>>& normals,
                                               float minDegrees, float maxDegrees, Eigen::Vector3f direction,
                                               bool invert)
{
    pcl::PointCloud<pcl::PointXYZRGB> result;
    if (minDegrees > maxDegrees)
        return result;
    direction = unitOrAsGiven(direction);
    const auto lower = static_cast<float>(minDegrees * 3.141592653589793 / 180.0);
    const auto upper = static_cast<float>(maxDegrees * 3.141592653589793 / 180.0);
    for (std::size_t i = 0; i < normals->size(); ++i) {
        const float a = angleTo((*normals)[i], direction);
        if (invert ? (a < lower || a > upper) : (lower <= a && a <= upper))
            result.push_back(cloud->at(i));
    }
    return result;
}

}  // namespace brevane
