// The parallel filters, the neighbour graph and the graph clustering beside the PCL calls they
// replace, on 100k and 1M points, with OpenCV's loop on 1, 2 and every core (the PCL calls
// run on one thread whatever the count).
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <pcl/filters/radius_outlier_removal.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/search/kdtree.h>
#include <pcl/segmentation/extract_clusters.h>

#include "brevane/euclidean_cluster.h"
#include "brevane/neighbour_graph.h"
#include "brevane/point_filters.h"

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

// The radius and neighbour count below are passed unchanged to both the parallel filter and the
// PCL filter, so each pair of benchmarks does the same job.
constexpr float kRadius = 0.015f;     // about 28 neighbours at the patches' 5 mm spacing
constexpr int kMinNeighbours = 10;
constexpr int kMeanK = 20;
// On the tilted plane a 5 mm step in x also raises z by 1 mm, so grid neighbours sit about 5.1 mm
// apart before jitter, well inside 8 mm. The next patch starts about 0.5 m beyond a patch's last
// column.
constexpr float kTolerance = 0.008f;  // joins the points of a patch, never two patches

// Square patches of 10,000 points 5 mm apart with a little jitter, 1 m apart, on a tilted
// plane, and 2 % of the points scattered among them: a cloud a depth camera might give.
std::shared_ptr<Cloud> scene(int points)
{
    // Clouds are cached by point count, so each size is built once and every benchmark of that
    // size times the same points.
    static std::map<int, std::shared_ptr<Cloud>> made;
    // operator[] inserts a null pointer the first time a count is asked for; the null test below
    // then decides whether to build it.
    auto& cloud = made[points];
    if (cloud)
        return cloud;
    cloud = std::make_shared<Cloud>();
    // The fixed seed makes the cloud identical from run to run.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> jitter(-0.001f, 0.001f), anywhere(0.f, 1.f);
    // One 100 x 100 patch per 10,000 points, at least one. 100k points gives 10 patches in one
    // row; 1M gives 100 patches in 10 rows of 10.
    const int patches = std::max(1, points / 10000), side = 100, columns = 10;
    for (int i = 0; i < points; ++i) {
        // p picks the patch and j the grid cell within it. For example, i = 123456 with 100
        // patches gives p = 12 and j = 3456.
        const int p = i / 10000 % patches, j = i % 10000;
        // Continuing the example: x = 2 + 56 * 0.005 = 2.28 and y = 1 + 34 * 0.005 = 1.17, before
        // jitter.
        float x = float(p % columns) + float(j % side) * 0.005f + jitter(rng);
        float y = float(p / columns) + float(j / side) * 0.005f + jitter(rng);
        // About 2 % of points move to a uniform spot over the whole layout. With 100k points y
        // spans [0, 2), since patches / columns + 1 = 2. The jitter draws above are still taken,
        // so the random sequence does not depend on which points scatter.
        if (anywhere(rng) < 0.02f) {
            x = anywhere(rng) * columns;
            y = anywhere(rng) * float(patches / columns + 1);
        }
        pcl::PointXYZRGB q;
        q.x = x;
        q.y = y;
        // Scattered points lie on the same plane too, so they stand out only in x and y.
        q.z = 1.f + 0.2f * x - 0.1f * y + jitter(rng);
        cloud->push_back(q);
    }
    return cloud;
}

// Google Benchmark's second argument: the number of workers of OpenCV's loop, 0 for all.
class Workers {
public:
    // Sets OpenCV's worker count for one benchmark's lifetime and resets it in the destructor.
    explicit Workers(const benchmark::State& state)
    {
        const int asked = static_cast<int>(state.range(1));
        // 0 means every hardware thread; 1 and 2 are passed through as they are.
        cv::setNumThreads(asked == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : asked);
    }
    // A negative count puts OpenCV back on its default, so the next benchmark does not inherit
    // this setting.
    ~Workers() { cv::setNumThreads(-1); }
};

void BM_ParallelRadiusFilter(benchmark::State& state)
{
    // The cloud is fetched before the timed loop, so building it is never measured.
    const auto cloud = scene(static_cast<int>(state.range(0)));
    Workers workers(state);
    std::vector<int> kept;
    for (auto _ : state)
        brevane::parallel_radiusFilter(cloud, kRadius, kMinNeighbours, kept, {});
    // The kept count from the last iteration goes into the report beside PCL's, so the two results
    // can be checked against each other.
    state.counters["kept"] = static_cast<double>(kept.size());
}

void BM_PclRadiusOutlierRemoval(benchmark::State& state)
{
    const auto cloud = scene(static_cast<int>(state.range(0)));
    pcl::Indices kept;
    // The filter is built inside the loop, so PCL's setup and its search tree are timed like the
    // single parallel call.
    for (auto _ : state) {
        pcl::RadiusOutlierRemoval<pcl::PointXYZRGB> filter;
        filter.setRadiusSearch(kRadius);
        filter.setMinNeighborsInRadius(kMinNeighbours);
        filter.setInputCloud(cloud);
        filter.filter(kept);
    }
    state.counters["kept"] = static_cast<double>(kept.size());
}

void BM_ParallelStatisticalFilter(benchmark::State& state)
{
    const auto cloud = scene(static_cast<int>(state.range(0)));
    Workers workers(state);
    std::vector<int> kept;
    for (auto _ : state)
        brevane::parallel_statisticalFilter(cloud, kMeanK, 1.f, kept, {});
    state.counters["kept"] = static_cast<double>(kept.size());
}

void BM_PclStatisticalOutlierRemoval(benchmark::State& state)
{
    const auto cloud = scene(static_cast<int>(state.range(0)));
    pcl::Indices kept;
    for (auto _ : state) {
        pcl::StatisticalOutlierRemoval<pcl::PointXYZRGB> filter;
        filter.setMeanK(kMeanK);
        filter.setStddevMulThresh(1.0);
        filter.setInputCloud(cloud);
        filter.filter(kept);
    }
    state.counters["kept"] = static_cast<double>(kept.size());
}

void BM_RadiusGraph(benchmark::State& state)
{
    const auto cloud = scene(static_cast<int>(state.range(0)));
    Workers workers(state);
    for (auto _ : state) {
        // The graph is declared inside the loop, so every iteration starts empty and its
        // allocation is timed.
        std::vector<std::vector<int>> graph;
        brevane::calculateAdjacentPoints(cloud, kTolerance, graph, 0, {});
        // DoNotOptimize keeps the compiler from dropping the graph as unused.
        benchmark::DoNotOptimize(graph.data());
    }
}

// The same graph from a k-d tree, one radius search per point on one thread.
void BM_PclKdTreeRadiusGraph(benchmark::State& state)
{
    const auto cloud = scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // false asks the tree not to sort results by distance; the graph needs only membership.
        // Building the tree is timed.
        pcl::search::KdTree<pcl::PointXYZRGB> tree(false);
        tree.setInputCloud(cloud);
        // One neighbour list per point, filled in place by each search.
        std::vector<std::vector<int>> graph(cloud->size());
        std::vector<float> distances;
        for (std::size_t i = 0; i < cloud->size(); ++i)
            tree.radiusSearch((*cloud)[i], kTolerance, graph[i], distances);
        benchmark::DoNotOptimize(graph.data());
    }
}

// Both clustering benchmarks use the same tolerance and a minimum cluster size of 100.
void BM_ParallelEuclideanCluster(benchmark::State& state)
{
    const auto cloud = scene(static_cast<int>(state.range(0)));
    Workers workers(state);
    std::vector<pcl::PointIndices> clusters;
    for (auto _ : state)
        brevane::parallel_euclideanCluster(cloud, clusters, kTolerance, 100, 0, {});
    state.counters["clusters"] = static_cast<double>(clusters.size());
}

void BM_PclEuclideanClusterExtraction(benchmark::State& state)
{
    const auto cloud = scene(static_cast<int>(state.range(0)));
    std::vector<pcl::PointIndices> clusters;
    for (auto _ : state) {
        // Each iteration starts from an empty list, so the count reported below comes from a
        // single extraction.
        clusters.clear();
        pcl::EuclideanClusterExtraction<pcl::PointXYZRGB> extraction;
        extraction.setClusterTolerance(kTolerance);
        extraction.setMinClusterSize(100);
        // The huge maximum drops no cluster for its size; only the minimum of 100 filters.
        extraction.setMaxClusterSize(100000000);
        extraction.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>());
        extraction.setInputCloud(cloud);
        extraction.extract(clusters);
    }
    state.counters["clusters"] = static_cast<double>(clusters.size());
}

// Six cases: 100k and 1M points, each on 1, 2 and all workers (0). Real time is used because CPU
// time of the main thread would miss work done on other threads.
void withWorkers(benchmark::internal::Benchmark* b)
{
    for (int points : {100000, 1000000})
        for (int workers : {1, 2, 0})
            b->Args({points, workers});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The PCL benchmarks make no Workers, so the second argument 1 only keeps their case names in step
// with the parallel ones.
void onePclThread(benchmark::internal::Benchmark* b)
{
    b->Args({100000, 1})->Args({1000000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

// Each parallel benchmark is registered just before the PCL call it replaces.
BENCHMARK(BM_ParallelRadiusFilter)->Apply(withWorkers);
BENCHMARK(BM_PclRadiusOutlierRemoval)->Apply(onePclThread);
BENCHMARK(BM_ParallelStatisticalFilter)->Apply(withWorkers);
BENCHMARK(BM_PclStatisticalOutlierRemoval)->Apply(onePclThread);
BENCHMARK(BM_RadiusGraph)->Apply(withWorkers);
BENCHMARK(BM_PclKdTreeRadiusGraph)->Apply(onePclThread);
BENCHMARK(BM_ParallelEuclideanCluster)->Apply(withWorkers);
BENCHMARK(BM_PclEuclideanClusterExtraction)->Apply(onePclThread);

BENCHMARK_MAIN();
