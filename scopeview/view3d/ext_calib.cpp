/*
 * Re-estimates a camera's mounting pose from a cloud of the floor. Calibrate scales the cloud to
 * metres, applies the pose's rotation, keeps the band near the floor, and then runs a chain:
 * VoxelSample thins the points, FindPlaneCandidates fits local planes with FitPlaneSvd around
 * random seeds and ranks them by inliers, PickHorizontalPlane takes the best one that is not
 * steep, and LargestCluster keeps its biggest connected patch. A final SVD fit of that patch gives
 * the tilt correction and the mounting height. Each stage that comes up empty stops the chain with
 * its own error code.
 */
#include "ext_calib.h"

#include <pcl/common/transforms.h>
#include <pcl/filters/passthrough.h>
#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/search/kdtree.h>
#include <pcl/segmentation/extract_clusters.h>

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <unordered_map>

namespace {

// Voxel edge in metres, 1 cm, used before plane search.
constexpr float kVoxelLeaf = 0.01f;
// Upper bound on random seed draws; repeated draws merge, so fewer seeds may result.
constexpr size_t kMaxSeeds = 200;
// Neighbourhood radius in metres around each seed for the local plane fit.
constexpr float kSeedRadius = 0.2f;
// Minimum points both for a seed's neighbourhood and for a cluster to count.
constexpr size_t kMinPlanePoints = 10;
// A sample point within 3 cm of a candidate plane counts as its inlier.
constexpr double kInlierDistance = 0.03;
constexpr double kMaxFloorTilt = 0.7853981633974483;  // 45 degrees
// Points closer than 0.2 m are joined into the same floor cluster.
constexpr double kClusterTolerance = 0.2;
constexpr double kHeightAllowance = 0.005;  // what the height result stays below the fitted floor, m

pcl::PointCloud<pcl::PointXYZ>::Ptr CloudOf(const CalibPoints& points) {
  auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
  cloud->reserve(points.size());
  for (const Eigen::Vector3d& point : points) {
    cloud->push_back(pcl::PointXYZ(static_cast<float>(point.x()), static_cast<float>(point.y()),
                                   static_cast<float>(point.z())));
  }
  return cloud;
}

bool Finite(const Eigen::Vector3d& point) { return point.allFinite(); }

}  // namespace

// Eigen::Map reads the 16 floats column-major, so the translation is taken from pose[12] to
// pose[14] and the rotation from the first three entries of each of the first three columns.
ExtCalib::ExtCalib(const float pose[16]) : pose_(Eigen::Map<const Eigen::Matrix4f>(pose)) {}

// The caller's cloud is divided by scale in place and comes back in metres. A null cloud leaves
// nothing to search and yields CALIB_SEGMENT_PLANE_FAILED.
CalibResult ExtCalib::Calibrate(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZ>>& cloud, float scale) {
  CalibResult result;
  const Eigen::Matrix3f r0 = pose_.topLeftCorner<3, 3>();
  const Eigen::Vector3f t = pose_.topRightCorner<3, 1>();
  const Eigen::Vector3f t_metres = t / scale;
  if (cloud) {
    for (pcl::PointXYZ& point : cloud->points) {
      point.x /= scale;
      point.y /= scale;
      point.z /= scale;
    }
  }
  pcl::PointCloud<pcl::PointXYZ> turned;
  if (cloud) {
    Eigen::Affine3f rotation = Eigen::Affine3f::Identity();
    rotation.linear() = r0;
    pcl::transformPointCloud(*cloud, turned, rotation);
  }
  // What lies less than 1 m above the floor (at z = -t'.z in the turned frame).
  const float floor_band = static_cast<float>(1.0 - static_cast<double>(t_metres.z()));
  // The negative pass drops points from floor_band upward and keeps those below. Example: t.z of
  // 1.5 m puts the floor near z = −1.5, the band at −0.5, and keeps points under 1 m above the
  // floor.
  CropByAxis(turned, "z", floor_band, 1000000.0f, true);

  // Only finite points go on, whatever the cloud's dense flag says: the search trees need them.
  CalibPoints points;
  points.reserve(turned.size());
  for (const pcl::PointXYZ& point : turned.points) {
    const Eigen::Vector3d value(point.x, point.y, point.z);
    if (Finite(value)) points.push_back(value);
  }

  const std::vector<PlaneCandidate> candidates = FindPlaneCandidates(points);
  if (candidates.empty()) {
    result.code = CALIB_SEGMENT_PLANE_FAILED;
    return result;
  }
  const CalibPoints horizontal = PickHorizontalPlane(candidates);
  if (horizontal.empty()) {
    result.code = CALIB_GET_HORIZONTAL_PLANE_FAILED;
    return result;
  }
  const std::shared_ptr<CalibPoints> floor = LargestCluster(horizontal);
  if (!floor || floor->empty()) {
    result.code = CALIB_EMPTY_AFTER_CLUSTER_FAILED;
    return result;
  }

  // Dereferencing is sound here because floor is non-empty. The coefficients form a unit 4-vector,
  // so (a, b, c) need not be unit, but the atan2 below does not depend on its length.
  const PlaneCoefficients plane = *FitPlaneSvd(*floor);
  Eigen::Vector3f normal(static_cast<float>(plane[0]), static_cast<float>(plane[1]), static_cast<float>(plane[2]));
  if (plane[2] < 0) normal = -normal;
  // The axis is normal × z, and turning by the angle between them carries the normal onto +z.
  // Example: normal (0, 0.1, 0.995) gives the axis (1, 0, 0) and about 5.7°. When the normal
  // already lies along z, the axis stays zero with angle 0, and the correction is the identity.
  Eigen::Vector3f axis(normal.y(), -normal.x(), 0.0f);
  const float length = axis.norm();
  if (length > 0) axis /= length;
  const float angle = std::atan2(length, normal.z());
  const Eigen::Matrix3f correction = Eigen::AngleAxisf(angle, axis).toRotationMatrix();
  // The correction is applied after the pose's rotation, matching the order used on the cloud.
  const Eigen::Matrix3f rotation = correction * r0;

  Eigen::Affine3f levelling = Eigen::Affine3f::Identity();
  levelling.linear() = correction;
  levelling.translation() = t_metres;
  pcl::PointCloud<pcl::PointXYZ> floor_cloud = *CloudOf(*floor);
  pcl::transformPointCloud(floor_cloud, floor_cloud, levelling);
  double sum = 0;
  for (const pcl::PointXYZ& point : floor_cloud.points) sum += point.z;
  const double mean = sum / static_cast<double>(floor_cloud.size());
  // After levelling and translation, the floor lies near z = 0, and its mean z is the residual
  // offset. Example: t.z 1.5 m, mean 0.02 m, scale 1000 gives 1000 × (1.5 − 0.02 − 0.005) = 1475.
  const float height = static_cast<float>(scale * (t_metres.z() - mean - kHeightAllowance));

  // Rotation is stored row-major, nine floats. Translation keeps the pose's x and y in input units
  // and replaces z by the height.
  result.rotation = std::make_shared<std::vector<float>>();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) result.rotation->push_back(rotation(row, column));
  }
  result.translation = std::make_shared<std::vector<float>>(std::vector<float>{t.x(), t.y(), height});
  result.code = CALIB_NO_ERROR;
  return result;
}

// Returns 1 and leaves an empty cloud untouched. Otherwise, it filters a copy back into cloud,
// keeping points inside [min, max], or outside when negative is set.
int CropByAxis(pcl::PointCloud<pcl::PointXYZ>& cloud, const std::string& field, float min, float max, bool negative) {
  if (cloud.empty()) return 1;
  pcl::PassThrough<pcl::PointXYZ> pass;
  pass.setInputCloud(std::make_shared<pcl::PointCloud<pcl::PointXYZ>>(cloud));
  pass.setFilterFieldName(field);
  pass.setFilterLimits(min, max);
  pass.setNegative(negative);
  pass.filter(cloud);
  return 0;
}

// Keeps one point per occupied voxel. Each later point in a voxel replaces the chosen one with
// probability 1/count, so every point of a voxel is equally likely to stay. The fixed seed makes
// the choice repeatable. Output follows input order because chosen indices are sorted.
CalibPoints VoxelSample(const CalibPoints& points, float leaf) {
  struct Voxel {
    uint32_t count;
    size_t chosen;
  };
  std::unordered_map<int64_t, Voxel> voxels;
  std::minstd_rand0 generator(1);
  for (size_t i = 0; i < points.size(); ++i) {
    const Eigen::Vector3d& point = points[i];
    if (!Finite(point)) continue;  // no voxel for a point without a place
    const auto cell = [leaf](double value) {
      return static_cast<int32_t>(std::lround(value / static_cast<double>(leaf)));
    };
    // (X·2^21 + Y)·2^21 + Z in 64 bits; unsigned arithmetic wraps where the signed form would overflow.
    const uint64_t key = ((static_cast<uint64_t>(static_cast<int64_t>(cell(point.x()))) << 21) +
                          static_cast<uint64_t>(static_cast<int64_t>(cell(point.y()))))
                             << 21;
    // Cell indices are packed 21 bits apart, so distinct voxels keep distinct keys while the y and
    // z cell indices stay within ±2^20, about ±10 km at a 1 cm leaf.
    const int64_t id = static_cast<int64_t>(key + static_cast<uint64_t>(static_cast<int64_t>(cell(point.z()))));
    const auto found = voxels.find(id);
    if (found == voxels.end()) {
      voxels.emplace(id, Voxel{1, i});
      continue;
    }
    Voxel& voxel = found->second;
    ++voxel.count;
    if (std::uniform_int_distribution<uint32_t>(0, voxel.count - 1)(generator) == 0) voxel.chosen = i;
  }
  std::vector<size_t> chosen;
  chosen.reserve(voxels.size());
  for (const auto& entry : voxels) chosen.push_back(entry.second.chosen);
  std::sort(chosen.begin(), chosen.end());
  CalibPoints sample;
  sample.reserve(chosen.size());
  for (size_t index : chosen) sample.push_back(points[index]);
  return sample;
}

// Each row is [x y z 1]. The right singular vector of the smallest singular value is the unit (a,
// b, c, d) minimising the sum of squared a·x + b·y + c·z + d. An empty input returns null, and
// callers dereference only after a non-empty input.
std::shared_ptr<PlaneCoefficients> FitPlaneSvd(const CalibPoints& points) {
  if (points.empty()) return nullptr;
  Eigen::MatrixXf rows(static_cast<Eigen::Index>(points.size()), 4);
  for (size_t i = 0; i < points.size(); ++i) {
    rows.row(static_cast<Eigen::Index>(i)) << static_cast<float>(points[i].x()), static_cast<float>(points[i].y()),
        static_cast<float>(points[i].z()), 1.0f;
  }
  // V is 4 x 4 whatever the count (thin and full agree from four points on).
  const Eigen::JacobiSVD<Eigen::MatrixXf> svd(rows, Eigen::ComputeThinU | Eigen::ComputeFullV);
  const Eigen::Vector4f last = svd.matrixV().col(3);
  return std::make_shared<PlaneCoefficients>(PlaneCoefficients{last[0], last[1], last[2], last[3]});
}

std::vector<PlaneCandidate> FindPlaneCandidates(const CalibPoints& points) {
  std::vector<PlaneCandidate> candidates;
  if (points.empty()) return candidates;
  const CalibPoints sample = VoxelSample(points, kVoxelLeaf);
  if (sample.empty()) return candidates;

  std::random_device entropy;
  // The seeds come from a random device, so candidates vary between runs, unlike the fixed-seed
  // voxel choice.
  std::mt19937 engine(entropy());
  std::uniform_int_distribution<size_t> pick(0, sample.size() - 1);
  std::set<size_t> seeds;
  const size_t draws = std::min(sample.size(), kMaxSeeds);
  // The set drops repeated indices and visits seeds in increasing order.
  for (size_t k = 0; k < draws; ++k) seeds.insert(pick(engine));

  const pcl::PointCloud<pcl::PointXYZ>::Ptr cloud = CloudOf(sample);
  pcl::KdTreeFLANN<pcl::PointXYZ> tree(true);
  tree.setInputCloud(cloud);
  std::vector<PlaneCoefficients> planes;
  pcl::Indices found;
  std::vector<float> distances;
  for (size_t seed : seeds) {
    // A seed with fewer than ten sample points within 0.2 m gives no plane.
    if (tree.radiusSearch((*cloud)[seed], kSeedRadius, found, distances) < static_cast<int>(kMinPlanePoints)) continue;
    CalibPoints neighbourhood;
    neighbourhood.reserve(found.size());
    for (const auto index : found) neighbourhood.push_back(sample[static_cast<size_t>(index)]);
    planes.push_back(*FitPlaneSvd(neighbourhood));
  }
  for (const PlaneCoefficients& plane : planes) {
    PlaneCandidate candidate{plane, {}};
    const double norm = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // Inliers are counted over the whole sample, not just the seed's neighbourhood.
    for (const Eigen::Vector3d& point : sample) {
      const double distance =
          std::abs(plane[0] * point.x() + plane[1] * point.y() + plane[2] * point.z() + plane[3]) / norm;
      if (distance < kInlierDistance) candidate.inliers.push_back(point);
    }
    candidates.push_back(std::move(candidate));
  }
  // The candidate with the most inliers comes first; stable sorting keeps seed order among ties.
  std::stable_sort(candidates.begin(), candidates.end(), [](const PlaneCandidate& a, const PlaneCandidate& b) {
    return a.inliers.size() > b.inliers.size();
  });
  return candidates;
}

// Returns the inliers of the first-ranked candidate whose normal, turned toward +z, tilts less
// than 45° from vertical. Example: normal (0.5, 0, 0.866) tilts 30° and is taken. If no candidate
// qualifies, it returns an empty set.
CalibPoints PickHorizontalPlane(const std::vector<PlaneCandidate>& candidates) {
  for (const PlaneCandidate& candidate : candidates) {
    Eigen::Vector3d normal(candidate.plane[0], candidate.plane[1], candidate.plane[2]);
    if (normal.squaredNorm() > 0) normal /= normal.norm();
    if (normal.z() < 0) normal = -normal;
    const double tilt = std::atan2(std::sqrt(normal.x() * normal.x() + normal.y() * normal.y()), normal.z());
    if (tilt < kMaxFloorTilt) return candidate.inliers;
  }
  return {};
}

// Always returns a non-null pointer. It is empty when no finite points remain or no cluster
// reaches ten points; otherwise it holds the points of the biggest cluster.
std::shared_ptr<CalibPoints> LargestCluster(const CalibPoints& points) {
  auto largest = std::make_shared<CalibPoints>();
  CalibPoints finite;
  finite.reserve(points.size());
  for (const Eigen::Vector3d& point : points) {
    if (Finite(point)) finite.push_back(point);
  }
  if (finite.empty()) return largest;
  const pcl::PointCloud<pcl::PointXYZ>::Ptr cloud = CloudOf(finite);
  auto tree = std::make_shared<pcl::search::KdTree<pcl::PointXYZ>>(true);
  tree->setInputCloud(cloud);
  std::vector<pcl::PointIndices> clusters;
  pcl::EuclideanClusterExtraction<pcl::PointXYZ> extraction;
  extraction.setClusterTolerance(kClusterTolerance);
  extraction.setMinClusterSize(static_cast<pcl::uindex_t>(kMinPlanePoints));
  extraction.setMaxClusterSize(static_cast<pcl::uindex_t>(INT_MAX));
  extraction.setSearchMethod(tree);
  extraction.setInputCloud(cloud);
  extraction.extract(clusters);
  if (clusters.empty()) return largest;
  std::stable_sort(clusters.begin(), clusters.end(), [](const pcl::PointIndices& a, const pcl::PointIndices& b) {
    return a.indices.size() > b.indices.size();
  });
  largest->reserve(clusters.front().indices.size());
  for (const auto index : clusters.front().indices) largest->push_back(finite[static_cast<size_t>(index)]);
  return largest;
}
