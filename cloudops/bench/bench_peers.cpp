// Every heavy operation of the library beside PCL and, where it has the operation, Open3D, on
// one core and on all cores: the median of five runs each, the results compared in the same
// run, one table. Usage: cloudops_bench_peers [runs] [name filter].
#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <Eigen/Geometry>
#include <open3d/geometry/PointCloud.h>
#include <open3d/pipelines/registration/Registration.h>
#include <opencv2/core.hpp>
#include <pcl/common/transforms.h>
#include <pcl/features/normal_3d.h>
#include <pcl/filters/radius_outlier_removal.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/filters/voxel_grid.h>
#include <pcl/registration/icp.h>
#include <pcl/sample_consensus/method_types.h>
#include <pcl/sample_consensus/model_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/segmentation/extract_clusters.h>
#include <pcl/segmentation/region_growing.h>
#include <pcl/segmentation/sac_segmentation.h>

#include "brevane/euclidean_cluster.h"
#include "brevane/icp.h"
#include "brevane/normals.h"
#include "brevane/point_filters.h"
#include "brevane/region_growing.h"
#include "brevane/sac_extraction.h"

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;
using CloudXyz = pcl::PointCloud<pcl::PointXYZ>;
using Normals = pcl::PointCloud<pcl::Normal>;
using Clock = std::chrono::steady_clock;

// A 640 x 480 frame of a pinhole camera (metres, y down): a floor, a back wall and a few
// boxes, 2 mm of noise along the rays and 1 % of stray measurements. Every pixel is measured.
// (PCL's organised search estimates the camera from the points; in millimetres its fit fails.)
std::shared_ptr<Cloud> organisedFrame()
{
    // An organised 640 x 480 cloud; at(u, v) below addresses column u of row v.
    auto cloud = std::make_shared<Cloud>(640, 480);
    std::mt19937 rng(7);
    // Sigma 2 is in millimetres, since t stays in millimetres until it is scaled below.
    std::normal_distribution<float> noise(0.f, 2.f);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    struct Box {
        Eigen::Vector3f lo, hi;
    };
    // Box corners in millimetres, camera at the origin looking along +z; the boxes rest between y
    // = 0 and the floor at y = 800.
    const Box boxes[] = {{{-900, 300, 2000}, {-300, 800, 2600}},
                         {{100, 0, 2500}, {800, 800, 3100}},
                         {{-200, 500, 1400}, {200, 800, 1700}}};
    for (int v = 0; v < 480; ++v)
        for (int u = 0; u < 640; ++u) {
            // Focal length 525 with the centre at (320, 240). With z fixed at 1, t is the depth.
            // For example, u = 0 gives x = -320 / 525 ≈ -0.61.
            const Eigen::Vector3f ray((float(u) - 320.f) / 525.f, (float(v) - 240.f) / 525.f, 1.f);
            float t = 4000.f;                      // the wall z = 4000
            // Only rays pointing down (y > 0) meet the floor. For example, the last row v = 479
            // has y ≈ 0.455 and meets it at t ≈ 1757 mm.
            if (ray.y() > 1e-6f)
                t = std::min(t, 800.f / ray.y());  // the floor y = 800
            for (const Box& b : boxes) {
                // Slab test: for each axis the ray's parameters at the box's two planes are
                // ordered into entry and exit. The ray hits the box when the latest entry comes no
                // later than the earliest exit.
                float t0 = 0.f, t1 = 1e9f;
                for (int a = 0; a < 3; ++a) {
                    float n = (b.lo[a]) / ray[a], f = (b.hi[a]) / ray[a];
                    if (n > f)
                        std::swap(n, f);
                    t0 = std::max(t0, n);
                    t1 = std::min(t1, f);
                }
                // t0 > 0 keeps boxes in front of the camera, and min picks the nearest surface.
                if (t0 <= t1 && t0 > 0.f)
                    t = std::min(t, t0);
            }
            // Adding noise to t moves the point along its own ray.
            t += noise(rng);
            // A stray measurement scales the depth by a factor in [0.5, 1.5).
            if (unit(rng) < 0.01f)
                t *= 0.5f + unit(rng);
            pcl::PointXYZRGB& p = cloud->at(u, v);
            // Converts to metres, so every radius, leaf and tolerance used on the frame is in
            // metres.
            p.getVector3fMap() = ray * (t * 0.001f);
            p.r = p.g = p.b = 128;
        }
    // Every pixel gets a finite point, so the cloud is marked dense.
    cloud->is_dense = true;
    return cloud;
}

// 100,000 points in blobs and on a few planes, in a 4 m box (millimetres), unorganised.
std::shared_ptr<Cloud> randomCloud()
{
    // Unlike the frame, this cloud is in millimetres; its clustering tolerance below is 40, not
    // 0.04.
    auto cloud = std::make_shared<Cloud>();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> box(0.f, 4000.f), unit(0.f, 1.f);
    std::normal_distribution<float> spread(0.f, 60.f);
    std::vector<Eigen::Vector3f> centres;
    // 40 blob centres spread uniformly over the 4 m cube.
    for (int b = 0; b < 40; ++b)
        centres.emplace_back(box(rng), box(rng), box(rng));
    for (int i = 0; i < 100000; ++i) {
        pcl::PointXYZRGB p;
        // Even indices go to the blobs in turn (i / 2 % 40), so each blob gets 1,250 points with a
        // 60 mm Gaussian spread.
        if (i % 2 == 0) {
            const Eigen::Vector3f& c = centres[static_cast<std::size_t>(i / 2) % centres.size()];
            p.getVector3fMap() = c + Eigen::Vector3f(spread(rng), spread(rng), spread(rng));
        } else {
            // Odd indices lie on planes. Those also divisible by 3 (a third of them) go on the
            // slope z = 0.2x, the rest on z = 3000. The noise sigma is 60 * 0.05 = 3 mm.
            const float x = box(rng), y = box(rng);
            p.getVector3fMap() = Eigen::Vector3f(x, y, (i % 3 == 0 ? 0.2f * x : 3000.f) + spread(rng) * 0.05f);
        }
        p.r = p.g = p.b = 128;
        cloud->push_back(p);
    }
    return cloud;
}

// Copies only positions, in the same order, so Open3D indices refer to the same points as PCL's.
std::shared_ptr<open3d::geometry::PointCloud> toOpen3d(const Cloud& cloud)
{
    auto out = std::make_shared<open3d::geometry::PointCloud>();
    out->points_.reserve(cloud.size());
    for (const pcl::PointXYZRGB& p : cloud.points)
        out->points_.emplace_back(p.x, p.y, p.z);
    return out;
}

// Uses k nearest neighbours on a sorted k-d tree. The region growing rows call this once, outside
// timing, and give the same normals to both sides.
std::shared_ptr<Normals> pclNormals(const std::shared_ptr<Cloud>& cloud, int k)
{
    pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> estimation;
    estimation.setInputCloud(cloud);
    estimation.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>(true));
    estimation.setKSearch(k);
    auto normals = std::make_shared<Normals>();
    estimation.compute(*normals);
    return normals;
}

// Results in comparable form.
using IndexSet = std::set<int>;
using Clusters = std::set<IndexSet>;

// Sets of sets ignore cluster order and index order, so two results compare equal whenever they
// group the same points.
Clusters asClusters(const std::vector<pcl::PointIndices>& clusters)
{
    Clusters out;
    for (const pcl::PointIndices& c : clusters)
        out.emplace(c.indices.begin(), c.indices.end());
    return out;
}

// Turns pcl::Indices, int or size_t indices into one set type, so results of any side can be
// compared.
template <typename Index>
IndexSet asSet(const std::vector<Index>& indices)
{
    IndexSet out;
    for (Index i : indices)
        out.insert(static_cast<int>(i));
    return out;
}

// Reports sizes and how many indices only ours has (+) and only the peer has (-). For example,
// {1,2,3} against {2,3,4} gives "DIFFER 3 vs 3 (+1/-1)".
std::string compareSets(const IndexSet& ours, const IndexSet& peer)
{
    if (ours == peer)
        return "same " + std::to_string(ours.size());
    std::vector<int> onlyOurs, onlyPeer;
    std::set_difference(ours.begin(), ours.end(), peer.begin(), peer.end(), std::back_inserter(onlyOurs));
    std::set_difference(peer.begin(), peer.end(), ours.begin(), ours.end(), std::back_inserter(onlyPeer));
    return "DIFFER " + std::to_string(ours.size()) + " vs " + std::to_string(peer.size()) + " (+" +
           std::to_string(onlyOurs.size()) + "/-" + std::to_string(onlyPeer.size()) + ")";
}

std::string compareClusters(const Clusters& ours, const Clusters& peer)
{
    if (ours == peer)
        return "same " + std::to_string(ours.size()) + " sets";
    // Counts only clusters that match exactly; a cluster that is off by one point counts as
    // different.
    std::size_t shared = 0;
    for (const IndexSet& c : ours)
        shared += peer.count(c);
    return "DIFFER " + std::to_string(ours.size()) + " vs " + std::to_string(peer.size()) + " sets, " +
           std::to_string(shared) + " equal";
}

// Median wall time of `runs` calls, in milliseconds.
double medianMs(int runs, const std::function<void()>& f)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Takes element size / 2 of the sorted times: index 2 of 5, and the upper middle value for
    // even counts.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The cores this process may run on (taskset narrows them).
int allCores()
{
    cpu_set_t set;
    // pid 0 means this process, so a taskset limit is respected; if the call fails,
    // hardware_concurrency is used.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

// OpenCV's loop (ours) and OpenMP (Open3D, PCL's OMP classes) on n workers.
void useThreads(int n)
{
    cv::setNumThreads(n);
    // Set together so ours, PCL's OMP classes and Open3D run on the same number of workers.
    omp_set_num_threads(n);
}

// One operation: how each side runs and what it found.
struct Row {
    std::string name;
    std::function<void()> ours, pcl, open3d;
    // Each result is held in a shared_ptr captured by all of a row's lambdas, so the compare
    // functions read what the last timed run left behind.
    std::function<std::string()> comparePcl, compareOpen3d;  // after one run of each side
};

std::string number(double value, const char* format)
{
    // A negative value means no measurement, which prints as "-".
    if (value < 0.)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Times PCL on one thread, ours and Open3D on one and on all cores, then compares the results
// of the last runs and prints one line per thread count. On one thread PCL's runs and ours
// alternate, so that a change in the machine's load touches both alike.
void printRow(const Row& row, int runs)
{
    // The second thread count is whatever allCores reports, so under taskset it follows the
    // allowed set.
    const int threads[] = {1, allCores()};
    double pclMs = -1., oursMs[2], o3dMs[2];
    useThreads(1);
    if (row.pcl) {
        std::vector<double> pclTimes, oursTimes;
        // Each medianMs(1, ...) is one timed call; the PCL and our times are collected separately
        // and each sorted for its own median.
        for (int r = 0; r < runs; ++r) {
            pclTimes.push_back(medianMs(1, row.pcl));
            oursTimes.push_back(medianMs(1, row.ours));
        }
        std::sort(pclTimes.begin(), pclTimes.end());
        std::sort(oursTimes.begin(), oursTimes.end());
        pclMs = pclTimes[pclTimes.size() / 2];
        oursMs[0] = oursTimes[oursTimes.size() / 2];
    } else {
        oursMs[0] = medianMs(runs, row.ours);
    }
    // Open3D is timed on one thread after the alternating pair, with its own `runs` calls.
    o3dMs[0] = row.open3d ? medianMs(runs, row.open3d) : -1.;
    useThreads(threads[1]);
    oursMs[1] = medianMs(runs, row.ours);
    o3dMs[1] = row.open3d ? medianMs(runs, row.open3d) : -1.;
    // -1 puts OpenCV back on its default count before the comparisons run.
    useThreads(-1);
    // Comparisons run after all timing, so they see the results of the all-cores runs, the last
    // ones made.
    const std::string vsPcl = row.comparePcl ? row.comparePcl() : "-";
    const std::string vsOpen3d = row.compareOpen3d ? row.compareOpen3d() : "-";
    // Two lines per operation. PCL's time repeats on both lines, and a ratio below 1 means ours
    // was faster.
    for (int t = 0; t < 2; ++t)
        std::printf("%-36s %3d %10s %10s %10s %7s %7s  PCL: %s; Open3D: %s\n", row.name.c_str(), threads[t],
                    number(oursMs[t], "%.1f").c_str(), number(pclMs, "%.1f").c_str(),
                    number(o3dMs[t], "%.1f").c_str(), number(pclMs < 0 ? -1. : oursMs[t] / pclMs, "%.2f").c_str(),
                    number(o3dMs[t] < 0 ? -1. : oursMs[t] / o3dMs[t], "%.2f").c_str(), vsPcl.c_str(),
                    vsOpen3d.c_str());
    // Flushed so each row appears as soon as it is measured.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // A non-numeric or zero argument gives atoi 0, which is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Only rows whose name contains this text run; an empty filter runs them all.
    const std::string only = argc > 2 ? argv[2] : "";

    // The clouds and their Open3D copies are built once, outside every timing, and shared by all
    // rows.
    const auto frame = organisedFrame();
    const auto random = randomCloud();
    const auto frameO3d = toOpen3d(*frame);
    const auto randomO3d = toOpen3d(*random);
    std::vector<Row> rows;

    // Outlier filters on the organised frame.
    {
        constexpr int k = 50;
        // Each result lives behind a shared_ptr, so the by-value lambdas below write to and read
        // from the same storage.
        auto ours = std::make_shared<std::vector<int>>();
        auto pcl = std::make_shared<pcl::Indices>();
        auto o3d = std::make_shared<std::vector<size_t>>();
        rows.push_back({"statistical filter k50 frame",
                        [=] { brevane::parallel_statisticalFilter(frame, k, 1.f, *ours, {}); },
                        [=] {
                            pcl::StatisticalOutlierRemoval<pcl::PointXYZRGB> f;
                            f.setMeanK(k);
                            f.setStddevMulThresh(1.0);
                            f.setInputCloud(frame);
                            f.filter(*pcl);
                        },
                        [=] { *o3d = std::get<1>(frameO3d->RemoveStatisticalOutliers(k, 1.0)); },
                        [=] { return compareSets(asSet(*ours), asSet(*pcl)); },
                        [=] { return compareSets(asSet(*ours), asSet(*o3d)); }});
    }
    {
        // 15 mm in the frame's metres.
        constexpr float radius = 0.015f;
        constexpr int minimum = 10;
        auto ours = std::make_shared<std::vector<int>>();
        auto pcl = std::make_shared<pcl::Indices>();
        auto o3d = std::make_shared<std::vector<size_t>>();
        rows.push_back({"radius filter 15mm m10 frame",
                        [=] { brevane::parallel_radiusFilter(frame, radius, minimum, *ours, {}); },
                        [=] {
                            pcl::RadiusOutlierRemoval<pcl::PointXYZRGB> f;
                            f.setRadiusSearch(radius);
                            f.setMinNeighborsInRadius(minimum);
                            f.setInputCloud(frame);
                            f.filter(*pcl);
                        },
                        [=] { *o3d = std::get<1>(frameO3d->RemoveRadiusOutliers(minimum, radius)); },
                        [=] { return compareSets(asSet(*ours), asSet(*pcl)); },
                        [=] { return compareSets(asSet(*ours), asSet(*o3d)); }});
    }

    // Voxel grid: centroids compared as point sets.
    {
        constexpr float leaf = 0.02f;
        auto ours = std::make_shared<Cloud>();
        auto pcl = std::make_shared<Cloud>();
        auto o3d = std::make_shared<std::shared_ptr<open3d::geometry::PointCloud>>();
        // Compares centroids by exact float value, so any rounding difference in a centroid counts
        // as DIFFER.
        auto points = [](const Cloud& c) {
            std::set<std::tuple<float, float, float>> s;
            for (const auto& p : c.points)
                s.emplace(p.x, p.y, p.z);
            return s;
        };
        rows.push_back({"voxel grid 20mm frame", [=] { *ours = brevane::downsampling(frame, leaf, leaf, leaf); },
                        [=] {
                            pcl::VoxelGrid<pcl::PointXYZRGB> g;
                            g.setLeafSize(leaf, leaf, leaf);
                            g.setInputCloud(frame);
                            g.filter(*pcl);
                        },
                        [=] { *o3d = frameO3d->VoxelDownSample(leaf); },
                        [=] {
                            return points(*ours) == points(*pcl) ? "same " + std::to_string(ours->size()) + " points"
                                                                 : std::string("DIFFER");
                        },
                        [=] {
                            // Open3D's voxels start at the cloud's minimum, PCL's at 0: other cells.
                            return std::to_string(ours->size()) + " vs " + std::to_string((*o3d)->points_.size()) +
                                   " points";
                        }});
    }

    // Normals, 20 nearest: bit for bit against PCL on the same search.
    {
        constexpr int k = 20;
        auto ours = std::make_shared<Normals>();
        auto pcl = std::make_shared<Normals>();
        // A private copy of the frame, so normals estimated here never touch frameO3d.
        auto o3d = std::make_shared<open3d::geometry::PointCloud>(*frameO3d);
        rows.push_back({"normals k20 frame",
                        [=] { *ours = brevane::estimateNormals(frame, k, 0.f, nullptr, nullptr, pcl::PointXYZ(0, 0, 0)); },
                        [=] {
                            pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> e;
                            e.setViewPoint(0, 0, 0);
                            e.setInputCloud(frame);
                            e.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>(true));
                            e.setKSearch(k);
                            e.compute(*pcl);
                        },
                        [=] {
                            // Cleared so every timed run starts from a cloud without normals and
                            // does the same work.
                            o3d->normals_.clear();
                            o3d->EstimateNormals(open3d::geometry::KDTreeSearchParamKNN(k));
                        },
                        [=] {
                            // Counts points whose normal differs in any bit of the first four
                            // floats, or whose curvature differs.
                            std::size_t differ = 0;
                            for (std::size_t i = 0; i < ours->size(); ++i)
                                differ += std::memcmp(&(*ours)[i], &(*pcl)[i], sizeof(float) * 4) != 0 ||
                                          (*ours)[i].curvature != (*pcl)[i].curvature;
                            return differ == 0 && ours->size() == pcl->size()
                                       ? "bit-identical " + std::to_string(ours->size())
                                       : "DIFFER " + std::to_string(differ);
                        },
                        [=] {
                            // |dot| > 0.999 accepts either sign; acos(0.999) ≈ 2.56 degrees, the
                            // bound named in the text below.
                            std::size_t parallel = 0;
                            for (std::size_t i = 0; i < ours->size() && i < o3d->normals_.size(); ++i)
                                parallel += std::fabs((*ours)[i].getNormalVector3fMap().cast<double>().dot(
                                                o3d->normals_[i])) > 0.999;
                            return std::to_string(parallel) + " of " + std::to_string(ours->size()) +
                                   " within 2.6 degrees";
                        }});
    }

    // RANSAC plane, 10 mm, 200 iterations.
    {
        auto ours = std::make_shared<pcl::PointIndices>();
        auto pcl = std::make_shared<pcl::PointIndices>();
        auto o3d = std::make_shared<std::vector<size_t>>();
        rows.push_back({"ransac plane 10mm frame",
                        [=] {
                            pcl::ModelCoefficients c;
                            // 10 mm threshold and 200 iterations, the same as PCL's settings
                            // below.
                            brevane::extractPlane(frame, 0.01f, 200, *ours, c, nullptr);
                        },
                        [=] {
                            pcl::SACSegmentation<pcl::PointXYZRGB> s(false);
                            s.setModelType(pcl::SACMODEL_PLANE);
                            s.setMethodType(pcl::SAC_RANSAC);
                            s.setDistanceThreshold(0.01);
                            s.setMaxIterations(200);
                            s.setProbability(0.99);
                            s.setOptimizeCoefficients(true);
                            s.setInputCloud(frame);
                            pcl::ModelCoefficients c;
                            s.segment(*pcl, c);
                        },
                        [=] { *o3d = std::get<1>(frameO3d->SegmentPlane(0.01, 3, 200, 0.99)); },
                        [=] { return compareSets(asSet(ours->indices), asSet(pcl->indices)); },
                        [=] { return compareSets(asSet(ours->indices), asSet(*o3d)); }});
    }

    // Euclidean clustering; Open3D's DBSCAN with one point per core is the same grouping.
    auto clustering = [&](const std::string& name, const std::shared_ptr<Cloud>& cloud,
                          const std::shared_ptr<open3d::geometry::PointCloud>& cloudO3d, float tolerance) {
        // Clusters under 100 points are dropped by ours and PCL, and by the Open3D comparison
        // below.
        constexpr int minimum = 100;
        auto ours = std::make_shared<std::vector<pcl::PointIndices>>();
        auto pcl = std::make_shared<std::vector<pcl::PointIndices>>();
        auto o3d = std::make_shared<std::vector<int>>();
        rows.push_back({name,
                        [=] { brevane::parallel_euclideanCluster(cloud, *ours, tolerance, minimum, 0, {}); },
                        [=] {
                            pcl->clear();
                            pcl::EuclideanClusterExtraction<pcl::PointXYZRGB> e;
                            e.setClusterTolerance(tolerance);
                            e.setMinClusterSize(minimum);
                            e.setMaxClusterSize(100000000);
                            e.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>());
                            e.setInputCloud(cloud);
                            e.extract(*pcl);
                        },
                        [=] { *o3d = cloudO3d->ClusterDBSCAN(tolerance, 1); },
                        [=] { return compareClusters(asClusters(*ours), asClusters(*pcl)); },
                        [=] {
                            std::map<int, IndexSet> byLabel;
                            for (std::size_t i = 0; i < o3d->size(); ++i)
                                byLabel[(*o3d)[i]].insert(static_cast<int>(i));
                            Clusters peer;
                            for (auto& [label, members] : byLabel)
                                if (label >= 0 && members.size() >= minimum)
                                    peer.insert(members);
                            return compareClusters(asClusters(*ours), peer);
                        }});
    };
    // 0.02 for the frame in metres and 40 for the random cloud in millimetres.
    clustering("euclidean cluster 20mm frame", frame, frameO3d, 0.02f);
    clustering("euclidean cluster 40mm random 100k", random, randomO3d, 40.f);

    // Region growing with PCL's rule: 20 nearest, smoothness 4 degrees, curvature 0.05; a
    // radius beyond the clouds and no convex joins. Open3D has no region growing.
    auto growing = [&](const std::string& name, const std::shared_ptr<Cloud>& cloud) {
        // Normals are estimated outside timing, so only the growing itself is measured.
        const auto normals = pclNormals(cloud, 20);
        // 4 degrees is about 0.0698 rad.
        const float angle = 4.f * float(M_PI) / 180.f;
        auto ours = std::make_shared<std::vector<pcl::PointIndices>>();
        auto pcl = std::make_shared<std::vector<pcl::PointIndices>>();
        rows.push_back({name,
                        [=] {
                            brevane::RegionGrowing rg;
                            rg.setNumberOfNeighbours(20);
                            rg.setSmoothnessThreshold(angle);
                            rg.setCurvatureThreshold(0.05f);
                            rg.setRadius(1e7f);
                            rg.setDistanceThreshold_XY(0.f);
                            rg.setInputCloud(cloud);
                            rg.setInputNormals(normals);
                            rg.extract(*ours);
                        },
                        [=] {
                            pcl::RegionGrowing<pcl::PointXYZRGB, pcl::Normal> rg;
                            rg.setInputCloud(cloud);
                            rg.setInputNormals(normals);
                            rg.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>());
                            rg.setNumberOfNeighbours(20);
                            rg.setSmoothnessThreshold(angle);
                            rg.setCurvatureThreshold(0.05f);
                            // A minimum of one keeps every region PCL finds, so its regions can be
                            // compared with ours as whole sets.
                            rg.setMinClusterSize(1);
                            pcl->clear();
                            rg.extract(*pcl);
                        },
                        nullptr, [=] { return compareClusters(asClusters(*ours), asClusters(*pcl)); }, nullptr});
    };
    growing("region growing frame", frame);
    growing("region growing random 100k", random);

    // ICP: 30,000 points of the frame and the same points moved a little.
    {
        auto source = std::make_shared<CloudXyz>();
        // Every tenth point of the 307,200: 30,720 points.
        for (std::size_t i = 0; i < frame->size(); i += 10)
            source->push_back(pcl::PointXYZ((*frame)[i].x, (*frame)[i].y, (*frame)[i].z));
        // translate then rotate makes the motion T * R: each point is turned 0.02 rad (about 1.15
        // degrees) about the tilted axis, then shifted by (20, -10, 15) mm.
        Eigen::Affine3f motion = Eigen::Affine3f::Identity();
        motion.translate(Eigen::Vector3f(0.02f, -0.01f, 0.015f));
        motion.rotate(Eigen::AngleAxisf(0.02f, Eigen::Vector3f(0.2f, 1.f, 0.1f).normalized()));
        auto target = std::make_shared<CloudXyz>();
        pcl::transformPointCloud(*source, *target, motion);
        // targetO3d first shares sourceO3d's cloud, then is replaced by its own cloud on the next
        // line, so the two fill separately.
        auto sourceO3d = std::make_shared<open3d::geometry::PointCloud>(), targetO3d = sourceO3d;
        targetO3d = std::make_shared<open3d::geometry::PointCloud>();
        for (const auto& p : source->points)
            sourceO3d->points_.emplace_back(p.x, p.y, p.z);
        for (const auto& p : target->points)
            targetO3d->points_.emplace_back(p.x, p.y, p.z);
        auto ours = std::make_shared<Eigen::Matrix4f>(), pcl = std::make_shared<Eigen::Matrix4f>();
        auto o3d = std::make_shared<Eigen::Matrix4d>();
        // The largest absolute difference between any two matching entries of the two 4 x 4
        // matrices.
        auto gap = [](const Eigen::Matrix4f& a, const Eigen::Matrix4f& b) {
            return "max gap " + std::to_string((a - b).cwiseAbs().maxCoeff());
        };
        rows.push_back({"icp 30k frame points",
                        [=] { *ours = brevane::runICP(source, target, 1e-6f, ""); },
                        [=] {
                            pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ, float> icp;
                            icp.setInputSource(source);
                            icp.setInputTarget(target);
                            // 150 m is far beyond the frame's few metres, so no pair is rejected
                            // for distance.
                            icp.setMaxCorrespondenceDistance(150.0);
                            icp.setTransformationEpsilon(1e-8);
                            icp.setEuclideanFitnessEpsilon(1e-6);
                            icp.setMaximumIterations(200);
                            CloudXyz aligned;
                            icp.align(aligned);
                            *pcl = icp.getFinalTransformation();
                        },
                        [=] {
                            using namespace open3d::pipelines::registration;
                            *o3d = RegistrationICP(*sourceO3d, *targetO3d, 150.0, Eigen::Matrix4d::Identity(),
                                                   TransformationEstimationPointToPoint(false),
                                                   ICPConvergenceCriteria(1e-8, 1e-8, 200))
                                       .transformation_;
                        },
                        [=] { return gap(*ours, *pcl); }, [=] { return gap(*ours, o3d->cast<float>()); }});
    }

    // Column headers match the row format in printRow.
    std::printf("%-36s %3s %10s %10s %10s %7s %7s  results (median of %d runs; PCL on one thread)\n",
                "operation", "thr", "ours ms", "PCL ms", "Open3D ms", "/PCL", "/Open3D", runs);
    for (const Row& row : rows)
        if (only.empty() || row.name.find(only) != std::string::npos)
            printRow(row, runs);
    return 0;
}
