#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include <Eigen/Core>
#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "palletscan/pallet_locator.h"

struct MiniProjector;

// The locator behind a handle of the flat interface: finds a pallet by its legs or its
// pockets in the points of the prepared frame.
class QZPL_EXPORT PointSetLocator final : public PalletLocator {
public:
    PointSetLocator();
    PointSetLocator(const PointSetLocator& other);
    PointSetLocator(PointSetLocator&& other);
    PointSetLocator& operator=(const PointSetLocator&) = delete;
    PointSetLocator& operator=(PointSetLocator&&) = delete;
    ~PointSetLocator();

    void run() override;

protected:
    // White-box tests reach the detection's members through it.
    friend struct PointSetLocatorAccess;

    // One detection on the prepared frame at the current search line; the status.
    int detect();
    // The archive step of a frame: log, counters, folder rotation and header file.
    void saveLog();

    using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;
    using CloudPtr = std::shared_ptr<Cloud>;

    // Keeps the points of a cloud that have enough neighbours; the number removed.
    int filterByRadius(CloudPtr& cloud);
    // Body of the tree thread: builds kdtree_ over cloud_.
    static void buildKdTreeThread(PointSetLocator* locator);
    // Joins the tree thread if it still runs; a failed build is rethrown here.
    void joinTreeThread(std::thread& kd_thread);
    // Moves a leg candidate to the mean x and z of the window points within radius of it that lie
    // on its front (within 40 mm of slice_y and 20.1 mm of its depth), tinting those points red.
    // With fewer than 20 neighbours, or none on the front, the leg stays. The neighbour count.
    std::size_t refineLeg(Eigen::Vector4f& leg, float slice_y, double radius);
    // The searches that detect hands its leg candidates (x, y, z, width; sorted by x) or its
    // front projection to; each answers 0 when found (pose_ filled) or its own status.
    int searchByHole(std::thread& kd_thread);
    int searchQuadLegs(const std::vector<Eigen::Vector4f>& legs, CloudPtr& view);
    int searchTriLegs(const std::vector<Eigen::Vector4f>& legs, CloudPtr& view, std::thread& kd_thread);
    int searchTwoLegs(const std::vector<Eigen::Vector4f>& legs, CloudPtr& view);

    int grid_mm_ = 5;
    int new_file_ = 0;
    unsigned int fps_idx_ = 0;
    std::chrono::steady_clock::time_point fps_time_ = std::chrono::steady_clock::now();
    int checkpoint1_ms_ = 0;
    int checkpoint2_ms_ = 0;
    int checkpoint3_ms_ = 0;
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud_;
    std::shared_ptr<MiniProjector> projector_;
    std::shared_ptr<pcl::KdTreeFLANN<pcl::PointXYZRGB>> kdtree_;

private:
    // projector_ made cols x rows for a detection, the last one's when it can serve again.
    void reuseProjector(int cols, int rows);
    // Most points the window cloud of a frame of the working size can hold.
    std::size_t windowCapacity() const;
    // cloud_ made an empty cloud for a detection, the last one cleared when it can serve again.
    void takeWindowCloud();

    // Failure of the last tree build, rethrown by joinTreeThread.
    std::exception_ptr tree_error_;
    // Selection mask of detect (one byte per pixel), kept from frame to frame.
    std::vector<std::uint8_t> window_mask_;
    // A leg mode projection made with the locator, taken by the first detection that needs one,
    // and only while no copy of the locator still shares it.
    std::shared_ptr<MiniProjector> spare_projector_;
};
