#pragma once

// One whole detection through the flat interface: a fresh handle with the parameters, one
// frame, one QZPL_LocatePallet; the handle is destroyed before the result is returned.

#include <memory>

#include <opencv2/core/mat.hpp>

#include "palletscan/qzpl_api.h"

namespace qzpl_test {

inline std::unique_ptr<QzPalletPose> locateOnce(const char* parameters, const cv::Mat& xyz)
{
    auto pose = std::make_unique<QzPalletPose>();
    QzplHandle handle = QZPL_CreateLocator();
    QZPL_SetParameters(parameters, nullptr, handle);
    QZPL_SetInputCloud(xyz.ptr<float>(), xyz.cols, xyz.rows, handle);
    QZPL_LocatePallet(pose.get(), handle);
    QZPL_DestroyLocator(&handle);
    return pose;
}

}  // namespace qzpl_test
