/*
 * Static forwarding functions that reach the protected detection steps and state of a
 * PointSetLocator for white-box tests. Each one takes the locator by reference and either calls
 * the member or returns a reference to it. A returned reference is therefore valid only while that
 * locator lives. Reaching protected members from an unrelated struct requires PointSetLocator to
 * name this struct a friend.
 */
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "palletscan/point_set_locator.h"

// The detection's protected members of a PointSetLocator, for white-box tests.
struct PointSetLocatorAccess {
    using CloudPtr = PointSetLocator::CloudPtr;

    static int detect(PointSetLocator& l) { return l.detect(); }
    static int searchTriLegs(PointSetLocator& l, const std::vector<Eigen::Vector4f>& legs, CloudPtr& view,
                             std::thread& kd_thread)
    {
        return l.searchTriLegs(legs, view, kd_thread);
    }
    static int searchQuadLegs(PointSetLocator& l, const std::vector<Eigen::Vector4f>& legs, CloudPtr& view)
    {
        return l.searchQuadLegs(legs, view);
    }
    static int searchTwoLegs(PointSetLocator& l, const std::vector<Eigen::Vector4f>& legs, CloudPtr& view)
    {
        return l.searchTwoLegs(legs, view);
    }
    static int searchByHole(PointSetLocator& l, std::thread& kd_thread) { return l.searchByHole(kd_thread); }
    static std::vector<PalletLocator::Pallet_Pose>& candidates(PointSetLocator& l) { return l.candidates_; }
    static int filterByRadius(PointSetLocator& l, CloudPtr& cloud) { return l.filterByRadius(cloud); }

    static PalletLocator::Pallet_Pose& pose(PointSetLocator& l) { return l.pose_; }
    static CloudPtr& cloud(PointSetLocator& l) { return l.cloud_; }
    static std::shared_ptr<MiniProjector>& projector(PointSetLocator& l) { return l.projector_; }
    static cv::Mat& frontImage(PointSetLocator& l) { return l.front_image_; }
    static cv::Mat& resultLocal(PointSetLocator& l) { return l.result_local_; }
    static cv::Mat& result2d(PointSetLocator& l) { return l.result_2d_; }
    static int& groundY(PointSetLocator& l) { return l.ground_y_; }
    // An i of 1 or 2 picks the first or second checkpoint; any other value, 0 included, gives the
    // third.
    static int checkpoint(PointSetLocator& l, int i)
    {
        return i == 1 ? l.checkpoint1_ms_ : i == 2 ? l.checkpoint2_ms_ : l.checkpoint3_ms_;
    }
};
