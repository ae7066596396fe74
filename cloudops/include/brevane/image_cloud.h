#pragma once

#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

// Image-cloud files: one organised xyz frame as a 16-bit three-channel PNG whose samples hold
// x (signed), y (signed) and z (unsigned) in tenths of a millimetre. Coordinates outside the
// sample range are clipped to it, with a warning that counts them.

namespace brevane {

// Writes a CV_32FC3 matrix (millimetres, or metres when the mean valid z is below 50) with the
// time of saving over its first bytes. Returns 1 written, 0 not written, -1 wrong matrix type.
BREVANE_EXPORT int saveImageCloud(const cv::Mat& xyz, const std::string& filename);
// Writes an organised cloud in millimetres to a name ending ".png" or ".PNG".
// Returns 1 written, 0 not written, -1 refused.
BREVANE_EXPORT int saveImageCloud(std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>> cloud,
                                  const std::string& filename);

// Reads a file into a CV_32FC3 matrix in millimetres (empty for a file of another pixel type);
// negateY turns every y around. Returns 0 read, -1 refused (the matrix is unchanged).
BREVANE_EXPORT int loadImageCloud(const std::string& filename, cv::Mat& xyz, bool negateY);
// Reads a file into an organised cloud in millimetres. Returns 0 read, -1 refused.
BREVANE_EXPORT int loadImageCloud(const std::string& filename,
                                  pcl::PointCloud<pcl::PointXYZ>& cloud);
// Reads a file into an organised cloud coloured from the same-stem ".jpg" image, or shaded
// grey by depth when that image is missing or does not fit. Returns 0 read, -1 refused.
BREVANE_EXPORT int loadImageCloud(const std::string& filename,
                                  pcl::PointCloud<pcl::PointXYZRGB>& cloud);

// True when name ends with suffix, byte for byte.
BREVANE_EXPORT bool endsWith(const char* name, const char* suffix);

}  // namespace brevane

// The image cloud of the file shaded by its same-stem ".jpg" image read as grey, or every
// point 200, 200, 200 when that image is missing or smaller than the cloud.
BREVANE_EXPORT std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> getColorCloud(
    const std::string& filename);

// Writes nothing.
BREVANE_EXPORT void savePngCloud(const pcl::PointCloud<pcl::PointXYZRGB>& cloud,
                                 const std::string& filename);
