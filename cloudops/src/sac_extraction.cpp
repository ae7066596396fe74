/*
 * Fits a line or a plane to a coloured cloud by RANSAC, and works out which point indices remain
 * once given indices are taken out. Both fitting entry points share one configured segmentation,
 * optionally limited to a selection of indices. They write the inlier indices and model
 * coefficients into the caller's objects. The negative-index helpers return the points outside a
 * removed set, optionally kept only where they also lie in a subset. The cluster overload builds
 * that removed set from every cluster but one.
 */
#include "brevane/sac_extraction.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include <pcl/filters/extract_indices.h>
#include <pcl/sample_consensus/method_types.h>
#include <pcl/sample_consensus/model_types.h>
#include <pcl/segmentation/sac_segmentation.h>

namespace brevane {

namespace {

void extractModel(int model, const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float threshold,
                  int maxIterations, pcl::PointIndices& inliers, pcl::ModelCoefficients& coefficients,
                  const std::shared_ptr<pcl::PointIndices>& selection)
{
    // Not randomly seeded: the same input always gives the same model.
    pcl::SACSegmentation<pcl::PointXYZRGB> segmentation(false);
    segmentation.setModelType(model);
    segmentation.setMethodType(pcl::SAC_RANSAC);
    segmentation.setDistanceThreshold(static_cast<double>(threshold));
    // A non-positive iteration count falls back to 50. The 0.99 is the wanted probability of
    // drawing at least one outlier-free sample, which lets RANSAC stop early.
    segmentation.setMaxIterations(maxIterations > 0 ? maxIterations : 50);
    segmentation.setProbability(0.99);
    // The final coefficients are refit to all inliers rather than kept from the winning sample.
    segmentation.setOptimizeCoefficients(true);
    // Unbounded radius limits, a zero axis and a zero angle put no radius or axis constraint on
    // the model.
    segmentation.setRadiusLimits(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    segmentation.setAxis(Eigen::Vector3f::Zero());
    segmentation.setEpsAngle(0.);
    segmentation.setNumberOfThreads(-1);
    segmentation.setInputCloud(cloud);
    // The selection is copied. The fit sees only those points, while the inlier indices still
    // refer to the whole cloud.
    if (selection)
        segmentation.setIndices(std::make_shared<pcl::Indices>(selection->indices));
    segmentation.segment(inliers, coefficients);
}

}  // namespace

void extractLine(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float threshold, int maxIterations,
                 pcl::PointIndices& inliers, pcl::ModelCoefficients& coefficients,
                 const std::shared_ptr<pcl::PointIndices>& selection)
{
    extractModel(pcl::SACMODEL_LINE, cloud, threshold, maxIterations, inliers, coefficients, selection);
}

void extractPlane(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float threshold, int maxIterations,
                  pcl::PointIndices& inliers, pcl::ModelCoefficients& coefficients,
                  const std::shared_ptr<pcl::PointIndices>& selection)
{
    extractModel(pcl::SACMODEL_PLANE, cloud, threshold, maxIterations, inliers, coefficients, selection);
}

std::vector<int> extractNegativeIndices(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                        const std::shared_ptr<pcl::PointIndices>& removed,
                                        const std::shared_ptr<pcl::PointIndices>& subset)
{
    std::vector<int> left;
    // A null selection stands for every point: nothing is left once it is removed.
    if (!removed)
        return left;
    pcl::ExtractIndices<pcl::PointXYZRGB> extraction;
    extraction.setNegative(true);
    extraction.setIndices(std::make_shared<pcl::Indices>(removed->indices));
    extraction.setInputCloud(cloud);
    // Negative filtering yields the indices of the points not listed in removed, counted in the
    // whole cloud.
    extraction.filter(left);
    if (!subset)
        return left;

    // set_intersection needs sorted ranges, and the sort happens in place, so the caller's subset
    // is left reordered. Example: subset {9, 2, 5} and removed {2} on a 10-point cloud give {5,
    // 9}.
    std::sort(subset->indices.begin(), subset->indices.end());
    std::sort(left.begin(), left.end());
    std::vector<int> result;
    std::set_intersection(subset->indices.begin(), subset->indices.end(), left.begin(), left.end(),
                          std::back_inserter(result));
    return result;
}

std::vector<int> extractNegativeIndices(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                        const std::vector<pcl::PointIndices>& clusters, std::size_t skipped,
                                        const std::shared_ptr<pcl::PointIndices>& subset)
{
    // Every cluster except the one at position skipped goes into the removed set. The result
    // therefore keeps that cluster's points together with points in no cluster. A skipped value
    // past the end removes them all.
    auto removed = std::make_shared<pcl::PointIndices>();
    for (std::size_t c = 0; c < clusters.size(); ++c)
        if (c != skipped)
            removed->indices.insert(removed->indices.end(), clusters[c].indices.begin(), clusters[c].indices.end());
    return extractNegativeIndices(cloud, removed, subset);
}

}  // namespace brevane
