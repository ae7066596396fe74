#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

namespace detail {

class PointTree;

// A number worked out when it is first read. A copy takes the number, working it out first; a
// move takes the pending work along.
class LazyFloat {
public:
    LazyFloat() = default;
    LazyFloat(const LazyFloat& other) : value_(other.get()) {}
    LazyFloat(LazyFloat&& other) noexcept : value_(other.value_), work_(std::move(other.work_)) {}
    LazyFloat& operator=(const LazyFloat& other)
    {
        if (this != &other) {
            value_ = other.get();
            work_ = nullptr;
        }
        return *this;
    }
    LazyFloat& operator=(LazyFloat&& other) noexcept
    {
        value_ = other.value_;
        work_ = std::move(other.work_);
        return *this;
    }
    void set(float value)
    {
        value_ = value;
        work_ = nullptr;
    }
    void defer(std::function<float()> work) { work_ = std::move(work); }
    float get() const
    {
        if (work_) {
            value_ = work_();
            work_ = nullptr;
        }
        return value_;
    }

private:
    mutable float value_ = 0.f;
    mutable std::function<float()> work_;
};

}  // namespace detail

// Splits a coloured cloud with one normal per point into smooth regions, grown from the
// flattest points through their radius neighbours. A neighbour whose normal turns by more
// than the smoothness angle still joins when both normals point steeply up and the two
// points form a convex shape within the horizontal distance limit. Regions within the size
// limits come back largest first. Points that are not finite neither seed nor join a region,
// and the search tree and the cloud resolution see only the finite points.
//
// The object owns copies of its cloud and normals. Copies of an object share its cloud,
// normals, index subset and search tree. discriminate() may be replaced by a derived class;
// the destructor is not virtual, so never delete a derived object through this type.
class BREVANE_EXPORT RegionGrowing {
public:
    RegionGrowing();
    RegionGrowing(const RegionGrowing& other);
    RegionGrowing(RegionGrowing&& other) noexcept;
    RegionGrowing& operator=(const RegionGrowing& other);
    RegionGrowing& operator=(RegionGrowing&& other) noexcept;
    ~RegionGrowing();

    std::shared_ptr<pcl::PointCloud<pcl::Normal>> getInputNormals() const;
    // Copies the normals into the object's own normals cloud.
    void setInputNormals(const std::shared_ptr<pcl::PointCloud<pcl::Normal>>& normals);
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> getInputCloud() const;
    // Copies the cloud; a cloud with points also rebuilds the search tree and the resolution.
    void setInputCloud(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud);

    // The object's own subset (not a copy); only its points can join regions while it is in
    // use. An empty subset in use gives no regions.
    std::shared_ptr<std::vector<int>> getIndices() const;
    void setIndices(const std::shared_ptr<pcl::PointIndices>& indices);
    // Stops using the subset; its content stays.
    void clearIndices();

    int getNumberOfNeighbours() const;
    // Most neighbours looked at per point; values of 0 or below are ignored.
    void setNumberOfNeighbours(int count);
    int getMinClusterSize() const;
    void setMinClusterSize(int size);
    int getMaxClusterSize() const;
    void setMaxClusterSize(int size);
    // Takes the angle in radians and keeps its cosine, which the getter returns.
    float getSmoothnessThreshold() const;
    void setSmoothnessThreshold(float angle);
    // Neighbours of higher curvature join a region but do not grow it.
    float getCurvatureThreshold() const;
    void setCurvatureThreshold(float curvature);
    // Search radius; 0 or below searches within four times the cloud resolution.
    float getRadius() const;
    void setRadius(float radius);
    // Largest colour distance per channel; 255 lets every colour join.
    int getRgbThreshold() const;
    void setRgbThreshold(int threshold);
    // Horizontal distance limit of convex joins; below 0 the cloud resolution is used.
    float getDistanceThreshold_XY() const;
    void setDistanceThreshold_XY(float distance);

    // Seeds of the regions of the last extract(), in the order the regions were found (not
    // the order of the sorted clusters).
    std::vector<int> getSeedIndices() const;
    float getCloudResolution() const;

    // Replaces clusters by the regions, largest first. No regions without points, with a
    // normals cloud of another size, or with an empty subset in use. An index outside the
    // cloud or the normals throws std::out_of_range.
    void extract(std::vector<pcl::PointIndices>& clusters);

protected:
    // Whether the neighbour joins the region of the point being expanded: 0 no, 1 yes
    // without growing from it, 2 yes and grow from it. squaredDistance is that of the search.
    virtual int discriminate(int current, int neighbour, float squaredDistance);

private:
    std::shared_ptr<pcl::PointCloud<pcl::Normal>> normals_;
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud_;
    std::shared_ptr<std::vector<int>> indices_;
    int numberOfNeighbours_;
    int minClusterSize_;
    int maxClusterSize_;
    float smoothnessCosine_;
    float curvatureThreshold_;
    float radius_;
    int rgbThreshold_;
    float distanceThresholdXY_;
    std::shared_ptr<detail::PointTree> tree_;  // over the finite points of the cloud
    float squaredDistanceLimitXY_;
    int squaredColourLimit_;
    std::vector<int> pointIndices_;
    std::vector<int> seeds_;
    detail::LazyFloat cloudResolution_;  // worked out when an extract() or the getter needs it
    bool useIndices_;
    float searchRadius_;
};

}  // namespace brevane
