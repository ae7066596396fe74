// Every export that hands points to a PCL search, on clouds such as a depth camera gives: one
// point that is not a number, one infinite point, every seventh point not a number. PCL's k-d
// tree aborts the process on such a point, so each case runs in a process of its own; its
// results must equal those on the finite points alone.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <pcl/common/io.h>
#include <pcl/common/point_tests.h>
#include <pcl/common/transforms.h>
#include <pcl/features/normal_3d.h>
#include <pcl/search/kdtree.h>

#include "brevane/cloud_geometry.h"
#include "brevane/euclidean_cluster.h"
#include "brevane/icp.h"
#include "brevane/neighbour_graph.h"
#include "brevane/normals.h"
#include "brevane/outlier_removal.h"
#include "brevane/point_filters.h"
#include "brevane/region_growing.h"
#include "brevane/segment_euclidean.h"
#include "brevane/segment_pickers.h"
#include "cloud_fixtures.h"
#include "selection_fixtures.h"

using namespace cloudops_test;

namespace {

using CloudXyz = pcl::PointCloud<pcl::PointXYZ>;
using Normals = pcl::PointCloud<pcl::Normal>;
// Results as groups of numbers; points by their coordinates, so that a cloud and its finite
// points alone compare although their indices differ.
using Outcome = std::vector<std::vector<float>>;

constexpr float kTolerance = 0.3f;  // joins the points of a blob of the fixture
// Passed as the minimum point count to every clustering and segment picker below.
constexpr int kMinPoints = 8;

// One export on one cloud. candidates lists every point of the base cloud but each fifth, and
// every point that is not finite.
struct Input {
    std::shared_ptr<CloudRgb> cloud;
    std::vector<int> candidates;
    // One normal per point of cloud. In the full input, non-finite points carry all-NaN normals.
    std::shared_ptr<Normals> normals;
};

template <typename PointT>
void append(std::vector<float>& group, const PointT& p)
{
    // Only coordinates enter an outcome, so colour is ignored.
    group.insert(group.end(), {p.x, p.y, p.z});
}

Outcome inOrder(const CloudRgb& cloud, const std::vector<int>& indices)
{
    // Kept in index order, since these results are ordered point lists and their order must match
    // too.
    Outcome out(1);
    for (int i : indices)
        append(out[0], cloud[static_cast<std::size_t>(i)]);
    return out;
}

template <typename PointT>
Outcome inOrder(const pcl::PointCloud<PointT>& points)
{
    Outcome out(1);
    for (const PointT& p : points.points)
        append(out[0], p);
    return out;
}

// Each cluster as its sorted points, the clusters sorted: their order among equals is open.
Outcome asGroups(const CloudRgb& cloud, const std::vector<pcl::PointIndices>& clusters)
{
    Outcome out;
    for (const pcl::PointIndices& c : clusters) {
        std::vector<std::tuple<float, float, float>> points;
        for (int i : c.indices) {
            const pcl::PointXYZRGB& p = cloud[static_cast<std::size_t>(i)];
            points.emplace_back(p.x, p.y, p.z);
        }
        // Tuples sort by x, then y, then z, so equal clusters give identical lists whatever the
        // index order.
        std::sort(points.begin(), points.end());
        std::vector<float> group;
        for (const auto& [x, y, z] : points)
            group.insert(group.end(), {x, y, z});
        out.push_back(std::move(group));
    }
    // Sorting the clusters removes any dependence on the order they were found in.
    std::sort(out.begin(), out.end());
    return out;
}

std::shared_ptr<CloudXyz> xyzOf(const CloudRgb& cloud)
{
    auto out = std::make_shared<CloudXyz>();
    // Copies coordinates into an XYZ cloud for the exports that take one.
    pcl::copyPointCloud(cloud, *out);
    return out;
}

Outcome segmentEuclidean(const Input& in)
{
    brevane::SegmentEuclidean segmentation;
    segmentation.setParameter(kMinPoints, 100000, kTolerance);
    segmentation.setInputCloud(in.cloud);
    return asGroups(*in.cloud, segmentation.getClusters());
}

Outcome toleranceClusters(const Input& in, const std::vector<int>& indices)
{
    std::vector<pcl::PointIndices> clusters;
    brevane::euclideanCluster(in.cloud, clusters, kTolerance, kMinPoints, 0, indices);
    return asGroups(*in.cloud, clusters);
}

Outcome graphClusters(const Input& in)
{
    std::vector<std::vector<int>> graph;
    // A radius graph with no cap over the candidates, then clustering from that graph over the
    // same candidates.
    brevane::calculateAdjacentPoints(in.cloud, kTolerance, graph, 0, in.candidates);
    std::vector<pcl::PointIndices> clusters;
    brevane::euclideanCluster(in.cloud, clusters, graph, kMinPoints, 0, in.candidates);
    return asGroups(*in.cloud, clusters);
}

Outcome parallelClusters(const Input& in)
{
    std::vector<pcl::PointIndices> clusters;
    brevane::parallel_euclideanCluster(in.cloud, clusters, kTolerance, kMinPoints, 0, in.candidates);
    return asGroups(*in.cloud, clusters);
}

template <typename Filter>
Outcome keptIndices(const Input& in, const std::vector<int>& indices, Filter filter)
{
    // Seeded with -1 so that an output appended to rather than replaced would differ.
    std::vector<int> kept{-1};
    filter(in.cloud, kept, indices);
    return inOrder(*in.cloud, kept);
}

Outcome regionGrowing(const Input& in)
{
    brevane::RegionGrowing rg;
    rg.setSmoothnessThreshold(0.3f);
    rg.setCurvatureThreshold(0.05f);
    rg.setInputCloud(in.cloud);
    rg.setInputNormals(in.normals);
    std::vector<pcl::PointIndices> clusters;
    rg.extract(clusters);
    Outcome out = asGroups(*in.cloud, clusters);
    // The seed points and the cloud resolution join the outcome, so they too must match the
    // finite-only run.
    out.push_back(inOrder(*in.cloud, rg.getSeedIndices())[0]);
    out.push_back({rg.getCloudResolution()});
    return out;
}

// A turn of 1 degree and a move of 0.05: within the fit's reach for the fixture's blobs.
Outcome icp(const Input& in)
{
    Eigen::Affine3f motion = Eigen::Affine3f::Identity();
    motion.translate(Eigen::Vector3f(0.05f, -0.02f, 0.f));
    motion.rotate(Eigen::AngleAxisf(0.0175f, Eigen::Vector3f::UnitZ()));
    const auto source = xyzOf(*in.cloud);
    auto target = std::make_shared<CloudXyz>();
    pcl::transformPointCloud(*source, *target, motion);
    const Eigen::Matrix4f result = brevane::runICP(source, target, 1e-12f, "");
    // Eigen stores the 4 by 4 matrix column-major, and all 16 floats must equal the finite-only
    // fit exactly.
    return {std::vector<float>(result.data(), result.data() + 16)};
}

// Rows of the finite query points, neighbours in their order.
Outcome nearestRows(const Input& in)
{
    std::vector<std::vector<int>> graph;
    brevane::calculateAdjacentPoints(in.cloud, 6, graph, in.candidates);
    Outcome out;
    // graph rows follow in.candidates. Rows of non-finite queries are left out because the
    // finite-only cloud has no such queries, and neighbours become coordinates so differing
    // indices do not matter.
    for (std::size_t j = 0; j < graph.size(); ++j)
        if (pcl::isFinite((*in.cloud)[static_cast<std::size_t>(in.candidates[j])]))
            out.push_back(inOrder(*in.cloud, graph[j])[0]);
    return out;
}

// Normals of the finite points; the others must have none.
Outcome normals(const Input& in)
{
    const Normals found = brevane::estimateNormals(in.cloud, 10, 0.f, nullptr, nullptr, pcl::PointXYZ(0, 0, 0));
    Outcome out(1);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const pcl::Normal& n = found[i];
        // Four values per finite point. A non-finite point with a non-NaN normal adds -1 so the
        // outcomes differ.
        if (pcl::isFinite((*in.cloud)[i]))
            out[0].insert(out[0].end(), {n.normal_x, n.normal_y, n.normal_z, n.curvature});
        else if (!std::isnan(n.normal_x))
            out[0].push_back(-1.f);  // differs from every finite-only result
    }
    return out;
}

struct Operation {
    const char* name;
    std::function<Outcome(const Input&)> run;
};

const std::vector<Operation>& operations()
{
    // Built once on first use, since the parameter list and each test read it.
    static const std::vector<Operation> list{
        {"SegmentEuclidean", segmentEuclidean},
        {"EuclideanClusterTolerance", [](const Input& in) { return toleranceClusters(in, {}); }},
        {"EuclideanClusterToleranceSubset", [](const Input& in) { return toleranceClusters(in, in.candidates); }},
        {"EuclideanClusterGraph", graphClusters},
        {"ParallelEuclideanCluster", parallelClusters},
        {"RadiusFilterCloud",
         [](const Input& in) { return inOrder(brevane::radiusFilter(in.cloud, kTolerance, 5, nullptr)); }},
        {"RadiusFilterCloudSubset",
         [](const Input& in) {
             return inOrder(brevane::radiusFilter(in.cloud, kTolerance, 5, selectionOf(in.candidates)));
         }},
        {"RadiusFilterIndices",
         [](const Input& in) {
             return keptIndices(in, in.candidates, [](auto cloud, auto& kept, auto indices) {
                 brevane::radiusFilter(cloud, kTolerance, 5, kept, indices);
             });
         }},
        {"ParallelRadiusFilter",
         [](const Input& in) {
             return keptIndices(in, in.candidates, [](auto cloud, auto& kept, auto indices) {
                 brevane::parallel_radiusFilter(cloud, kTolerance, 5, kept, indices);
             });
         }},
        {"StatisticalFilterCloud",
         [](const Input& in) {
             return inOrder(brevane::statisticalFilter(in.cloud, 8, 1.f, selectionOf(in.candidates)));
         }},
        {"StatisticalFilterIndices",
         [](const Input& in) {
             // No indices here, so the whole cloud is filtered.
             return keptIndices(in, {}, [](auto cloud, auto& kept, auto indices) {
                 brevane::statisticalFilter(cloud, 8, 1.f, kept, indices);
             });
         }},
        {"ParallelStatisticalFilter",
         [](const Input& in) {
             return keptIndices(in, in.candidates, [](auto cloud, auto& kept, auto indices) {
                 brevane::parallel_statisticalFilter(cloud, 8, 1.f, kept, indices);
             });
         }},
        {"RemoveOutlierByRad",
         [](const Input& in) {
             return inOrder(*brevane::removeOutlierByRad(xyzOf(*in.cloud), kTolerance, 5, ""));
         }},
        {"NeighbourGraphNearest", nearestRows},
        {"CloudResolution", [](const Input& in) { return Outcome{{brevane::computeCloudResolution(in.cloud)}}; }},
        {"EstimateNormals", normals},
        {"RegionGrowing", regionGrowing},
        {"RunIcp", icp},
        {"FrontSegment",
         [](const Input& in) { return inOrder(*getFrontSegment(xyzOf(*in.cloud), kTolerance, kMinPoints)); }},
        {"NearSegment",
         [](const Input& in) { return inOrder(*getNearSegment(xyzOf(*in.cloud), 1.f, kTolerance, kMinPoints)); }},
        {"TopSegment",
         [](const Input& in) { return inOrder(*getTopSegment(xyzOf(*in.cloud), kTolerance, kMinPoints)); }},
        {"MaxSegment",
         [](const Input& in) { return inOrder(*brevane::getMaxSegment(xyzOf(*in.cloud), kTolerance, kMinPoints)); }},
    };
    return list;
}

// How the points that are not finite enter the base cloud.
enum class Variant { OneNaNPoint, OneInfinitePoint, EverySeventhNaN };

std::string nameOf(Variant v)
{
    switch (v) {
    case Variant::OneNaNPoint:
        return "OneNaNPoint";
    case Variant::OneInfinitePoint:
        return "OneInfinitePoint";
    case Variant::EverySeventhNaN:
        return "EverySeventhNaN";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

// The cloud with its points that are not finite, and its finite points alone.
struct Inputs {
    Input full, finite;
};

Inputs inputsFor(Variant variant)
{
    const auto base = blobs(1400, 3);
    const float inf = std::numeric_limits<float>::infinity();
    Inputs in{{std::make_shared<CloudRgb>(), {}, std::make_shared<Normals>()},
              {std::make_shared<CloudRgb>(), {}, std::make_shared<Normals>()}};
    std::vector<bool> finite;  // per point of the full cloud
    auto add = [&](const pcl::PointXYZRGB& p, std::size_t baseIndex) {
        // Base indices divisible by 5 are left out of the candidates. A non-finite point always
        // joins them, so each export must skip it itself.
        const bool candidate = baseIndex % 5 != 0;
        const bool isFinite = pcl::isFinite(p);
        // Finite points join both candidate lists in the same order, so the lists line up entry
        // for entry.
        if (candidate || !isFinite)
            in.full.candidates.push_back(static_cast<int>(in.full.cloud->size()));
        in.full.cloud->push_back(p);
        finite.push_back(isFinite);
        if (!isFinite)
            return;
        if (candidate)
            in.finite.candidates.push_back(static_cast<int>(in.finite.cloud->size()));
        in.finite.cloud->push_back(p);
    };
    for (std::size_t i = 0; i < base->size(); ++i) {
        pcl::PointXYZRGB p = (*base)[i];
        if (variant == Variant::OneNaNPoint && i == 0)
            add(rgbPoint(1.f, kNaN, 1.f), 1);
        if (variant == Variant::OneInfinitePoint && i == 700)
            add(rgbPoint(inf, 0.f, 0.f), 1);
        // Indices 3, 10, 17 and so on: 200 of 1400 points become NaN in place, so the full cloud
        // keeps 1400 points and fits the 35 by 40 frame.
        if (variant == Variant::EverySeventhNaN && i % 7 == 3)
            p.x = p.y = p.z = kNaN;
        add(p, i);
    }
    // A dense flag that does not hold, an unorganised cloud, and an organised frame.
    if (variant == Variant::OneNaNPoint) {
        // The cloud claims to be dense although it holds a NaN point, so code that trusts the flag
        // would meet that point.
        in.full.cloud->is_dense = true;
    } else if (variant == Variant::EverySeventhNaN) {
        in.full.cloud->width = 35;
        in.full.cloud->height = 40;
    }

    // Normals come from the finite cloud only, with the 10 nearest points. They are then copied in
    // order into the full set with NaN normals at the non-finite points.
    pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> estimation;
    estimation.setInputCloud(in.finite.cloud);
    estimation.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>());
    estimation.setKSearch(10);
    estimation.compute(*in.finite.normals);
    std::size_t next = 0;
    for (bool f : finite)
        in.full.normals->push_back(f ? (*in.finite.normals)[next++] : pcl::Normal(kNaN, kNaN, kNaN, kNaN));
    // The normals take the full cloud's width and height, so an organised frame keeps a matching
    // shape.
    in.full.normals->width = in.full.cloud->width;
    in.full.normals->height = in.full.cloud->height;
    return in;
}

Outcome quietly(const Operation& op, const Input& in)
{
    // The captured text is thrown away.
    testing::internal::CaptureStdout();  // the clusterings and pickers print counts
    Outcome out = op.run(in);
    testing::internal::GetCapturedStdout();
    return out;
}

class NonFiniteDeathTest : public ::testing::TestWithParam<std::tuple<Operation, Variant>> {};

}  // namespace

TEST_P(NonFiniteDeathTest, NeverAbortsAndMatchesTheFinitePointsAlone)
{
    // The threadsafe style re-runs the test binary up to this test for the child, instead of
    // continuing a bare fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto& [op, variant] = GetParam();
    const Inputs in = inputsFor(variant);
    // The expected outcome is computed in the parent, on the finite points alone.
    const Outcome expected = quietly(op, in.finite);
    std::size_t numbers = 0;
    for (const auto& group : expected)
        numbers += group.size();
    // An empty expected outcome would make any match meaningless.
    ASSERT_GT(numbers, 0u) << "the case should find something";

    // The full cloud runs in the child, so an abort there fails only this case. _Exit ends the
    // child without running exit handlers or static destructors.
    EXPECT_EXIT(
        {
            const Outcome actual = quietly(op, in.full);
            if (actual != expected) {
                std::fprintf(stderr, "differs from the finite points alone: %zu groups, expected %zu\n",
                             actual.size(), expected.size());
                std::fflush(stderr);
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Exports, NonFiniteDeathTest,
                         ::testing::Combine(::testing::ValuesIn(operations()),
                                            ::testing::Values(Variant::OneNaNPoint, Variant::OneInfinitePoint,
                                                              Variant::EverySeventhNaN)),
                         [](const ::testing::TestParamInfo<NonFiniteDeathTest::ParamType>& info) {
                             // Names join operation and variant, such as RunIcp_EverySeventhNaN.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });
