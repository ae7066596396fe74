#pragma once

// Region growing on 8-bit one-channel images: neighbours (left, right, up, down) join a region
// while their value differs from the pixel they are reached from by less than the threshold,
// so a region may follow a gentle slope.

#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "palletscan/export.h"

// The pixels reached from the seed, the seed first, then in the order they joined (depth
// first). A seed outside the image, or an image that is not 8-bit one-channel, gives none.
QZPL_EXPORT std::vector<cv::Point> RegionGrow(cv::Mat image, cv::Point seed, int threshold);

// Splits the image into regions, each grown from its first non-zero pixel in row order, and
// returns those of more than 1000 pixels in the order found. `coloured` receives a three-channel
// copy of the image with each returned region painted in a random colour (the process-wide
// generator, seeded with the time on every call).
QZPL_EXPORT std::vector<std::vector<cv::Point>> RegionGrow2(cv::Mat image, int threshold, cv::Mat& coloured);
