// SegmentEuclidean and planeFitting beside the PCL pipeline a user would otherwise write, on
// clouds of 50k and 300k points.
#include <memory>
#include <random>

#include <benchmark/benchmark.h>
#include <pcl/ModelCoefficients.h>
#include <pcl/search/kdtree.h>
#include <pcl/segmentation/extract_clusters.h>
#include <pcl/segmentation/sac_segmentation.h>

#include "brevane/plane_fitting.h"
#include "brevane/segment_euclidean.h"

namespace {

using CloudXyz = pcl::PointCloud<pcl::PointXYZ>;

// Square patches of points 5 mm apart (in metres), 100 patches apart from each other, with a
// little jitter: many clusters at a tolerance of 0.01.
std::shared_ptr<CloudXyz> patches(int points)
{
    auto cloud = std::make_shared<CloudXyz>();
    // A fixed seed makes every run time the same cloud.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> jitter(-0.001f, 0.001f);
    // With 50000 points, perPatch is 500 and side is 1 + 22 = 23, so a patch is 23 columns by up
    // to 22 rows, about 0.11 m across. Patch origins sit on a 10 x 10 grid 2 m apart, and a
    // remainder of points / 100 is dropped.
    const int perPatch = points / 100, side = 1 + static_cast<int>(std::sqrt(float(perPatch)));
    for (int p = 0; p < 100; ++p)
        for (int i = 0; i < perPatch; ++i)
            cloud->push_back(pcl::PointXYZ((p % 10) * 2.f + (i % side) * 0.005f + jitter(rng),
                                           (p / 10) * 2.f + (i / side) * 0.005f + jitter(rng), 1.f + jitter(rng)));
    return cloud;
}

// A tilted plane with 10 % of the points scattered above it.
std::shared_ptr<CloudXyz> tiltedPlane(int points)
{
    auto cloud = std::make_shared<CloudXyz>();
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> coord(0.f, 2.f), noise(-0.003f, 0.003f), above(0.05f, 0.5f);
    for (int i = 0; i < points; ++i) {
        const float x = coord(rng), y = coord(rng);
        // The plane is z = 0.1x - 0.2y + 1. Every tenth point is lifted by 0.05 to 0.5, and the
        // rest stay within ±3 mm, inside the 0.01 distance threshold used by the PCL run.
        const float z = 0.1f * x - 0.2f * y + 1.f + (i % 10 == 0 ? above(rng) : noise(rng));
        cloud->push_back(pcl::PointXYZ(x, y, z));
    }
    return cloud;
}

void BM_SegmentEuclidean(benchmark::State& state)
{
    // The cloud is built outside the timing loop, so only the segmentation is measured.
    const auto cloud = patches(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        brevane::SegmentEuclidean segment;
        // These are the same three values the PCL run below uses for its minimum size, maximum
        // size and tolerance.
        segment.setParameter(20, 1000000, 0.01f);
        segment.setInputCloud(cloud);
        benchmark::DoNotOptimize(segment.getClusters());
    }
}

void BM_PclEuclideanClusterExtraction(benchmark::State& state)
{
    const auto cloud = patches(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The kd-tree is built inside the loop, so the PCL timing includes building the search
        // structure.
        auto tree = std::make_shared<pcl::search::KdTree<pcl::PointXYZ>>();
        tree->setInputCloud(cloud);
        std::vector<pcl::PointIndices> clusters;
        pcl::EuclideanClusterExtraction<pcl::PointXYZ> extraction;
        extraction.setClusterTolerance(0.01);
        extraction.setMinClusterSize(20);
        extraction.setMaxClusterSize(1000000);
        extraction.setSearchMethod(tree);
        extraction.setInputCloud(cloud);
        extraction.extract(clusters);
        benchmark::DoNotOptimize(clusters);
    }
}

void BM_PlaneFitting(benchmark::State& state)
{
    const auto cloud = tiltedPlane(static_cast<int>(state.range(0)));
    // The returned value goes to DoNotOptimize so that the fit cannot be optimized away.
    for (auto _ : state)
        benchmark::DoNotOptimize(brevane::planeFitting(cloud, true));
}

void BM_PclSacSegmentation(benchmark::State& state)
{
    const auto cloud = tiltedPlane(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pcl::SACSegmentation<pcl::PointXYZ> segmentation;
        segmentation.setModelType(pcl::SACMODEL_PLANE);
        segmentation.setMethodType(pcl::SAC_RANSAC);
        segmentation.setDistanceThreshold(0.01);
        // RANSAC is limited to 50 iterations and then refines its coefficients.
        segmentation.setMaxIterations(50);
        segmentation.setOptimizeCoefficients(true);
        segmentation.setInputCloud(cloud);
        pcl::PointIndices inliers;
        pcl::ModelCoefficients coefficients;
        segmentation.segment(inliers, coefficients);
        benchmark::DoNotOptimize(coefficients);
    }
}

}  // namespace

// Each benchmark runs on both cloud sizes and reports in milliseconds.
BENCHMARK(BM_SegmentEuclidean)->Arg(50000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclEuclideanClusterExtraction)->Arg(50000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaneFitting)->Arg(50000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclSacSegmentation)->Arg(50000)->Arg(300000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
