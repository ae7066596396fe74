#include "brevane/point_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/core.hpp>
#include <pcl/common/point_tests.h>

#include "finite_points.h"
#include "mean_of_nearest.h"
#include "point_tree.h"

namespace brevane {

void parallel_radiusFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float radius,
                           int minNeighbours, std::vector<int>& output, const std::vector<int>& indices)
{
    output.clear();
    // No list can be longer than a negative minimum taken as an unsigned count, and no point
    // has neighbours within a radius that is not positive.
    if (minNeighbours < 0 || !(radius > 0.f) || !std::isfinite(radius))
        return;

    // A candidate passes when more than the minimum candidates lie within the radius, itself
    // included (the length of its neighbour list, cut at the minimum + 1): the searches stop as
    // soon as they have found that many.
    const std::size_t n = indices.empty() ? cloud->size() : indices.size();
    detail::PointTree tree;
    tree.build(*cloud, indices);
    const std::size_t wanted = static_cast<std::size_t>(minNeighbours) + 1;
    const double squaredRadius = static_cast<double>(radius) * static_cast<double>(radius);
    std::vector<char> passes(n, 0);
    cv::parallel_for_(cv::Range(0, static_cast<int>(n)), [&](const cv::Range& range) {
        for (int j = range.start; j < range.end; ++j) {
            const int index = indices.empty() ? j : indices[static_cast<std::size_t>(j)];
            if (index < 0 || static_cast<std::size_t>(index) >= cloud->size())
                continue;
            const pcl::PointXYZRGB& p = (*cloud)[static_cast<std::size_t>(index)];
            passes[static_cast<std::size_t>(j)] = pcl::isFinite(p) && tree.hasWithin(p.data, squaredRadius, wanted);
        }
    });
    for (std::size_t j = 0; j < n; ++j)
        if (passes[j])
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

    detail::PointTree tree;
    tree.build(*cloud, indices);

    // Mean distance of every candidate to its k nearest fellows; not a number for one with
    // too few fellows.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> mean(n, 0.f);
    cv::parallel_for_(cv::Range(0, static_cast<int>(n)), [&](const cv::Range& range) {
        std::vector<float> squared(static_cast<std::size_t>(k) + 1);
        // Candidates in a row are mostly near each other: the search of one starts from what
        // the search of the one before found.
        detail::PointTree::Hint hint;
        for (int i = range.start; i < range.end; ++i) {
            const pcl::PointXYZRGB& p = (*cloud)[static_cast<std::size_t>(indices.empty() ? i : indices[i])];
            float& m = mean[static_cast<std::size_t>(i)];
            m = tree.nearestDistances(p.data, k + 1, squared.data(), hint, false) < k + 1
                    ? notANumber
                    : detail::meanOfNearest(squared.data(), k);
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
