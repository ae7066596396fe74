#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

namespace qzpl {

// Depth at a sub-pixel position, robust to holes: the mean over mirrored pixel pairs of the
// n x n offsets around the nearest pixel, a pair counting only when both of its points have
// |z| > 1; each offset row stops once 49 points are in. (0, 0, 0) when no pair has depth, the
// position is not finite or the image is not CV_32FC3.
cv::Point3f getSymmetricAverage(const cv::Mat& xyz, cv::Point2f centre, int n);

}  // namespace qzpl
