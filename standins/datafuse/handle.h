// The processing handle of the stand-in: set-up (intrinsics, extrinsics, ROI and binning, W5
// parameters) and the images of the current frame with the geometry each one has reached.
#pragma once

#include <mutex>
#include <string>

#include <opencv2/core.hpp>

#include "datafuse_types.h"

namespace standin {

// Distortion models: 5 (k1 k2 p1 p2 k3), 14 (OpenCV's rational, thin-prism and tilt terms), 15 fisheye.
constexpr int kModelBrownConrady = 5;
constexpr int kModelRational = 14;
constexpr int kModelFisheye = 15;

// Size and lens of one image: camera matrix K (3 x 3 double) and distortion D (1 x n double).
struct Geometry {
  int width = 0;
  int height = 0;
  cv::Mat K;
  cv::Mat D;
  int model = kModelBrownConrady;
  bool HasLens() const { return !K.empty(); }
};

struct RoiBinning {
  float scale = 1.f;    // zoom of the undistorted image (focal lengths times scale; <= 0 means 1)
  float binning = 1.f;  // 1, 0.5 or 0.25
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // ROI, bottom-right exclusive; x1 or y1 0: to that edge
};

// Answers of the entry points besides 0.
constexpr int kFailed = -1;
constexpr int kBadArgument = -4;

// Geometry flags of the Get calls.
constexpr int kFlagRoiBinning = 1;
constexpr int kFlagUndistort = 2;
constexpr int kFlagDepthToColour = 4;
constexpr int kFlagColourToDepth = 8;

struct Handle {
  std::mutex mutex;  // one call at a time on a handle (a frame may meet a geometry refresh)

  Geometry lens[2];       // by IMAGE_SELECT, as set up
  RoiBinning roi[2];      // by IMAGE_SELECT
  cv::Mat rotation = cv::Mat::eye(3, 3, CV_64F);       // 3-D camera to 2-D camera
  cv::Mat translation = cv::Mat::zeros(3, 1, CV_64F);
  INIT_W5ALGO_PARAMS w5{};
  std::string w5_calib1, w5_calib2;
  Geometry w5_lens;

  // The current frame; depth and amplitude share depth_geometry.
  cv::Mat depth, amplitude, colour;
  Geometry depth_geometry, colour_geometry;
  int colour_converted_by = -1;  // conversion code already applied to a YUV colour source
  cv::Mat previous_depth;        // for the temporal filter

  // Library-owned results handed out (kept one extra round, while a caller may still read them).
  cv::Mat handed[2][3];
  cv::Mat query_camera[2], query_distortion[2], query_rotation, query_translation;
  cv::Mat w5_result[2];  // this call's and the previous call's
  cv::Mat rays;          // cache of Rays(rays_geometry)
  Geometry rays_geometry;
  cv::Mat undistort_map[2];  // cache of the 3-D undistortion maps from undistort_from to undistort_to
  Geometry undistort_from, undistort_to;
};

// Same size, model and lens.
bool SameGeometry(const Geometry& a, const Geometry& b);

// Rays of g, from the handle's cache when g has not changed.
const cv::Mat& CachedRays(Handle& h, const Geometry& g);

// The ROI of an image in its own pixels: x, y, width, height (empty when nothing is left).
cv::Rect RoiOf(const RoiBinning& r, int width, int height);
// The geometry of select after the steps named by flags.
bool Processed(const Handle& h, IMAGE_SELECT select, int flags, Geometry* out);
// The step alone, on a geometry.
Geometry AfterRoiBinning(const Geometry& g, const RoiBinning& r);
Geometry AfterUndistort(const Geometry& g, const RoiBinning& r);
// The lens of a set-up geometry carried to an image of another size (scaled).
Geometry FitTo(const Geometry& g, int width, int height);

// Rays of every pixel: 3 floats (x, y on the normalised plane, z = 1 / sqrt(1 + x^2 + y^2)).
cv::Mat Rays(const Geometry& g);
// Undistorted normalised points of pixels (N x 1, 2 channels, float).
void UndistortPixels(const Geometry& g, const cv::Mat& pixels, cv::Mat* normalised);
// Pixels of 3-D points seen by g (N x 1, 2 channels, float).
void ProjectPoints(const Geometry& g, const cv::Mat& points, cv::Mat* pixels);

// Record <-> matrix. FromRecord shares the record's buffer; 0 x 0 for a record without data.
cv::Mat FromRecord(const QzMat& m);
QzMat ToRecord(const cv::Mat& m);
// A record of numbers (type 5 or 6) as doubles, rows x cols x channels of them; empty when not numbers.
cv::Mat NumbersOf(const QzMat& m);

Handle* Ensure(void** handle);

// The handle behind an entry point's opaque pointer.
inline Handle* Of(void* handle) { return static_cast<Handle*>(handle); }

}  // namespace standin
