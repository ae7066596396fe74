// The camera-pose estimator on synthetic floors: levelling, height, the failures and its helpers.
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>
#include <memory>

#include "ext_calib.h"

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZ>;

// This factor converts degrees to radians; for example, -90 * kDegree gives -π/2.
constexpr double kDegree = M_PI / 180.0;

// The entered pose: R = Rz(yaw)·Ry(pitch)·Rx(roll) (degrees), t in millimetres, column-major.
std::array<float, 16> Pose(double roll, double pitch, double yaw, float x, float y, float z) {
  // The matrix is copied through Eigen::Map in Eigen's default column-major order, so values[12],
  // [13] and [14] hold x, y and z.
  Eigen::Matrix4f pose = Eigen::Matrix4f::Identity();
  pose.topLeftCorner<3, 3>() = (Eigen::AngleAxisd(yaw * kDegree, Eigen::Vector3d::UnitZ()) *
                                Eigen::AngleAxisd(pitch * kDegree, Eigen::Vector3d::UnitY()) *
                                Eigen::AngleAxisd(roll * kDegree, Eigen::Vector3d::UnitX()))
                                   .toRotationMatrix()
                                   .cast<float>();
  pose.topRightCorner<3, 1>() = Eigen::Vector3f(x, y, z);
  std::array<float, 16> values;
  Eigen::Map<Eigen::Matrix4f>(values.data()) = pose;
  return values;
}

// The floor as the camera sees it: y = 1500 mm (y points down), x -2000..2000, z 500..4000, 20 mm grid.
std::shared_ptr<Cloud> CameraFloor() {
  // There are 201 x values (−2000 to 2000 in steps of 20) and 176 z values (500 to 4000), giving
  // 35376 points, all at y = 1500.
  auto cloud = std::make_shared<Cloud>();
  for (int x = -2000; x <= 2000; x += 20) {
    for (int z = 500; z <= 4000; z += 20) cloud->push_back(pcl::PointXYZ(x, 1500, z));
  }
  return cloud;
}

Eigen::Matrix3f RotationOf(const CalibResult& result) {
  // The result's rotation is read as a row-major 3×3, unlike the column-major 4×4 pose given as
  // input.
  return Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(result.rotation->data());
}

// Places columns × rows points in the z = 0 plane at (i·step, j·step); for example, Grid(2, 5,
// 0.02) gives 10 points.
CalibPoints Grid(int columns, int rows, double step) {
  CalibPoints points;
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) points.emplace_back(i * step, j * step, 0.0);
  }
  return points;
}

TEST(ExtCalib, LevelFloorKeepsTheRotationAndMeasuresTheHeight) {
  const auto pose = Pose(-90, 0, 0, 100, 200, 1500);
  // With an already level pose, the rotation must come back unchanged and x and y exactly as
  // entered. The height is measured from the floor, about 1495 within 2, rather than the entered
  // 1500.
  const CalibResult result = ExtCalib(pose.data()).Calibrate(CameraFloor(), 1000);
  ASSERT_EQ(result.code, CALIB_NO_ERROR);
  ASSERT_TRUE(result.rotation && result.translation);
  const Eigen::Matrix3f expected = Eigen::AngleAxisf(static_cast<float>(-90 * kDegree), Eigen::Vector3f::UnitX())
                                       .toRotationMatrix();
  EXPECT_TRUE(RotationOf(result).isApprox(expected, 1e-3f)) << RotationOf(result);
  EXPECT_EQ((*result.translation)[0], 100.0f);
  EXPECT_EQ((*result.translation)[1], 200.0f);
  EXPECT_NEAR((*result.translation)[2], 1495.0f, 2.0f);
}

TEST(ExtCalib, TiltedEntryIsLevelledOnTheFloor) {
  const auto pose = Pose(-87, 0, 0, 100, 200, 1500);
  const CalibResult result = ExtCalib(pose.data()).Calibrate(CameraFloor(), 1000);
  ASSERT_EQ(result.code, CALIB_NO_ERROR);
  // The returned rotation applied to the camera's up, (0, −1, 0), must point within 0.2° of +z.
  // std::min keeps a cosine rounded above 1 from reaching acos.
  const Eigen::Vector3f up = RotationOf(result) * Eigen::Vector3f(0, -1, 0);
  EXPECT_LT(std::acos(std::min(1.0f, up.normalized().z())), static_cast<float>(0.2 * kDegree)) << up.transpose();
  EXPECT_NEAR((*result.translation)[2], 1495.0f, 2.0f);
}

TEST(ExtCalib, FailuresGiveTheirCodeAndNoResult) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto all_nan = std::make_shared<Cloud>();
  for (int i = 0; i < 400; ++i) all_nan->push_back(pcl::PointXYZ(nan, nan, nan));
  auto nan_dense = std::make_shared<Cloud>(*all_nan);
  nan_dense->is_dense = true;  // a dense flag that lies changes nothing
  auto x_nan = CameraFloor();
  for (auto& point : x_nan->points) point.x = nan;
  x_nan->is_dense = true;
  // A wall 60 degrees from the floor: z = -2000 + 1.732·y mm.
  auto steep = std::make_shared<Cloud>();
  for (int x = -1000; x <= 1000; x += 20) {
    for (int y = -400; y <= 400; y += 20) steep->push_back(pcl::PointXYZ(x, y, -2000 + 1.732f * y));
  }
  const struct {
    const char* what;
    std::shared_ptr<Cloud> cloud;
    std::array<float, 16> pose;
    int code;
  } cases[] = {
      {"empty", std::make_shared<Cloud>(), Pose(-90, 0, 0, 100, 200, 1500), CALIB_SEGMENT_PLANE_FAILED},
      {"null", nullptr, Pose(-90, 0, 0, 100, 200, 1500), CALIB_SEGMENT_PLANE_FAILED},
      {"nothing near the entered floor", CameraFloor(), Pose(-90, 0, 0, 100, 200, 3000), CALIB_SEGMENT_PLANE_FAILED},
      {"all NaN", all_nan, Pose(-90, 0, 0, 0, 0, 1500), CALIB_SEGMENT_PLANE_FAILED},
      {"all NaN, flagged dense", nan_dense, Pose(-90, 0, 0, 0, 0, 1500), CALIB_SEGMENT_PLANE_FAILED},
      {"x NaN, flagged dense", x_nan, Pose(-90, 0, 0, 0, 0, 1500), CALIB_SEGMENT_PLANE_FAILED},
      {"steep plane", steep, Pose(0, 0, 0, 0, 0, 2000), CALIB_GET_HORIZONTAL_PLANE_FAILED},
  };
  // Every failure must give its own code and leave both rotation and translation null.
  for (const auto& c : cases) {
    const CalibResult result = ExtCalib(c.pose.data()).Calibrate(c.cloud, 1000);
    EXPECT_EQ(result.code, c.code) << c.what;
    EXPECT_FALSE(result.rotation) << c.what;
    EXPECT_FALSE(result.translation) << c.what;
  }
}

TEST(ExtCalibHelpers, PlanesNeedTenNeighboursAndAHorizontalNormal) {
  // A 3×3 grid has 9 points, one short of ten, so it gives no candidate. A 2×5 grid gives exactly
  // ten inliers with a normal of ±z.
  EXPECT_TRUE(FindPlaneCandidates(Grid(3, 3, 0.02)).empty());
  const std::vector<PlaneCandidate> ten = FindPlaneCandidates(Grid(2, 5, 0.02));
  ASSERT_FALSE(ten.empty());
  EXPECT_EQ(ten.front().inliers.size(), 10u);
  EXPECT_NEAR(std::abs(ten.front().plane[2]), 1.0, 1e-5);  // the plane z = 0

  const CalibPoints inliers = Grid(2, 2, 1);
  // The normal (0, 1, 1) lies exactly 45° from vertical and is rejected, so the limit is strict.
  // (0, 0.99, 1) lies just under 45° and passes.
  EXPECT_TRUE(PickHorizontalPlane({{{0, 1, 1, 0}, inliers}}).empty());  // exactly 45 degrees
  EXPECT_EQ(PickHorizontalPlane({{{0, 1, 1, 0}, Grid(1, 1, 1)}, {{0, 0.99, 1, 0}, inliers}}), inliers);
  EXPECT_EQ(PickHorizontalPlane({{{0, 0, -1, 0}, inliers}}), inliers);  // a downward normal is turned up
}

TEST(ExtCalibHelpers, VoxelSampleIsReproducibleAndKeepsOnePointPerVoxel) {
  CalibPoints points = Grid(30, 30, 0.004);
  // The same input gives the same sample twice, so the choice within a voxel does not vary between
  // runs.
  EXPECT_EQ(VoxelSample(points, 0.01f), VoxelSample(points, 0.01f));
  const CalibPoints one_voxel = {{0.001, 0, 0}, {0.002, 0.001, 0}, {0, 0.002, 0.001}, {0.003, 0.003, 0.003}};
  // All four points lie within 0.003 of the origin, inside one 0.01 voxel. Exactly one point
  // remains, and it is one of the inputs rather than a mean.
  const CalibPoints sample = VoxelSample(one_voxel, 0.01f);
  ASSERT_EQ(sample.size(), 1u);
  EXPECT_NE(std::find(one_voxel.begin(), one_voxel.end(), sample[0]), one_voxel.end());
  // Far-apart voxels (keys past 2^63) and points without a place.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CalibPoints odd = {{1e9, -1e9, 1e9}, {nan, 0, 0}, {0, 0, 0}};
  // The NaN point is dropped, while the far point and the origin are both kept in input order.
  EXPECT_EQ(VoxelSample(odd, 0.01f), (CalibPoints{{1e9, -1e9, 1e9}, {0, 0, 0}}));
}

TEST(ExtCalibHelpers, LargestClusterAndPlaneFit) {
  // The 100-point grid and a 4×4 copy shifted by (5, 5, 0) form two separate clusters, and the
  // larger is returned.
  CalibPoints points = Grid(10, 10, 0.05);  // 100 points, one cluster
  for (const Eigen::Vector3d& point : Grid(4, 4, 0.05)) points.push_back(point + Eigen::Vector3d(5, 5, 0));  // 16
  const std::shared_ptr<CalibPoints> largest = LargestCluster(points);
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), 100u);
  EXPECT_TRUE(LargestCluster({})->empty());
  // Empty input and a 9-point grid both return a non-null, empty result.
  EXPECT_TRUE(LargestCluster(Grid(3, 3, 0.05))->empty());  // 9 points: below the minimum

  const std::shared_ptr<PlaneCoefficients> plane = FitPlaneSvd(Grid(5, 5, 0.1));
  ASSERT_TRUE(plane);
  EXPECT_NEAR(std::abs((*plane)[2]), 1.0, 1e-5);
  // FitPlaneSvd returns null for no points; for the flat 5×5 grid, the normal is ±z.
  EXPECT_FALSE(FitPlaneSvd({}));

  Cloud cloud;
  // On an empty cloud CropByAxis returns 1. With points it returns 0, and here the point at z 0.5,
  // inside 0..1, is removed while z 2 stays.
  EXPECT_EQ(CropByAxis(cloud, "z", 0, 1, true), 1);
  cloud.push_back(pcl::PointXYZ(0, 0, 0.5f));
  cloud.push_back(pcl::PointXYZ(0, 0, 2));
  EXPECT_EQ(CropByAxis(cloud, "z", 0, 1, true), 0);
  ASSERT_EQ(cloud.size(), 1u);
  EXPECT_EQ(cloud[0].z, 2.0f);
}

}  // namespace
