#include "brevane/boundary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/core.hpp>
#include <pcl/common/point_tests.h>
#include <pcl/features/boundary.h>
#include <pcl/octree/octree_search.h>

#include "brevane/cloud_geometry.h"
#include "brevane/normals.h"
#include "brevane/point_filters.h"
#include "finite_points.h"

namespace brevane {

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

// What both estimators need of the working cloud: its normals, the search radius and the
// angle threshold in radians.
struct BoundarySetup {
    pcl::PointCloud<pcl::Normal> normals;
    float radius = 0.f;
    float threshold = 0.f;
};

BoundarySetup setUp(const std::shared_ptr<Cloud>& working, int k, float radius, float angle)
{
    BoundarySetup setup;
    setup.normals = estimateNormals(working, k, 0.f, nullptr, nullptr, pcl::PointXYZ(0.f, 0.f, 0.f));
    const float resolution = computeCloudResolution(working);
    setup.radius = radius > 0.f ? std::min(radius, 20.f * resolution) : 5.f * resolution;
    setup.threshold = static_cast<float>(static_cast<double>(angle) * M_PI / 180.0);
    return setup;
}

std::shared_ptr<Cloud> subsetOrCopy(const std::shared_ptr<Cloud>& cloud, const std::shared_ptr<pcl::PointIndices>& selection)
{
    if (selection)
        return std::make_shared<Cloud>(extractPointCloud(cloud, selection, false));
    return std::make_shared<Cloud>(*cloud);
}

// Cloud indices of the flagged working points, in working order.
std::vector<int> flaggedIndices(const pcl::PointCloud<pcl::Boundary>& flags, const std::shared_ptr<pcl::PointIndices>& selection)
{
    std::vector<int> result;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i].boundary_point)
            result.push_back(selection ? selection->indices[i] : static_cast<int>(i));
    return result;
}

// The angular-gap test of point q with normal n over its neighbours (q itself among them).
bool isBoundaryPoint(const Cloud& cloud, const pcl::PointXYZRGB& q, const pcl::Normal& n, const pcl::Indices& neighbours,
                     float threshold)
{
    // A normal that is not a number makes every angle not a number: no gap counts.
    if (neighbours.size() < 3 || !pcl::isFinite(q) || !n.getNormalVector4fMap().allFinite())
        return false;
    const Eigen::Vector4f v = n.getNormalVector4fMap().unitOrthogonal();
    const Eigen::Vector4f u = n.getNormalVector4fMap().cross3(v);
    std::vector<float> angles;
    angles.reserve(neighbours.size());
    for (int index : neighbours) {
        const Eigen::Vector4f d = cloud[static_cast<std::size_t>(index)].getVector4fMap() - q.getVector4fMap();
        if (d == Eigen::Vector4f::Zero())
            continue;
        angles.push_back(std::atan2(v.dot(d), u.dot(d)));
    }
    if (angles.empty())
        return false;
    std::sort(angles.begin(), angles.end());
    float gap = std::numeric_limits<float>::min();
    for (std::size_t i = 0; i + 1 < angles.size(); ++i)
        gap = std::max(gap, angles[i + 1] - angles[i]);
    gap = std::max(gap, 6.2831855f - angles.back() + angles.front());
    return gap > threshold;
}

}  // namespace

std::vector<int> estimateBoundary(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k, float radius,
                                  float angle, const std::shared_ptr<pcl::PointIndices>& selection)
{
    // PCL's estimator passes over points that are not finite only in a cloud marked not dense.
    const std::shared_ptr<Cloud> working = detail::withTrueDensity(subsetOrCopy(cloud, selection));
    BoundarySetup setup = setUp(working, k, radius, angle);
    // The estimator refuses (with a message of its own) an empty cloud, missing normals and a
    // zero radius.
    pcl::BoundaryEstimation<pcl::PointXYZRGB, pcl::Normal, pcl::Boundary> estimation;
    estimation.setInputCloud(working);
    estimation.setInputNormals(std::make_shared<pcl::PointCloud<pcl::Normal>>(std::move(setup.normals)));
    estimation.setRadiusSearch(static_cast<double>(setup.radius));
    estimation.setKSearch(0);
    estimation.setAngleThreshold(setup.threshold);
    pcl::PointCloud<pcl::Boundary> flags;
    estimation.compute(flags);
    if (flags.size() != working->size())
        return {};
    return flaggedIndices(flags, selection);
}

std::vector<int> parallel_estimateBoundary(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k,
                                           float radius, float angle,
                                           const std::shared_ptr<pcl::PointIndices>& selection)
{
    if ((selection && selection->indices.empty()) || (!selection && cloud->empty()))
        return {};
    const std::shared_ptr<Cloud> working =
        selection ? std::make_shared<Cloud>(extractPointCloud(cloud, selection, false)) : cloud;
    const BoundarySetup setup = setUp(working, k, radius, angle);
    const std::size_t n = working->size();
    // Without a normal per point or a positive radius (one point, or all at one place) no
    // point can be tested.
    if (setup.normals.size() != n || !(setup.radius > 0.f))
        return {};

    pcl::octree::OctreePointCloudSearch<pcl::PointXYZRGB> octree(2.0 * static_cast<double>(setup.radius));
    octree.setInputCloud(working);
    octree.addPointsFromInputCloud();  // finite points only

    pcl::PointCloud<pcl::Boundary> flags;
    flags.resize(n);
    cv::parallel_for_(cv::Range(0, static_cast<int>(n)), [&](const cv::Range& range) {
        pcl::Indices neighbours;
        std::vector<float> squared;
        for (int i = range.start; i < range.end; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const pcl::PointXYZRGB& q = (*working)[at];
            neighbours.clear();
            if (pcl::isFinite(q))
                octree.radiusSearch(q, static_cast<double>(setup.radius), neighbours, squared);
            flags[at].boundary_point =
                isBoundaryPoint(*working, q, setup.normals[at], neighbours, setup.threshold) ? 1 : 0;
        }
    });
    return flaggedIndices(flags, selection);
}

}  // namespace brevane
