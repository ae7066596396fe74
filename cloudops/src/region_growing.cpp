#include "brevane/region_growing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include <opencv2/core.hpp>
#include <pcl/common/point_tests.h>

#include "cloud_resolution.h"
#include "point_tree.h"

namespace brevane {

namespace {

// Squared colour distance limit 3 * rgb * rgb, saturated where it no longer fits an int (such
// a threshold already lets every colour join).
int squaredColourLimit(int rgb)
{
    const std::int64_t limit = 3 * static_cast<std::int64_t>(rgb) * rgb;
    return static_cast<int>(std::min<std::int64_t>(limit, std::numeric_limits<int>::max()));
}

// A size within the limits, the limits widened with their sign: a negative minimum rejects
// every region and a negative maximum accepts any size.
bool sizeWithin(std::size_t size, int minimum, int maximum)
{
    const auto low = static_cast<std::uint64_t>(static_cast<std::int64_t>(minimum));
    const auto high = static_cast<std::uint64_t>(static_cast<std::int64_t>(maximum));
    return low <= size && size <= high;
}

// Radius neighbours of every candidate, at most `width` per row. Rows share one block for the
// indices and one for the distances (no allocation per point), unless that block would be
// huge (a very large neighbour count); then each row keeps its own vectors.
class NeighbourTable {
public:
    NeighbourTable(std::size_t rows, std::size_t width)
        : width_(width), flat_(rows == 0 || width <= kFlatEntries / rows), counts_(rows, 0)
    {
        if (flat_) {
            // Left uninitialised: a row is read only up to the count its search wrote.
            indices_.reset(new int[rows * width]);
            distances_.reset(new float[rows * width]);
        } else {
            rowIndices_.resize(rows);
            rowDistances_.resize(rows);
        }
    }
    // Fills the row with search(indices, distances), which writes at most `width` of each and
    // returns the count.
    template <typename Search>
    void fill(std::size_t row, const Search& search)
    {
        if (flat_) {
            counts_[row] = static_cast<std::size_t>(search(indices_.get() + row * width_, distances_.get() + row * width_));
            return;
        }
        rowIndices_[row].resize(width_);
        rowDistances_[row].resize(width_);
        counts_[row] = static_cast<std::size_t>(search(rowIndices_[row].data(), rowDistances_[row].data()));
        rowIndices_[row].resize(counts_[row]);
        rowDistances_[row].resize(counts_[row]);
    }
    std::size_t count(std::size_t row) const { return counts_[row]; }
    const int* indices(std::size_t row) const
    {
        return flat_ ? indices_.get() + row * width_ : rowIndices_[row].data();
    }
    const float* distances(std::size_t row) const
    {
        return flat_ ? distances_.get() + row * width_ : rowDistances_[row].data();
    }

private:
    static constexpr std::size_t kFlatEntries = std::size_t{1} << 25;
    std::size_t width_;
    bool flat_;
    std::vector<std::size_t> counts_;
    std::unique_ptr<int[]> indices_;
    std::unique_ptr<float[]> distances_;
    std::vector<std::vector<int>> rowIndices_;
    std::vector<std::vector<float>> rowDistances_;
};

}  // namespace

RegionGrowing::RegionGrowing()
    : normals_(std::make_shared<pcl::PointCloud<pcl::Normal>>()),
      cloud_(std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>()),
      indices_(std::make_shared<std::vector<int>>()),
      numberOfNeighbours_(20),
      minClusterSize_(1),
      maxClusterSize_(std::numeric_limits<int>::max()),
      smoothnessCosine_(static_cast<float>(std::cos(0.10471975511965977))),
      curvatureThreshold_(0.2f),
      radius_(-1.f),
      rgbThreshold_(255),
      distanceThresholdXY_(-1.f),
      tree_(std::make_shared<detail::PointTree>()),
      squaredDistanceLimitXY_(0.f),
      squaredColourLimit_(0),
      cloudResolution_(),
      useIndices_(false),
      searchRadius_(0.f)
{
}

RegionGrowing::RegionGrowing(const RegionGrowing& other) = default;
RegionGrowing::RegionGrowing(RegionGrowing&& other) noexcept = default;
RegionGrowing& RegionGrowing::operator=(const RegionGrowing& other) = default;
RegionGrowing& RegionGrowing::operator=(RegionGrowing&& other) noexcept = default;
RegionGrowing::~RegionGrowing() = default;

std::shared_ptr<pcl::PointCloud<pcl::Normal>> RegionGrowing::getInputNormals() const { return normals_; }

void RegionGrowing::setInputNormals(const std::shared_ptr<pcl::PointCloud<pcl::Normal>>& normals)
{
    *normals_ = *normals;
}

std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> RegionGrowing::getInputCloud() const { return cloud_; }

void RegionGrowing::setInputCloud(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud)
{
    // An empty cloud keeps the resolution: work it out before its cloud goes.
    if (cloud->empty())
        cloudResolution_.get();
    *cloud_ = *cloud;
    pointIndices_.clear();
    if (cloud_->empty())
        return;
    // The tree holds the finite points only, and also gives the resolution: one tree per cloud.
    tree_->build(*cloud_);
    // The resolution costs a search per point; most extractions with a radius of their own and
    // a horizontal limit never need it.
    if (tree_->size() < 2)
        cloudResolution_.set(0.f);
    else
        cloudResolution_.defer([cloud = cloud_, tree = tree_] { return detail::meanNearestDistance(*cloud, *tree); });
    pointIndices_.resize(cloud_->size());
    for (std::size_t i = 0; i < pointIndices_.size(); ++i)
        pointIndices_[i] = static_cast<int>(i);
}

std::shared_ptr<std::vector<int>> RegionGrowing::getIndices() const { return indices_; }

void RegionGrowing::setIndices(const std::shared_ptr<pcl::PointIndices>& indices)
{
    *indices_ = indices->indices;
    useIndices_ = true;
}

void RegionGrowing::clearIndices() { useIndices_ = false; }

int RegionGrowing::getNumberOfNeighbours() const { return numberOfNeighbours_; }

void RegionGrowing::setNumberOfNeighbours(int count)
{
    if (count > 0)
        numberOfNeighbours_ = count;
}

int RegionGrowing::getMinClusterSize() const { return minClusterSize_; }
void RegionGrowing::setMinClusterSize(int size) { minClusterSize_ = size; }
int RegionGrowing::getMaxClusterSize() const { return maxClusterSize_; }
void RegionGrowing::setMaxClusterSize(int size) { maxClusterSize_ = size; }
float RegionGrowing::getSmoothnessThreshold() const { return smoothnessCosine_; }
void RegionGrowing::setSmoothnessThreshold(float angle) { smoothnessCosine_ = std::cos(angle); }
float RegionGrowing::getCurvatureThreshold() const { return curvatureThreshold_; }
void RegionGrowing::setCurvatureThreshold(float curvature) { curvatureThreshold_ = curvature; }
float RegionGrowing::getRadius() const { return radius_; }
void RegionGrowing::setRadius(float radius) { radius_ = radius; }
int RegionGrowing::getRgbThreshold() const { return rgbThreshold_; }
void RegionGrowing::setRgbThreshold(int threshold) { rgbThreshold_ = threshold; }
float RegionGrowing::getDistanceThreshold_XY() const { return distanceThresholdXY_; }
void RegionGrowing::setDistanceThreshold_XY(float distance) { distanceThresholdXY_ = distance; }
std::vector<int> RegionGrowing::getSeedIndices() const { return seeds_; }
float RegionGrowing::getCloudResolution() const { return cloudResolution_.get(); }

void RegionGrowing::extract(std::vector<pcl::PointIndices>& clusters)
{
    clusters.clear();
    seeds_.clear();
    if (cloud_->empty() || normals_->size() != cloud_->size())
        return;

    searchRadius_ = radius_ > 0.f ? radius_ : 4.f * cloudResolution_.get();
    const float xy = distanceThresholdXY_ >= 0.f ? distanceThresholdXY_ : cloudResolution_.get();
    squaredDistanceLimitXY_ = xy * xy;
    squaredColourLimit_ = squaredColourLimit(rgbThreshold_);

    std::vector<int> candidates;
    if (useIndices_) {
        candidates = *indices_;
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        if (candidates.empty())
            return;
    } else {
        candidates = pointIndices_;
    }
    // Points that are not finite have no neighbours: they neither seed nor join a region.
    // Indices outside the cloud stay, for the checked reads below.
    const std::size_t n = cloud_->size();
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](int c) {
                                        return c >= 0 && static_cast<std::size_t>(c) < n &&
                                               !pcl::isFinite((*cloud_)[static_cast<std::size_t>(c)]);
                                    }),
                     candidates.end());
    if (candidates.empty())
        return;

    // Flattest first, curvatures that are not numbers last (they have no place in the order),
    // equal curvatures in index order; at() throws for a candidate outside the normals.
    std::vector<std::pair<float, int>> order(candidates.size());
    for (std::size_t c = 0; c < candidates.size(); ++c)
        order[c] = {normals_->at(static_cast<std::size_t>(candidates[c])).curvature, candidates[c]};
    std::sort(order.begin(), order.end(), [](const std::pair<float, int>& a, const std::pair<float, int>& b) {
        const bool aNaN = std::isnan(a.first), bNaN = std::isnan(b.first);
        if (aNaN || bNaN)
            return aNaN == bNaN ? a.second < b.second : bNaN;
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
    std::vector<int> sorted(order.size());
    for (std::size_t c = 0; c < order.size(); ++c)
        sorted[c] = order[c].second;
    std::vector<std::pair<float, int>>().swap(order);

    // Points outside the candidates never join a region. slot[p] is the row of candidate p in
    // the neighbour table: at most `limit` neighbours and their squared distances per row. Rows
    // and searches go in point order (candidates ascend), which keeps neighbours of an
    // organised cloud close in memory and the tree's searches cache-friendly.
    std::vector<char> processed(n, 1);
    std::vector<int> slot(n, -1);
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        processed[static_cast<std::size_t>(candidates[j])] = 0;
        slot[static_cast<std::size_t>(candidates[j])] = static_cast<int>(j);
    }

    // The nearest `limit` points strictly within the radius, nearest first. The searches go in
    // point order (candidates ascend), which keeps neighbours of an organised cloud close in
    // memory and lets each search start from the one before.
    const auto limit = static_cast<std::size_t>(numberOfNeighbours_);
    const auto width = std::min(limit, n);
    NeighbourTable table(candidates.size(), width);
    const auto squaredRadius = static_cast<float>(static_cast<double>(searchRadius_) * static_cast<double>(searchRadius_));
    cv::parallel_for_(cv::Range(0, static_cast<int>(candidates.size())), [&](const cv::Range& range) {
        detail::PointTree::Hint hint;
        for (int j = range.start; j < range.end; ++j) {
            const pcl::PointXYZRGB& point =
                (*cloud_)[static_cast<std::size_t>(candidates[static_cast<std::size_t>(j)])];
            table.fill(static_cast<std::size_t>(j), [&](int* indices, float* squared) {
                return tree_->nearest(point.data, static_cast<int>(width), indices, squared, squaredRadius, &hint);
            });
        }
    });

    std::vector<int> queue;
    for (int seed : sorted) {
        if (processed[static_cast<std::size_t>(seed)])
            continue;
        // The seed joins its region when it meets itself among its own neighbours.
        std::vector<int> region;
        queue.assign(1, seed);
        for (std::size_t front = 0; front < queue.size(); ++front) {
            const int current = queue[front];
            const auto row = static_cast<std::size_t>(slot[static_cast<std::size_t>(current)]);
            const int* around = table.indices(row);
            const float* distances = table.distances(row);
            const std::size_t count = table.count(row);
            for (std::size_t k = 0; k < count; ++k) {
                const int neighbour = around[k];
                if (processed[static_cast<std::size_t>(neighbour)])
                    continue;
                const int verdict = discriminate(current, neighbour, distances[k]);
                if (verdict > 0) {
                    region.push_back(neighbour);
                    processed[static_cast<std::size_t>(neighbour)] = 1;
                }
                if (verdict > 1)
                    queue.push_back(neighbour);
            }
        }
        // A rejected region's points stay processed.
        if (!sizeWithin(region.size(), minClusterSize_, maxClusterSize_))
            continue;
        seeds_.push_back(seed);
        pcl::PointIndices cluster;
        cluster.indices = std::move(region);
        clusters.push_back(std::move(cluster));
    }
    std::stable_sort(clusters.begin(), clusters.end(), [](const pcl::PointIndices& a, const pcl::PointIndices& b) {
        return a.indices.size() > b.indices.size();
    });
}

int RegionGrowing::discriminate(int current, int neighbour, float /*squaredDistance*/)
{
    const pcl::PointXYZRGB& p = cloud_->at(static_cast<std::size_t>(current));
    const pcl::PointXYZRGB& q = cloud_->at(static_cast<std::size_t>(neighbour));
    const int dr = int(p.r) - int(q.r), dg = int(p.g) - int(q.g), db = int(p.b) - int(q.b);
    if (dr * dr + dg * dg + db * db > squaredColourLimit_)
        return 0;

    Eigen::Vector3f a = normals_->at(static_cast<std::size_t>(current)).getNormalVector3fMap();
    Eigen::Vector3f b = normals_->at(static_cast<std::size_t>(neighbour)).getNormalVector3fMap();
    // A product that is not a number counts as smooth.
    const float dot = a.dot(b);
    if (!(std::fabs(dot) >= smoothnessCosine_ || std::isnan(dot))) {
        // The normals turn too far: only an upward convex shape joins.
        const float dx = p.x - q.x, dy = p.y - q.y;
        if (dx * dx + dy * dy > squaredDistanceLimitXY_)
            return 0;
        if (a.z() < 0.f)
            a = -a;
        if (b.z() < 0.f)
            b = -b;
        if (a.z() < 0.9f || b.z() < 0.9f)
            return 0;
        const Eigen::Vector3f pv = p.getVector3fMap(), qv = q.getVector3fMap();
        // Each point strictly below the other's tangent plane.
        if ((pv - a - qv).squaredNorm() >= (pv + a - qv).squaredNorm())
            return 0;
        if ((qv - b - pv).squaredNorm() >= (qv + b - pv).squaredNorm())
            return 0;
    }
    return normals_->at(static_cast<std::size_t>(neighbour)).curvature > curvatureThreshold_ ? 1 : 2;
}

}  // namespace brevane
