// OpenCV's undistortion of every pixel of an image grid, row by row: the reference of the ray-table
// tests and benchmark.
#pragma once

#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "geometry/intrinsics.h"

namespace testutil {

// The pixel centres (column, row) of a width x height grid, row by row.
inline std::vector<cv::Point2d> PixelGrid(int width, int height) {
  std::vector<cv::Point2d> grid;
  grid.reserve(static_cast<size_t>(width) * height);
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) grid.emplace_back(j, i);
  }
  return grid;
}

// cv::undistortPoints (models 5 and 14, 20 rounds down to 0.01 px) or cv::fisheye::undistortPoints
// (model 15) of the grid with p's camera matrix and coefficients.
inline std::vector<cv::Point2d> OpenCvUndistort(const std::vector<cv::Point2d>& grid,
                                                const SQAPI::QzIntrinsicParameters& p) {
  const cv::Matx33d k(p.K[0], p.K[1], p.K[2], p.K[3], p.K[4], p.K[5], p.K[6], p.K[7], p.K[8]);
  std::vector<double> d(p.coefficients, p.coefficients + p.coefficient_count);
  std::vector<cv::Point2d> out;
  if (p.distortion_model == 15) {
    cv::fisheye::undistortPoints(grid, out, k, d);
  } else {
    cv::undistortPoints(grid, out, k, d, cv::noArray(), cv::noArray(),
                        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.01));
  }
  return out;
}

// Intrinsics of a width x height image with fx = fy = f and the centre at (cx, cy).
inline SQAPI::QzIntrinsicParameters Parameters(SQAPI::IntrinsicsArray& record, int width, int height, float f,
                                               float cx, float cy) {
  record.fx = record.fy = f;
  record.cx = cx;
  record.cy = cy;
  SQAPI::QzIntrinsicParameters p;
  SQAPI::IntrinsicToParameters(record, p);
  p.width = width;
  p.height = height;
  return p;
}

}  // namespace testutil
