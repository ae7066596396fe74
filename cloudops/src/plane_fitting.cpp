/*
 * Fits one plane to a point set by PCL sample consensus, using RANSAC or least median of squares.
 * It returns six values: the four plane coefficients a, b, c, d, followed by the highest and
 * lowest z among the inlier points. A vector of points is first copied into an unorganised cloud.
 * Fewer than three points, or no plane found, give the neutral result 0, 0, 1, 0, 0, 0.
 */
#include "brevane/plane_fitting.h"

#include <cstdio>

#include <pcl/ModelCoefficients.h>
#include <pcl/common/common.h>
#include <pcl/common/io.h>
#include <pcl/sample_consensus/method_types.h>
#include <pcl/sample_consensus/model_types.h>
#include <pcl/segmentation/sac_segmentation.h>

namespace brevane {

std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> convert2PointCloud(const std::vector<Eigen::Vector3f>& points)
{
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    cloud->points.reserve(points.size());
    for (const Eigen::Vector3f& p : points)
        cloud->points.emplace_back(p.x(), p.y(), p.z());
    // One row of points: width is the count and height is 1, the layout PCL expects of an
    // unorganised cloud.
    cloud->width = static_cast<std::uint32_t>(points.size());
    cloud->height = 1;
    cloud->is_dense = true;
    return cloud;
}

Eigen::VectorXf planeFitting(std::vector<Eigen::Vector3f>& points, bool useRansac)
{
    return planeFitting(convert2PointCloud(points), useRansac);
}

Eigen::VectorXf planeFitting(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud, bool useRansac)
{
    Eigen::VectorXf result(6);
    result << 0.f, 0.f, 1.f, 0.f, 0.f, 0.f;
    if (cloud->size() < 3) {
        std::printf("Warning: Not Enough Points: %d.\n", static_cast<int>(cloud->size()));
        return result;
    }

    // Not randomly seeded: the same points always give the same plane.
    pcl::SACSegmentation<pcl::PointXYZ> segmentation(false);
    segmentation.setModelType(pcl::SACMODEL_PLANE);
    segmentation.setMethodType(useRansac ? pcl::SAC_RANSAC : pcl::SAC_LMEDS);
    // Points within 0.01, in the cloud's units, of a candidate plane count as its inliers; at most
    // 50 iterations are run.
    segmentation.setDistanceThreshold(0.01);
    segmentation.setMaxIterations(50);
    segmentation.setProbability(0.99);
    segmentation.setOptimizeCoefficients(true);
    segmentation.setInputCloud(cloud);

    pcl::PointIndices inliers;
    pcl::ModelCoefficients coefficients;
    segmentation.segment(inliers, coefficients);
    // No plane found (the points lie on one line, say): keep the neutral result.
    if (coefficients.values.size() < 4 || inliers.indices.empty())
        return result;

    pcl::PointCloud<pcl::PointXYZ> supporting;
    pcl::copyPointCloud(*cloud, inliers, supporting);
    pcl::PointXYZ lowest, highest;
    pcl::getMinMax3D(supporting, lowest, highest);
    for (int i = 0; i < 4; ++i)
        result[i] = coefficients.values[static_cast<std::size_t>(i)];
    // The z range covers the inliers only, so outlying points do not widen it.
    result[4] = highest.z;
    result[5] = lowest.z;
    return result;
}

}  // namespace brevane
