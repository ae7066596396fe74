// Image-cloud PNG files as Cloudops reads them (loadImageCloud in its three forms, getColorCloud), with
// a companion image beside them. The input is the PNG file; from a zero byte followed by "JPG", what
// follows is the companion. A file declaring more pixels than the bound is refused before any pixel
// buffer is allocated.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>

#include "brevane/image_cloud.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kMark[4] = {0, 'J', 'P', 'G'};
  size_t cloud_size = size;
  for (size_t i = 0; i + 4 <= size; ++i) {
    if (std::memcmp(data + i, kMark, 4) == 0) {
      cloud_size = i;
      break;
    }
  }
  const std::string cloud = fuzz::WriteScratch("cloud.png", data, cloud_size);
  const std::string companion = fuzz::ScratchFolder() + "cloud.jpg";
  std::remove(companion.c_str());
  if (cloud_size < size) fuzz::WriteScratch("cloud.jpg", data + cloud_size + 4, size - cloud_size - 4);

  cv::Mat xyz;
  brevane::loadImageCloud(cloud, xyz, true);
  pcl::PointCloud<pcl::PointXYZ> plain;
  brevane::loadImageCloud(cloud, plain);
  pcl::PointCloud<pcl::PointXYZRGB> coloured;
  brevane::loadImageCloud(cloud, coloured);
  getColorCloud(cloud);
  return 0;
}
