#include "brevane/icp.h"

#include <pcl/common/transforms.h>
#include <pcl/io/pcd_io.h>
#include <pcl/registration/icp.h>
#include <pcl/search/kdtree.h>

#include "brevane/conversions.h"
#include "brevane/logger.h"
#include "finite_points.h"

namespace brevane {

namespace {

constexpr double kMaxCorrespondenceDistance = 150.0;
constexpr double kTransformationEpsilon = 1e-8;
constexpr int kMaxIterations = 200;

}  // namespace

Eigen::Matrix4f runICP(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> source,
                       std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> target, float fitnessEpsilon,
                       std::string pcdPath)
{
    pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ, float> icp;
    // Sorted k-d trees over both sides; force_no_recompute stays false, so the method builds
    // them over its clouds when it starts.
    constexpr bool kForceNoRecompute = false;
    icp.setSearchMethodSource(std::make_shared<pcl::search::KdTree<pcl::PointXYZ>>(true), kForceNoRecompute);
    icp.setSearchMethodTarget(std::make_shared<pcl::search::KdTree<pcl::PointXYZ>>(true), kForceNoRecompute);
    // Points that are not finite are never matched: the method sees the finite ones only.
    const detail::FinitePoints<pcl::PointXYZ> finiteSource(source), finiteTarget(target);
    icp.setInputSource(finiteSource.cloud());
    icp.setInputTarget(finiteTarget.cloud());
    icp.setMaxCorrespondenceDistance(kMaxCorrespondenceDistance);
    icp.setTransformationEpsilon(kTransformationEpsilon);
    icp.setEuclideanFitnessEpsilon(fitnessEpsilon);
    icp.setMaximumIterations(kMaxIterations);

    pcl::PointCloud<pcl::PointXYZ> aligned;
    icp.align(aligned, Eigen::Matrix4f::Identity());
    const Eigen::Matrix4f result = icp.getFinalTransformation();

    if (!pcdPath.empty()) {
        const auto red = giveCloudColor(source, 255, 0, 0);
        const auto green = giveCloudColor(target, 0, 255, 0);
        pcl::transformPointCloud(*red, *red, result, true);
        pcl::PointCloud<pcl::PointXYZRGB> both = *red;
        both += *green;
        both.width = static_cast<std::uint32_t>(both.size());
        both.height = 1;
        // A file that cannot be written is lost (PCL's writer throws when it cannot open it);
        // the transform is still the result.
        bool written = false;
        try {
            written = pcl::PCDWriter().writeBinary(pcdPath, both) == 0;
        } catch (const pcl::IOException&) {
        }
        if (!written)
            BrevaneLogger::log(1, 3, "runICP: cannot write " + pcdPath);
    }
    return result;
}

}  // namespace brevane
