#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <pcl/PointIndices.h>
#include <pcl/common/point_tests.h>
#include <pcl/point_cloud.h>

namespace brevane {
namespace detail {

// The finite points of a cloud, for PCL searches: Debian's k-d tree aborts the process on a
// query point that is not finite. When every point is finite, cloud() is the caller's cloud and
// positions are the caller's indices; otherwise cloud() is a one-row copy of the finite points
// in their order, and the conversions below map between the two numberings.
template <typename PointT>
class FinitePoints {
public:
    using Cloud = pcl::PointCloud<PointT>;

    explicit FinitePoints(const std::shared_ptr<Cloud>& cloud) : cloud_(cloud)
    {
        std::size_t finite = 0;
        for (const PointT& p : cloud->points)
            finite += pcl::isFinite(p) ? 1 : 0;
        if (finite == cloud->size())
            return;
        copied_ = true;
        position_.assign(cloud->size(), -1);
        original_.reserve(finite);
        auto copy = std::make_shared<Cloud>();
        copy->header = cloud->header;
        copy->sensor_origin_ = cloud->sensor_origin_;
        copy->sensor_orientation_ = cloud->sensor_orientation_;
        copy->reserve(finite);
        for (std::size_t i = 0; i < cloud->size(); ++i)
            if (pcl::isFinite((*cloud)[i])) {
                position_[i] = static_cast<int>(original_.size());
                original_.push_back(static_cast<int>(i));
                copy->push_back((*cloud)[i]);  // one row, dense
            }
        cloud_ = std::move(copy);
    }

    // Whether the caller's cloud held points that are not finite.
    bool copied() const { return copied_; }
    const std::shared_ptr<Cloud>& cloud() const { return cloud_; }

    // The caller's candidates (empty: every point) as positions in cloud(), the points that are
    // not finite or outside the cloud left out. False when candidates were given and none is
    // left: the operation then has nothing to work on (an empty list would mean every point).
    bool positionsOf(const std::vector<int>& candidates, std::vector<int>& positions) const
    {
        if (!copied_) {
            positions = candidates;
            return true;
        }
        positions.clear();
        if (candidates.empty())
            return true;
        for (int index : candidates)
            if (index >= 0 && static_cast<std::size_t>(index) < position_.size() &&
                position_[static_cast<std::size_t>(index)] >= 0)
                positions.push_back(position_[static_cast<std::size_t>(index)]);
        return !positions.empty();
    }

    // A selection (null: every point) as one over cloud(); a set selection stays set.
    std::shared_ptr<pcl::PointIndices> selectionOf(const std::shared_ptr<pcl::PointIndices>& selection) const
    {
        if (!copied_ || !selection)
            return selection;
        auto mapped = std::make_shared<pcl::PointIndices>();
        mapped->header = selection->header;
        positionsOf(selection->indices, mapped->indices);
        return mapped;
    }

    // Positions in cloud() back to the caller's indices, in place.
    void toCaller(std::vector<int>& positions) const
    {
        if (copied_)
            for (int& p : positions)
                p = original_[static_cast<std::size_t>(p)];
    }
    void toCaller(std::vector<pcl::PointIndices>& clusters) const
    {
        for (pcl::PointIndices& c : clusters)
            toCaller(c.indices);
    }

private:
    std::shared_ptr<Cloud> cloud_;
    bool copied_ = false;
    std::vector<int> position_;  // caller index -> position in the copy, -1 when left out
    std::vector<int> original_;  // position in the copy -> caller index
};

// Keeps the candidates (empty: every point) whose points are finite and inside the cloud. Returns
// true and leaves the list alone when that is every candidate; otherwise the list becomes the
// explicit list of those left, which may be empty.
template <typename PointT>
bool keepFiniteCandidates(const pcl::PointCloud<PointT>& cloud, std::vector<int>& candidates)
{
    auto usable = [&](int index) {
        return index >= 0 && static_cast<std::size_t>(index) < cloud.size() &&
               pcl::isFinite(cloud[static_cast<std::size_t>(index)]);
    };
    bool every = true;
    if (candidates.empty()) {
        for (std::size_t i = 0; i < cloud.size() && every; ++i)
            every = usable(static_cast<int>(i));
        if (every)
            return true;
        for (std::size_t i = 0; i < cloud.size(); ++i)
            if (usable(static_cast<int>(i)))
                candidates.push_back(static_cast<int>(i));
        return false;
    }
    for (int index : candidates)
        every = every && usable(index);
    if (every)
        return true;
    std::vector<int> kept;
    kept.reserve(candidates.size());
    for (int index : candidates)
        if (usable(index))
            kept.push_back(index);
    candidates = std::move(kept);
    return false;
}

// The cloud, or a copy marked not dense when it is marked dense but holds points that are not
// finite: PCL's feature estimators pass over such points only in a cloud that is not dense.
template <typename PointT>
std::shared_ptr<pcl::PointCloud<PointT>> withTrueDensity(const std::shared_ptr<pcl::PointCloud<PointT>>& cloud)
{
    if (!cloud || !cloud->is_dense)
        return cloud;
    for (const PointT& p : cloud->points)
        if (!pcl::isFinite(p)) {
            auto copy = std::make_shared<pcl::PointCloud<PointT>>(*cloud);
            copy->is_dense = false;
            return copy;
        }
    return cloud;
}

}  // namespace detail
}  // namespace brevane
