#include "point_tree.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace brevane {
namespace detail {

namespace {

// Points per leaf at most.
constexpr std::uint32_t kLeafSize = 12;

// A branch is searched when its bound is below the worst distance so far, widened a little:
// the bound is a float sum of its own, and must never cut off a point that the exact search
// keeps.
constexpr float kBoundSlack = 1.0001f;

}  // namespace

namespace {

// A found point: its squared distance and cloud index, ordered by distance, then index.
struct Hit {
    float squared;
    int index;
    bool operator<(const Hit& other) const
    {
        return squared < other.squared || (squared == other.squared && index < other.index);
    }
};

float squaredOf(float hit) { return hit; }
float squaredOf(const Hit& hit) { return hit.squared; }

// The nearest points so far, as hits or as bare squared distances. Points that beat `worst`
// go to a buffer of twice the count wanted; a full buffer keeps its k nearest (a partial sort)
// and `worst` becomes the k-th distance: far cheaper per point than a sorted list or a heap.
template <typename H>
struct Nearest {
    Nearest(int wanted, float bound, std::vector<H>& buffer) : k(static_cast<std::size_t>(wanted)), worst(bound), hits(buffer)
    {
        hits.resize(std::max<std::size_t>(2 * k, k + 16));
    }

    void add(float distance, int index)
    {
        if constexpr (std::is_same_v<H, float>)
            hits[count++] = distance;
        else
            hits[count++] = {distance, index};
        if (count == hits.size()) {
            keepNearest();
            count = k;
            worst = squaredOf(hits[k - 1]);
        }
    }

    void keepNearest() { std::nth_element(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(k - 1), hits.begin() + static_cast<std::ptrdiff_t>(count)); }

    // The k nearest (fewer when the tree or the bound has fewer), nearest first.
    std::size_t finish()
    {
        if (count > k)
            keepNearest();
        const std::size_t kept = std::min(count, k);
        std::sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(kept));
        return kept;
    }

    std::size_t k;
    float worst;
    std::vector<H>& hits;
    std::size_t count = 0;
};

}  // namespace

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
    k = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(k, 0)), size()));
    if (k == 0)
        return 0;
    thread_local std::vector<Hit> buffer;
    Nearest<Hit> result(k, hint ? std::min(bound, hint->boundFor(q, k)) : bound, buffer);
    float gap[3] = {0.f, 0.f, 0.f};
    nearestIn(0, q, 0.f, gap, result);
    const std::size_t kept = result.finish();
    for (std::size_t i = 0; i < kept; ++i) {
        indices[i] = buffer[i].index;
        squared[i] = buffer[i].squared;
    }
    if (hint)
        hint->found(q, k, static_cast<int>(kept), kept > 0 ? squared[kept - 1] : 0.f);
    return static_cast<int>(kept);
}

int PointTree::nearestDistances(const float* q, int k, float* squared, Hint& hint) const
{
    k = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(k, 0)), size()));
    if (k == 0)
        return 0;
    thread_local std::vector<float> buffer;
    Nearest<float> result(k, hint.boundFor(q, k), buffer);
    float gap[3] = {0.f, 0.f, 0.f};
    nearestIn(0, q, 0.f, gap, result);
    const std::size_t kept = result.finish();
    std::copy_n(buffer.begin(), kept, squared);
    hint.found(q, k, static_cast<int>(kept), kept > 0 ? squared[kept - 1] : 0.f);
    return static_cast<int>(kept);
}

float PointTree::Hint::boundFor(const float* q, int k) const
{
    if (kth_ < 0.f || k != k_)
        return std::numeric_limits<float>::infinity();
    // The k nearest of the last point lie within |q - last| + its k-th distance of q. The
    // margin covers the rounding of this sum and of the searches' own distances.
    const float dx = q[0] - q_[0], dy = q[1] - q_[1], dz = q[2] - q_[2];
    const float reach = std::sqrt(dx * dx + dy * dy + dz * dz) + std::sqrt(kth_);
    return reach * reach * 1.001f + std::numeric_limits<float>::min();
}

void PointTree::Hint::found(const float* q, int k, int count, float kthSquared)
{
    // A search that found fewer than k points bounds nothing.
    k_ = k;
    kth_ = count == k ? kthSquared : -1.f;
    std::copy_n(q, 3, q_);
}

// `reach` bounds from below the squared distance from q to every point under the node; gap[a]
// is its share along axis a.
template <typename Result>
void PointTree::nearestIn(std::uint32_t node, const float* q, float reach, float* gap, Result& result) const
{
    const Node& n = nodes_[node];
    if (n.axis < 0) {
        const float qx = q[0], qy = q[1], qz = q[2];
        for (std::uint32_t i = n.first; i < n.end; ++i) {
            const float dx = qx - x_[i], dy = qy - y_[i], dz = qz - z_[i];
            const float distance = (dx * dx + dy * dy) + dz * dz;
            if (distance < result.worst)
                result.add(distance, index_[i]);
        }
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
