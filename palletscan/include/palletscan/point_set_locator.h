#pragma once

#include <chrono>
#include <memory>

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
    // One detection on the prepared frame at the current search line; the status.
    int detect();
    // The archive step of a frame: log, counters, folder rotation and header file.
    void saveLog();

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
};
