#include "palletscan/point_set_locator.h"

#include "log.h"

PointSetLocator::PointSetLocator()
{
    qzpl::log(qzpl::kInfo, "Version: ", getVersion(), "; X Client=", x_client_);
    kdtree_ = std::make_shared<pcl::KdTreeFLANN<pcl::PointXYZRGB>>(true);
    saveLog();
    ++total_idx_;
}

PointSetLocator::PointSetLocator(const PointSetLocator& other) = default;
PointSetLocator::PointSetLocator(PointSetLocator&& other) = default;
PointSetLocator::~PointSetLocator() = default;
