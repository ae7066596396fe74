#pragma once

// Image and cloud utilities around the locator: depth pictures of an xyz image, loaders that
// turn a depth PGM or a text file of points into an xyz image, the mean point of an image
// region and a smooth 3-D trace. An xyz image is CV_32FC3, (x, y, z) per pixel, normally mm;
// z = 0 marks a pixel without a measurement. None of these keeps state.

#include <string>
#include <vector>

#include <Eigen/Core>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "palletscan/export.h"

// Pinhole intrinsics of a depth image, pixels.
struct TalvaneIntrins {
    float cx;    // column of the optical centre
    float cy;    // row of the optical centre
    float fx;    // focal length along the columns
    float fy;    // focal length along the rows
    int width;   // image columns
    int height;  // image rows
};

// 8-bit depth, 1 cm per level, 255 from 2.55 m on; metres: the xyz image is in m, else in mm.
// A pixel whose z is negative or not a number gives 0. An input that is not CV_32FC3 gives an
// all-zero image of its size.
QZPL_EXPORT cv::Mat xyz2depth(cv::Mat& xyz, bool metres);

// False-colour depth: v = depth in cm capped at 255 (255 for a depth that is not a number,
// 0 for a negative one), blue v, green 255 - v (0 where v is 0), red 2. An input that is not
// CV_32FC3 gives an all-gray (128) image of its size.
QZPL_EXPORT cv::Mat xyz2colordepth(cv::Mat& xyz, bool metres);

// Reads a 16-bit one-channel depth image (PGM) and projects it through the intrinsics into an
// xyz image of intrinsics.height x intrinsics.width, in the file's units. A file of another
// type, or with fewer pixels than the intrinsics name, prints why on standard output and gives
// the all-zero image; a size that is not positive or too large to allocate gives an empty
// image.
QZPL_EXPORT cv::Mat loadPgmFile(const std::string& path, const TalvaneIntrins& intrinsics);

// Reads a text file "<tag> <width> <height>" followed by x y z triples in m, row by row, into
// an xyz image in mm. Missing or unreadable tokens read as 0; a file that cannot be opened,
// a negative size or a size that cannot be allocated gives an empty image.
QZPL_EXPORT cv::Mat loadTextFile(const std::string& path);

// Mean of the pixels of the rectangle (clipped to the image) with z > 1e-6; (0, 0, 0) when
// there is none or the image is not CV_32FC3.
QZPL_EXPORT cv::Point3f getAveragePoint(cv::Mat& xyz, cv::Rect& region);

// Sum of the listed pixels (x column, y row) with z > 1e-6, divided by the length of the list,
// pixels without depth or outside the image included; (0, 0, 0) for an empty list or an
// image that is not CV_32FC3.
QZPL_EXPORT cv::Point3f getAveragePoint(cv::Mat& xyz, const std::vector<cv::Point>& pixels);

// Points about step apart along a cubic Bezier curve from start to end that leaves the start
// and reaches the end along the z axis; the end point only when a step lands on it. Equal
// points give the start alone; a step that is not positive, or too fine for the curve
// parameter to advance in float, gives an empty trace.
QZPL_EXPORT std::vector<Eigen::Vector3f> computeBezierTrace(Eigen::Vector3f start, Eigen::Vector3f end, float step);
