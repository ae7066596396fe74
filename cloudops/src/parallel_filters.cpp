#include "brevane/point_filters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/core.hpp>
#include <pcl/common/point_tests.h>
#include <pcl/kdtree/kdtree_flann.h>

#include "brevane/neighbour_graph.h"
#include "finite_points.h"

namespace brevane {

void parallel_radiusFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float radius,
                           int minNeighbours, std::vector<int>& output, const std::vector<int>& indices)
{
    output.clear();
    // No list can be longer than a negative minimum taken as an unsigned count.
    if (minNeighbours < 0)
        return;

    // The rows count the point itself, and need not be longer than the minimum + 1 to pass.
    std::vector<std::vector<int>> graph;
    const int limit = minNeighbours == INT_MAX ? INT_MAX : minNeighbours + 1;
    calculateAdjacentPoints(cloud, radius, graph, limit, indices);
    const auto minimum = static_cast<std::size_t>(minNeighbours);
    for (std::size_t j = 0; j < graph.size(); ++j)
        if (graph[j].size() > minimum)
            output.push_back(indices.empty() ? static_cast<int>(j) : indices[j]);
}

void parallel_statisticalFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k, float factor,
                                std::vector<int>& output, std::vector<int> indices)
{
    output.clear();
    if (k < 1 || !(factor > 0.f))
        return;
    // Candidates that are not finite never pass and take no part: the tree, the count and the
    // statistics see the finite ones only.
    if (!detail::keepFiniteCandidates(*cloud, indices) && indices.empty())
        return;
    const std::size_t n = indices.empty() ? cloud->size() : indices.size();
    if (static_cast<std::size_t>(k) + 1 > n)
        return;

    pcl::KdTreeFLANN<pcl::PointXYZRGB> tree(true);
    if (indices.empty())
        tree.setInputCloud(cloud);
    else
        tree.setInputCloud(cloud, std::make_shared<const pcl::Indices>(indices));

    // Mean distance of every candidate to its k nearest fellows; not a number for one with
    // too few fellows.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> mean(n, 0.f);
    cv::parallel_for_(cv::Range(0, static_cast<int>(n)), [&](const cv::Range& range) {
        pcl::Indices hits(static_cast<std::size_t>(k) + 1);
        std::vector<float> squared(static_cast<std::size_t>(k) + 1);
        for (int i = range.start; i < range.end; ++i) {
            const pcl::PointXYZRGB& p = (*cloud)[static_cast<std::size_t>(indices.empty() ? i : indices[i])];
            float& m = mean[static_cast<std::size_t>(i)];
            if (tree.nearestKSearch(p, k + 1, hits, squared) < k + 1) {
                m = notANumber;
                continue;
            }
            double sum = 0.;
            for (int h = 1; h <= k; ++h)  // hit 0 is the point itself
                sum += std::sqrt(static_cast<double>(squared[static_cast<std::size_t>(h)]));
            m = static_cast<float>(sum / k);
        }
    });

    double sum = 0., squares = 0.;
    std::size_t counted = 0;
    for (float m : mean)
        if (!std::isnan(m)) {
            sum += m;
            squares += m * m;
            ++counted;
        }
    if (counted == 0)
        return;
    const double average = sum / static_cast<double>(counted);
    const double deviation =
        counted == 1 ? 0.
                     : std::sqrt((squares - sum * sum / static_cast<double>(counted)) / static_cast<double>(counted - 1));
    const auto threshold = static_cast<float>(static_cast<double>(factor) * deviation + average);

    for (std::size_t i = 0; i < n; ++i)
        if (mean[i] <= threshold)
            output.push_back(indices.empty() ? static_cast<int>(i) : indices[i]);
}

}  // namespace brevane
