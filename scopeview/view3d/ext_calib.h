// The camera-pose estimator: levels an entered installation pose against the floor seen in one XYZ
// frame and measures the camera's height above it. The entered x and y are kept.
#pragma once

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <Eigen/Core>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "calib_result.h"

using CalibPoints = std::vector<Eigen::Vector3d>;
using PlaneCoefficients = std::array<double, 4>;  // a·x + b·y + c·z + d = 0

struct PlaneCandidate {
  PlaneCoefficients plane;
  CalibPoints inliers;
};

class ExtCalib {
 public:
  // The pose as a 4 x 4 column-major transform: R (camera to floor frame, z up) and t (cloud unit).
  explicit ExtCalib(const float pose[16]);
  virtual ~ExtCalib() = default;

  // scale: cloud units per metre. Divides the cloud's points by it in place.
  CalibResult Calibrate(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>>& cloud, float scale);

 private:
  Eigen::Matrix4f pose_;
};

// Pass-through of one field, in place; negative keeps what lies outside [min, max]. 1 for an empty cloud.
int CropByAxis(pcl::PointCloud<pcl::PointXYZ>& cloud, const std::string& field, float min, float max, bool negative);
// Planes through the dense neighbourhoods of up to 200 random seeds, most inliers first.
std::vector<PlaneCandidate> FindPlaneCandidates(const CalibPoints& points);
// One point per voxel of the edge, each point of a voxel chosen with the same chance, reproducibly.
CalibPoints VoxelSample(const CalibPoints& points, float leaf);
// The least-squares plane of at least ten points, of unit length.
std::shared_ptr<PlaneCoefficients> FitPlaneSvd(const CalibPoints& points);
// The inliers of the first candidate less than 45 degrees from horizontal, or none.
CalibPoints PickHorizontalPlane(const std::vector<PlaneCandidate>& candidates);
// The largest Euclidean cluster (tolerance 0.2, at least 10 points), or an empty list.
std::shared_ptr<CalibPoints> LargestCluster(const CalibPoints& points);
