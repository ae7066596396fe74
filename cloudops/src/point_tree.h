#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <pcl/common/point_tests.h>
#include <pcl/point_cloud.h>

namespace brevane {
namespace detail {

// A k-d tree over the finite points of a cloud, built for the library's bulk searches (one
// search per point of a whole frame). The searches are exact and their squared distances are
// those of PCL's searches, to the bit: the nearest-point search forms them as PCL's k-d tree
// does ((dx² + dy²) + dz²), the radius count as PCL's octree does (dx² + (dy² + dz²)), so a
// result that replaces one of theirs keeps the same points. Coordinates lie in leaf order, one
// array per axis, so that a leaf is scanned in a few vector instructions.
//
// Built once, then read by any number of threads at once.
class PointTree {
public:
    // The points named by `indices` (entries repeated are held twice), or every point when it
    // is empty; points that are not finite, or indices outside the cloud, are left out.
    template <typename PointT>
    void build(const pcl::PointCloud<PointT>& cloud, const std::vector<int>& indices = {})
    {
        std::vector<Entry> entries;
        auto take = [&](int index) {
            if (index < 0 || static_cast<std::size_t>(index) >= cloud.size())
                return;
            const PointT& p = cloud[static_cast<std::size_t>(index)];
            if (pcl::isFinite(p))
                entries.push_back({p.x, p.y, p.z, index});
        };
        if (indices.empty()) {
            entries.reserve(cloud.size());
            for (std::size_t i = 0; i < cloud.size(); ++i)
                take(static_cast<int>(i));
        } else {
            entries.reserve(indices.size());
            for (int index : indices)
                take(index);
        }
        build(entries);
    }

    // Number of points held.
    std::size_t size() const { return index_.size(); }

    // What a search for the k nearest leaves to the next search for as many: the k points it
    // found, which bound the next one's k-th distance. Searches of points near each other go
    // faster with it; it never changes their results. One per thread.
    class Hint {
    private:
        friend class PointTree;
        const PointTree* tree_ = nullptr;
        std::vector<std::uint32_t> slots_;
    };

    // The k nearest points to q among those at a squared distance below `bound`, nearest
    // first (equal distances in an order of the tree's own): their cloud indices and squared
    // distances, at most k of each. Returns the count. A hint, when given, is used and updated.
    int nearest(const float* q, int k, int* indices, float* squared,
                float bound = std::numeric_limits<float>::infinity(), Hint* hint = nullptr) const;

    // The same search, the squared distances only: nearest first when sorted, else in an order
    // of the tree's own.
    int nearestDistances(const float* q, int k, float* squared, Hint& hint, bool sorted = true) const;

    // Whether at least `wanted` points lie at a squared distance of at most `squaredRadius`
    // from q (the point itself included, when held).
    bool hasWithin(const float* q, double squaredRadius, std::size_t wanted) const;

private:
    struct Entry {
        float x, y, z;
        int index;
    };
    // An inner node splits on one axis: its children are the nodes `first` and `first + 1`,
    // the one holding coordinates up to `low`, the other those from `high` on. A leaf holds
    // the points [first, end).
    struct Node {
        float low, high;
        std::int32_t axis;  // -1 for a leaf
        std::uint32_t first;  // inner: first child; leaf: begin
        std::uint32_t end;    // leaf only
    };
    struct Count;
    struct Nearest;

    void build(std::vector<Entry>& entries);
    void buildNode(std::vector<Entry>& entries, std::uint32_t node, std::uint32_t begin, std::uint32_t end);
    // Into hitBuffer(), nearest first when sorted. A hit is one key: the bits of its squared
    // distance above its place in the tree.
    std::size_t search(const float* q, int k, float bound, Hint* hint, bool sorted) const;
    static std::vector<std::uint64_t>& hitBuffer();
    float squaredDistance(const float* q, std::uint32_t slot) const;
    void nearestIn(std::uint32_t node, const float* q, float reach, float* gap, Nearest& result) const;
    bool countIn(std::uint32_t node, const float* q, float reach, float* gap, Count& count) const;

    std::vector<Node> nodes_;
    std::vector<float> x_, y_, z_;
    std::vector<int> index_;
};

}  // namespace detail
}  // namespace brevane
