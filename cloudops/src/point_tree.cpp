#include "point_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace brevane {
namespace detail {

namespace {

// Points per leaf at most.
constexpr std::uint32_t kLeafSize = 12;

// A branch is searched when its bound is below the worst distance so far, widened a little:
// the bound is a float sum of its own, and must never cut off a point that the exact search
// keeps.
constexpr float kBoundSlack = 1.0001f;

// A found point as one key: the bits of its squared distance above its place in the tree.
// Squared distances are never negative, so keys order as distances, then places.
using Key = std::uint64_t;

inline Key keyOf(float squared, std::uint32_t slot)
{
    std::uint32_t bits;
    std::memcpy(&bits, &squared, sizeof bits);
    return (static_cast<Key>(bits) << 32) | slot;
}

inline float squaredOf(Key key)
{
    const auto bits = static_cast<std::uint32_t>(key >> 32);
    float squared;
    std::memcpy(&squared, &bits, sizeof squared);
    return squared;
}

inline std::uint32_t slotOf(Key key) { return static_cast<std::uint32_t>(key); }

// Puts the k smallest of n distinct keys first, in no order (0 < k < n). A quickselect whose
// partition has no branch that depends on the keys: on the few dozen keys of a search the
// mispredicted branches of std::nth_element cost more than the comparisons.
void selectSmallest(Key* keys, std::size_t n, std::size_t k)
{
    // Keys below all of [lo, hi) lie before it, keys above after it; lo < k < hi.
    std::size_t lo = 0, hi = n;
    for (;;) {
        const std::size_t last = hi - 1, mid = lo + (hi - lo) / 2;
        // The median of three to the last place.
        if (keys[mid] < keys[lo])
            std::swap(keys[mid], keys[lo]);
        if (keys[last] < keys[mid])
            std::swap(keys[last], keys[mid]);
        if (keys[mid] < keys[lo])
            std::swap(keys[mid], keys[lo]);
        std::swap(keys[mid], keys[last]);
        const Key pivot = keys[last];
        std::size_t j = lo;
        for (std::size_t i = lo; i < last; ++i) {
            const Key key = keys[i];
            keys[i] = keys[j];
            keys[j] = key;
            j += key < pivot;
        }
        keys[last] = keys[j];
        keys[j] = pivot;
        if (j == k || j + 1 == k)
            return;
        if (j > k)
            hi = j;
        else
            lo = j + 1;
    }
}

}  // namespace

// The nearest points so far. Points that beat `worst` go to a buffer of about twice the count
// wanted; a full buffer keeps its k nearest and `worst` becomes the k-th distance: far cheaper
// per point than a sorted list or a heap.
struct PointTree::Nearest {
    Nearest(int wanted, float bound, std::vector<Key>& buffer)
        : k(static_cast<std::size_t>(wanted)), worst(bound), hits(buffer)
    {
        hits.resize(std::max<std::size_t>(2 * k, k + 16) + kLeafSize);
        limit = hits.size() - kLeafSize;
    }

    // The points of a leaf, those that beat `worst`, with no branch on which do.
    void addLeaf(const float* distances, std::uint32_t first, std::uint32_t n)
    {
        if (count > limit) {
            keepNearest();
            count = k;
            Key farthest = 0;
            for (std::size_t i = 0; i < k; ++i)
                farthest = std::max(farthest, hits[i]);
            worst = squaredOf(farthest);
        }
        Key* out = hits.data() + count;
        std::size_t added = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            out[added] = keyOf(distances[i], first + i);
            added += distances[i] < worst;
        }
        count += added;
    }

    void keepNearest()
    {
        if (count > k)
            selectSmallest(hits.data(), count, k);
    }

    // The k nearest (fewer when the tree or the bound has fewer), in the buffer's first
    // places; nearest first when sorted.
    std::size_t finish(bool sorted)
    {
        keepNearest();
        const std::size_t kept = std::min(count, k);
        if (sorted)
            std::sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(kept));
        return kept;
    }

    std::size_t k;
    float worst;
    std::vector<Key>& hits;
    std::size_t limit;
    std::size_t count = 0;
};

struct PointTree::Count {
    double squaredRadius;
    float reachLimit;
    std::size_t found;
    std::size_t wanted;
};

void PointTree::build(std::vector<Entry>& entries)
{
    nodes_.clear();
    const auto n = static_cast<std::uint32_t>(entries.size());
    if (n > 0) {
        nodes_.reserve(2 * (n / (kLeafSize / 2) + 1));
        nodes_.resize(1);
        buildNode(entries, 0, 0, n);
    }
    x_.resize(n);
    y_.resize(n);
    z_.resize(n);
    index_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        x_[i] = entries[i].x;
        y_[i] = entries[i].y;
        z_[i] = entries[i].z;
        index_[i] = entries[i].index;
    }
}

void PointTree::buildNode(std::vector<Entry>& entries, std::uint32_t node, std::uint32_t begin, std::uint32_t end)
{
    if (end - begin <= kLeafSize) {
        nodes_[node] = {0.f, 0.f, -1, begin, end};
        return;
    }
    // Split the widest axis in the middle of the points' extent. A median would keep the tree
    // balanced, but a few stray points far from a surface would then have it cut the surface
    // across its thickness, into two layers that every search must visit.
    float lo[3] = {entries[begin].x, entries[begin].y, entries[begin].z};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (std::uint32_t i = begin + 1; i < end; ++i) {
        const float c[3] = {entries[i].x, entries[i].y, entries[i].z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis])
            axis = a;
    if (!(hi[axis] > lo[axis])) {  // all at one place
        nodes_[node] = {0.f, 0.f, -1, begin, end};
        return;
    }
    auto coordinate = [axis](const Entry& e) { return axis == 0 ? e.x : axis == 1 ? e.y : e.z; };
    // Strictly inside the extent, so that neither side is empty.
    float split = lo[axis] + 0.5f * (hi[axis] - lo[axis]);
    if (!(split > lo[axis]) || split > hi[axis])
        split = hi[axis];
    const auto middle = static_cast<std::uint32_t>(
        std::partition(entries.begin() + begin, entries.begin() + end,
                       [&](const Entry& e) { return coordinate(e) < split; }) -
        entries.begin());
    float low = lo[axis], high = hi[axis];
    for (std::uint32_t i = begin; i < middle; ++i)
        low = std::max(low, coordinate(entries[i]));
    for (std::uint32_t i = middle; i < end; ++i)
        high = std::min(high, coordinate(entries[i]));

    const auto children = static_cast<std::uint32_t>(nodes_.size());
    nodes_.resize(nodes_.size() + 2);
    nodes_[node] = {low, high, axis, children, 0};
    buildNode(entries, children, begin, middle);
    buildNode(entries, children + 1, middle, end);
}

int PointTree::nearest(const float* q, int k, int* indices, float* squared, float bound, Hint* hint) const
{
    const std::size_t kept = search(q, k, bound, hint, true);
    const std::vector<Key>& hits = hitBuffer();
    for (std::size_t i = 0; i < kept; ++i) {
        indices[i] = index_[slotOf(hits[i])];
        squared[i] = squaredOf(hits[i]);
    }
    return static_cast<int>(kept);
}

int PointTree::nearestDistances(const float* q, int k, float* squared, Hint& hint, bool sorted) const
{
    // Bare distances sort faster than hits.
    const std::size_t kept = search(q, k, std::numeric_limits<float>::infinity(), &hint, false);
    const std::vector<Key>& hits = hitBuffer();
    for (std::size_t i = 0; i < kept; ++i)
        squared[i] = squaredOf(hits[i]);
    if (sorted)
        std::sort(squared, squared + kept);
    return static_cast<int>(kept);
}

std::vector<Key>& PointTree::hitBuffer()
{
    thread_local std::vector<Key> buffer;
    return buffer;
}

float PointTree::squaredDistance(const float* q, std::uint32_t slot) const
{
    const float dx = q[0] - x_[slot], dy = q[1] - y_[slot], dz = q[2] - z_[slot];
    return (dx * dx + dy * dy) + dz * dz;
}

std::size_t PointTree::search(const float* q, int k, float bound, Hint* hint, bool sorted) const
{
    k = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(k, 0)), size()));
    if (k == 0) {
        if (hint)
            hint->slots_.clear();
        return 0;
    }
    // The k nearest of the last search are k points of the tree: q's k nearest lie no farther
    // than the farthest of them. The margin covers the rounding of the searches' distances.
    if (hint && hint->tree_ == this && hint->slots_.size() == static_cast<std::size_t>(k)) {
        float farthest = 0.f;
        for (std::uint32_t slot : hint->slots_)
            farthest = std::max(farthest, squaredDistance(q, slot));
        bound = std::min(bound, farthest * kBoundSlack + std::numeric_limits<float>::min());
    }
    Nearest result(k, bound, hitBuffer());
    float gap[3] = {0.f, 0.f, 0.f};
    nearestIn(0, q, 0.f, gap, result);
    const std::size_t kept = result.finish(sorted);
    if (hint) {
        // Fewer than k (a bound of the caller's) bound nothing.
        hint->tree_ = this;
        hint->slots_.clear();
        if (kept == static_cast<std::size_t>(k))
            for (std::size_t i = 0; i < kept; ++i)
                hint->slots_.push_back(slotOf(result.hits[i]));
    }
    return kept;
}

// `reach` bounds from below the squared distance from q to every point under the node; gap[a]
// is its share along axis a.
void PointTree::nearestIn(std::uint32_t node, const float* q, float reach, float* gap, Nearest& result) const
{
    const Node& n = nodes_[node];
    if (n.axis < 0) {
        // The distances first, in one loop the compiler turns into vector instructions.
        const float qx = q[0], qy = q[1], qz = q[2];
        const std::uint32_t count = n.end - n.first;
        const float* x = x_.data() + n.first;
        const float* y = y_.data() + n.first;
        const float* z = z_.data() + n.first;
        float distances[kLeafSize];
        for (std::uint32_t i = 0; i < count; ++i) {
            const float dx = qx - x[i], dy = qy - y[i], dz = qz - z[i];
            distances[i] = (dx * dx + dy * dy) + dz * dz;
        }
        result.addLeaf(distances, n.first, count);
        return;
    }
    const auto axis = static_cast<std::size_t>(n.axis);
    const float v = q[axis];
    const float toLow = v - n.low, toHigh = n.high - v;
    const bool lowFirst = toLow < toHigh;
    const float cut = lowFirst ? toHigh : toLow;
    nearestIn(lowFirst ? n.first : n.first + 1, q, reach, gap, result);
    const float old = gap[axis];
    const float farGap = std::max(cut * cut, old);
    const float farReach = reach - old + farGap;
    if (farReach <= result.worst * kBoundSlack) {
        gap[axis] = farGap;
        nearestIn(lowFirst ? n.first + 1 : n.first, q, farReach, gap, result);
        gap[axis] = old;
    }
}

bool PointTree::hasWithin(const float* q, double squaredRadius, std::size_t wanted) const
{
    if (wanted == 0)
        return true;
    if (size() < wanted)
        return false;
    Count count{squaredRadius, static_cast<float>(squaredRadius) * kBoundSlack, 0, wanted};
    float gap[3] = {0.f, 0.f, 0.f};
    return countIn(0, q, 0.f, gap, count);
}

bool PointTree::countIn(std::uint32_t node, const float* q, float reach, float* gap, Count& count) const
{
    const Node& n = nodes_[node];
    if (n.axis < 0) {
        const float qx = q[0], qy = q[1], qz = q[2];
        for (std::uint32_t i = n.first; i < n.end; ++i) {
            const float dx = x_[i] - qx, dy = y_[i] - qy, dz = z_[i] - qz;
            const float distance = dx * dx + (dy * dy + dz * dz);
            if (static_cast<double>(distance) <= count.squaredRadius && ++count.found >= count.wanted)
                return true;
        }
        return false;
    }
    const auto axis = static_cast<std::size_t>(n.axis);
    const float v = q[axis];
    const float toLow = v - n.low, toHigh = n.high - v;
    const bool lowFirst = toLow < toHigh;
    const float cut = lowFirst ? toHigh : toLow;
    if (countIn(lowFirst ? n.first : n.first + 1, q, reach, gap, count))
        return true;
    const float old = gap[axis];
    const float farGap = std::max(cut * cut, old);
    const float farReach = reach - old + farGap;
    if (farReach > count.reachLimit)
        return false;
    gap[axis] = farGap;
    const bool done = countIn(lowFirst ? n.first + 1 : n.first, q, farReach, gap, count);
    gap[axis] = old;
    return done;
}

}  // namespace detail
}  // namespace brevane
