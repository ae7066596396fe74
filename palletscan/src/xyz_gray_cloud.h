#pragma once

#include <opencv2/core/mat.hpp>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace qzpl {

// The pixels with z > 0.1 inside the margins as an unorganised cloud coloured by the gray
// image (8-bit, one channel gray or three channels BGR, the xyz image's size). Returns 0, or
// -1 with the mismatch on standard output and the cloud untouched. Negative margins count
// as 0.
int xyzGrayToCloud(const cv::Mat& xyz, const cv::Mat& gray, pcl::PointCloud<pcl::PointXYZRGB>& cloud,
                   int columnMargin, int rowMargin);

}  // namespace qzpl
