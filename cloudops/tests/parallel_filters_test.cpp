/*
 * Checks that brevane's radius and statistical outlier filters keep exactly the indices that PCL's
 * RadiusOutlierRemoval and StatisticalOutlierRemoval keep. The check runs on both results of
 * serialAndParallel and through the wrapper functions. Over an index list, the expected result is
 * PCL run on a sub-cloud of the listed points, with PCL's kept positions mapped back to list
 * entries. Small hand-made clouds pin down the boundary settings, non-finite points and the
 * clearing of the output vector.
 */
#include <gtest/gtest.h>
#include <pcl/filters/radius_outlier_removal.h>
#include <pcl/filters/statistical_outlier_removal.h>

#include "brevane/point_filters.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

namespace {

// Uses the filter overload that yields kept indices instead of a filtered cloud, so results
// compare as index lists.
template <typename Filter>
pcl::Indices keptBy(Filter& filter, const std::shared_ptr<CloudRgb>& cloud)
{
    filter.setInputCloud(cloud);
    pcl::Indices kept;
    filter.filter(kept);
    return kept;
}

pcl::Indices pclRadius(const std::shared_ptr<CloudRgb>& cloud, double radius, int minimum)
{
    pcl::RadiusOutlierRemoval<pcl::PointXYZRGB> filter;
    filter.setRadiusSearch(radius);
    filter.setMinNeighborsInRadius(minimum);
    return keptBy(filter, cloud);
}

pcl::Indices pclStatistical(const std::shared_ptr<CloudRgb>& cloud, int k, double factor)
{
    pcl::StatisticalOutlierRemoval<pcl::PointXYZRGB> filter;
    filter.setMeanK(k);
    filter.setStddevMulThresh(factor);
    return keptBy(filter, cloud);
}

// The candidates of an index list as a cloud of their own, and the kept positions of that
// cloud turned back into the list's entries.
std::shared_ptr<CloudRgb> subCloud(const CloudRgb& cloud, const std::vector<int>& indices)
{
    auto part = std::make_shared<CloudRgb>();
    for (int i : indices)
        part->push_back(cloud[static_cast<std::size_t>(i)]);
    return part;
}

std::vector<int> entries(const std::vector<int>& indices, const pcl::Indices& positions)
{
    std::vector<int> out;
    for (int p : positions)
        out.push_back(indices[static_cast<std::size_t>(p)]);
    return out;
}

struct RadiusCase {
    float radius;
    int minimum;
};

}  // namespace

// PCL counts the query point among the neighbours, as the parallel filter does: a point is
// kept with more than minimum points within the radius, itself included.
class ParallelRadius : public ::testing::TestWithParam<RadiusCase> {};

TEST_P(ParallelRadius, KeepsWhatPclRadiusOutlierRemovalKeeps)
{
    const RadiusCase c = GetParam();
    auto cloud = blobs(4000, 9);
    // Both results of serialAndParallel are checked against the same PCL reference.
    const auto runs = serialAndParallel([&] {
        std::vector<int> kept;
        brevane::parallel_radiusFilter(cloud, c.radius, c.minimum, kept, {});
        return kept;
    });
    const pcl::Indices reference = pclRadius(cloud, c.radius, c.minimum);
    EXPECT_EQ(runs.first, reference);
    EXPECT_EQ(runs.second, reference);
    // These bounds make sure the settings remove some points but not all, so the equality is not
    // trivial.
    EXPECT_GT(reference.size(), 0u);
    EXPECT_LT(reference.size(), cloud->size());

    std::vector<int> wrapped;
    brevane::radiusFilter(cloud, c.radius, c.minimum, wrapped, {});
    EXPECT_EQ(wrapped, reference);

    // Over an index list the neighbours are the list's points only.
    const std::vector<int> order = shuffled(static_cast<int>(cloud->size()), 10);
    const std::vector<int> list(order.begin(), order.begin() + 1500);
    std::vector<int> kept;
    brevane::parallel_radiusFilter(cloud, c.radius, c.minimum, kept, list);
    EXPECT_EQ(kept, entries(list, pclRadius(subCloud(*cloud, list), c.radius, c.minimum)));
}

INSTANTIATE_TEST_SUITE_P(Settings, ParallelRadius,
                         ::testing::Values(RadiusCase{0.1f, 1}, RadiusCase{0.2f, 5}, RadiusCase{0.4f, 30}));

TEST(ParallelRadiusFilter, LimitsOfTheMinimum)
{
    auto cloud = cloudOf({{0, 0, 0}, {0.05f, 0, 0}, {5, 0, 0}, {kNaN, 0, 0}});
    cloud->is_dense = false;
    std::vector<int> kept = {42};
    // A negative minimum keeps nothing, and the earlier content (42) must be cleared.
    brevane::parallel_radiusFilter(cloud, 0.1f, -1, kept, {});
    EXPECT_TRUE(kept.empty());
    brevane::parallel_radiusFilter(cloud, 0.1f, 0, kept, {});
    // With minimum 0 every finite point passes, while the NaN point at index 3 never does.
    EXPECT_EQ(kept, (std::vector<int>{0, 1, 2}));  // every non-empty list
    brevane::parallel_radiusFilter(cloud, 0.1f, 1, kept, {});
    // Points 0 and 1 each count themselves and the other (2 > 1), while point 2 counts only
    // itself.
    EXPECT_EQ(kept, (std::vector<int>{0, 1}));
    brevane::parallel_radiusFilter(cloud, 0.1f, 1, kept, {2, 1, 0});
    // Kept entries follow the list's order.
    EXPECT_EQ(kept, (std::vector<int>{1, 0}));
    brevane::parallel_radiusFilter(cloud, 0.1f, 1, kept, {2, 1});
    // Without point 0 in the list, point 1 has no neighbour, so nothing is kept.
    EXPECT_TRUE(kept.empty());
    // A zero radius keeps nothing, even with a minimum of 0.
    brevane::parallel_radiusFilter(cloud, 0.f, 0, kept, {});
    EXPECT_TRUE(kept.empty());
}

class ParallelStatistical : public ::testing::TestWithParam<std::pair<int, float>> {};

TEST_P(ParallelStatistical, KeepsWhatPclStatisticalOutlierRemovalKeeps)
{
    const int k = GetParam().first;
    const float factor = GetParam().second;
    auto cloud = blobs(4000, 11);
    const auto runs = serialAndParallel([&] {
        std::vector<int> kept;
        brevane::parallel_statisticalFilter(cloud, k, factor, kept, {});
        return kept;
    });
    const pcl::Indices reference = pclStatistical(cloud, k, factor);
    EXPECT_EQ(runs.first, reference);
    EXPECT_EQ(runs.second, reference);
    // The settings must remove at least one point, so the comparison is not trivial.
    EXPECT_LT(reference.size(), cloud->size());

    std::vector<int> wrapped;
    brevane::statisticalFilter(cloud, k, factor, wrapped, {});
    EXPECT_EQ(wrapped, reference);
    // The overload taking nullptr returns a result of the same size as the reference.
    EXPECT_EQ(brevane::statisticalFilter(cloud, k, factor, nullptr).size(), reference.size());

    const std::vector<int> order = shuffled(static_cast<int>(cloud->size()), 12);
    const std::vector<int> list(order.begin(), order.begin() + 2000);
    std::vector<int> kept;
    brevane::parallel_statisticalFilter(cloud, k, factor, kept, list);
    EXPECT_EQ(kept, entries(list, pclStatistical(subCloud(*cloud, list), k, factor)));
}

INSTANTIATE_TEST_SUITE_P(Settings, ParallelStatistical,
                         ::testing::Values(std::make_pair(8, 1.f), std::make_pair(20, 0.5f), std::make_pair(50, 2.f)));

TEST(ParallelStatisticalFilter, SettingsThatLeaveNothingAndNonFinitePoints)
{
    auto line = cloudOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    std::vector<int> kept = {42};
    // With k = 1 every point's nearest neighbour is 1 away, so all means are equal and all four
    // pass.
    brevane::parallel_statisticalFilter(line, 1, 1.f, kept, {});
    EXPECT_EQ(kept, (std::vector<int>{0, 1, 2, 3}));  // equal means, deviation 0
    brevane::parallel_statisticalFilter(line, 3, 1.f, kept, {0, 1, 2});
    EXPECT_TRUE(kept.empty());  // k + 1 > candidates
    // With k = 3 the mean distances are 2, 4/3, 4/3 and 2, each 1/3 from their mean of 5/3 and
    // within one deviation, so all four stay whatever the list order.
    brevane::parallel_statisticalFilter(line, 3, 1.f, kept, {3, 1, 2, 0});
    EXPECT_EQ(kept.size(), 4u);
    // A k of 0, or a factor of 0 or below, is expected to keep nothing.
    for (auto [k, factor] : {std::make_pair(0, 1.f), std::make_pair(1, 0.f), std::make_pair(1, -1.f)}) {
        brevane::parallel_statisticalFilter(line, k, factor, kept, {});
        EXPECT_TRUE(kept.empty());
    }

    // A non-finite point never passes and leaves the others' statistics alone.
    auto holed = cloudOf({{0, 0, 0}, {1, 0, 0}, {kNaN, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    holed->is_dense = false;
    // The NaN point is skipped as a neighbour, so points 1 and 3 are 1 apart and the statistics
    // match the plain line.
    brevane::parallel_statisticalFilter(holed, 1, 1.f, kept, {});
    EXPECT_EQ(kept, (std::vector<int>{0, 1, 3, 4}));
}
