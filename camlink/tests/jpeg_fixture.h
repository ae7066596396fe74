// Camera-like colour pictures and their JPEG codes, with OpenCV as the reference decoder.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "datafuse_types.h"

namespace testutil {

// Gradients, noise and shapes, so that the JPEG is not trivially small.
inline cv::Mat CameraPicture(int width, int height) {
  cv::Mat m(height, width, CV_8UC3);
  for (int i = 0; i < height; ++i) {
    for (int k = 0; k < width; ++k) {
      m.at<cv::Vec3b>(i, k) = cv::Vec3b(uint8_t(k * 255 / width), uint8_t(i * 255 / height), uint8_t((i + k) % 200));
    }
  }
  cv::Mat noise(height, width, CV_8UC3);
  cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(12));
  m += noise;
  cv::circle(m, {width / 3, height / 2}, height / 5, {20, 200, 240}, -1);
  cv::rectangle(m, {width / 2, height / 4}, {width * 3 / 4, height * 3 / 4}, {250, 40, 40}, 3);
  cv::putText(m, "qz 3D", {width / 10, height / 5}, cv::FONT_HERSHEY_SIMPLEX, height / 160.0, {255, 255, 255}, 2);
  return m;
}

inline std::vector<uint8_t> Jpeg(const cv::Mat& picture, int quality = 90) {
  std::vector<uint8_t> code;
  cv::imencode(".jpg", picture, code, {cv::IMWRITE_JPEG_QUALITY, quality});
  return code;
}

// A destination record over a buffer.
inline QzMat Destination(int rows, int cols, int channels, void* data, int type = 0) {
  return QzMat{rows, cols, type, channels, data, 0};
}

}  // namespace testutil
