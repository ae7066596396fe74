#include "palletscan/point_set_locator.h"

#include <algorithm>

#include <opencv2/core/utility.hpp>

#include "log.h"
#include "mini_projector.h"
#include "reused_image.h"

PointSetLocator::PointSetLocator()
{
    qzpl::log(qzpl::kInfo, "Version: ", getVersion(), "; X Client=", x_client_);
    kdtree_ = std::make_shared<pcl::KdTreeFLANN<pcl::PointXYZRGB>>(true);
    // What the first detection would otherwise set up: the selection mask, the window cloud,
    // the leg mode's projection and its front image, and the image library's worker pool.
    window_mask_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
    front_image_ = qzpl::touchedImage(qzpl::kLegProjectionRows, qzpl::kLegProjectionCols, CV_8UC3);
    cloud_ = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
    cloud_->resize(windowCapacity());  // touches its pages
    cloud_->clear();
    spare_projector_ = std::make_shared<MiniProjector>(qzpl::kLegProjectionCols, qzpl::kLegProjectionRows);
    cv::parallel_for_(cv::Range(0, std::max(1, cv::getNumThreads())), [](const cv::Range&) {});
    saveLog();
    ++total_idx_;
}

PointSetLocator::PointSetLocator(const PointSetLocator& other) = default;
PointSetLocator::PointSetLocator(PointSetLocator&& other) = default;
PointSetLocator::~PointSetLocator() = default;
