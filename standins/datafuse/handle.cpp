/*
 * Derives the geometry each image has after cropping, binning, undistortion or registration, and
 * converts between caller records and OpenCV matrices. Processed starts from a handle's set-up
 * lens and applies AfterRoiBinning, then AfterUndistort. When registration is asked for, it
 * instead takes the other camera's fully processed geometry. Rays turns a geometry into per-pixel
 * normalised rays, and CachedRays keeps the last result in the handle, rebuilding it only when
 * SameGeometry sees a change. The step functions clone K before editing it, so the handle's set-up
 * matrices are not written through a shared buffer.
 */
#include "handle.h"

#include <cmath>

#include <opencv2/calib3d.hpp>

namespace standin {

// Creates the handle on first use and stores it in *handle; later calls return the same object. A
// null handle pointer yields null.
Handle* Ensure(void** handle) {
  if (handle == nullptr) return nullptr;
  if (*handle == nullptr) *handle = new Handle();
  return static_cast<Handle*>(*handle);
}

// Negative corners clamp to 0, and corners beyond the image clamp to its edge; an x1 or y1 of 0 or
// below means the full extent. Example on 640 x 480 with x0 100 and x1 0: x runs from 100 to 640,
// width 540. A corner past the other gives size 0, never a negative one.
cv::Rect RoiOf(const RoiBinning& r, int width, int height) {
  const int x0 = std::min(std::max(r.x0, 0), width), y0 = std::min(std::max(r.y0, 0), height);
  const int x1 = r.x1 > 0 ? std::min(r.x1, width) : width, y1 = r.y1 > 0 ? std::min(r.y1, height) : height;
  return cv::Rect(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
}

Geometry AfterRoiBinning(const Geometry& g, const RoiBinning& r) {
  Geometry out = g;
  out.K = g.K.empty() ? cv::Mat() : g.K.clone();
  // A corner of 0 reaches the image's edge.
  const cv::Rect roi = RoiOf(r, g.width, g.height);
  const int x0 = roi.x, y0 = roi.y, width = roi.width, height = roi.height;
  // Binning outside (0, 1] counts as 1, which leaves size and lens unchanged.
  const double f = r.binning > 0.f && r.binning <= 1.f ? r.binning : 1.0;
  // Truncates: a 541-pixel-wide ROI at binning 0.5 gives 270 columns.
  out.width = static_cast<int>(width * f);
  out.height = static_cast<int>(height * f);
  if (!out.K.empty()) {
    // Pixel centres: a binned pixel covers 1/f source pixels.
    out.K.at<double>(0, 2) = (g.K.at<double>(0, 2) - x0 + 0.5) * f - 0.5;
    out.K.at<double>(1, 2) = (g.K.at<double>(1, 2) - y0 + 0.5) * f - 0.5;
    out.K.at<double>(0, 0) *= f;
    out.K.at<double>(1, 1) *= f;
  }
  return out;
}

Geometry AfterUndistort(const Geometry& g, const RoiBinning& r) {
  Geometry out = g;
  if (g.K.empty()) return out;
  out.K = g.K.clone();
  // Only focal lengths scale and the principal point is kept; the undistorted image has no
  // distortion left, hence five zero coefficients and the plain model.
  const double scale = r.scale > 0.f ? r.scale : 1.0;
  out.K.at<double>(0, 0) *= scale;
  out.K.at<double>(1, 1) *= scale;
  out.D = cv::Mat(1, 5, CV_64F, cv::Scalar(0));  // a new buffer: g.D may share its data
  out.model = kModelBrownConrady;
  return out;
}

Geometry FitTo(const Geometry& g, int width, int height) {
  // An unchanged size returns g itself, still sharing its K. Otherwise K scales per axis about
  // pixel centres: cx 319.5 going from 640 to 320 wide gives 320 * 0.5 - 0.5 = 159.5.
  if (g.width == width && g.height == height) return g;
  Geometry out = g;
  out.width = width;
  out.height = height;
  if (!g.K.empty() && g.width > 0 && g.height > 0) {
    out.K = g.K.clone();
    const double sx = double(width) / g.width, sy = double(height) / g.height;
    out.K.at<double>(0, 0) *= sx;
    out.K.at<double>(0, 2) = (g.K.at<double>(0, 2) + 0.5) * sx - 0.5;
    out.K.at<double>(1, 1) *= sy;
    out.K.at<double>(1, 2) = (g.K.at<double>(1, 2) + 0.5) * sy - 0.5;
  }
  return out;
}

bool Processed(const Handle& h, IMAGE_SELECT select, int flags, Geometry* out) {
  // Index 1 is the 2-D camera; any other select, invalid values included, reads index 0.
  const int s = select == IMAGE_SELECT_2D ? 1 : 0;
  // A camera that was never set up has width 0 and fails here.
  if (h.lens[s].width <= 0 || h.lens[s].height <= 0) return false;
  Geometry g = h.lens[s];
  if (flags & kFlagRoiBinning) g = AfterRoiBinning(g, h.roi[s]);
  if (flags & kFlagUndistort) g = AfterUndistort(g, h.roi[s]);
  // A registered image takes the other image's geometry (ROI, binning and undistortion applied).
  const int other = 1 - s;
  // Depth is registered to colour, or colour to depth; the other flag on the same image is
  // ignored. The other image's ROI, binning and undistortion all apply, whatever the remaining
  // flags ask.
  if ((s == 0 && (flags & kFlagDepthToColour)) || (s == 1 && (flags & kFlagColourToDepth))) {
    if (h.lens[other].width <= 0 || h.lens[other].height <= 0) return false;
    g = AfterUndistort(AfterRoiBinning(h.lens[other], h.roi[other]), h.roi[other]);
  }
  *out = g;
  return true;
}

void UndistortPixels(const Geometry& g, const cv::Mat& pixels, cv::Mat* normalised) {
  if (g.model == kModelFisheye) {
    cv::fisheye::undistortPoints(pixels, *normalised, g.K, g.D);
  } else {
    cv::undistortPoints(pixels, *normalised, g.K, g.D);
  }
}

void ProjectPoints(const Geometry& g, const cv::Mat& points, cv::Mat* pixels) {
  const cv::Mat zero = cv::Mat::zeros(3, 1, CV_64F);
  if (g.model == kModelFisheye) {
    cv::fisheye::projectPoints(points, *pixels, zero, zero, g.K, g.D);
  } else {
    cv::projectPoints(points, zero, zero, g.K, g.D, *pixels);
  }
}

cv::Mat Rays(const Geometry& g) {
  // One pixel per row in row-major order, as (column, row) float pairs, the layout the undistort
  // calls take.
  cv::Mat pixels(g.width * g.height, 1, CV_32FC2);
  for (int i = 0; i < g.height; ++i) {
    for (int j = 0; j < g.width; ++j) pixels.at<cv::Vec2f>(i * g.width + j) = cv::Vec2f(float(j), float(i));
  }
  cv::Mat normalised;
  UndistortPixels(g, pixels, &normalised);
  cv::Mat rays(g.height, g.width, CV_32FC3);
  for (int k = 0; k < g.width * g.height; ++k) {
    const cv::Vec2f p = normalised.at<cv::Vec2f>(k);
    // Index k maps back to row k / width and column k % width; the third value is the cosine of
    // the ray's angle to the optical axis.
    rays.at<cv::Vec3f>(k / g.width, k % g.width) =
        cv::Vec3f(p[0], p[1], float(1.0 / std::sqrt(1.0 + double(p[0]) * p[0] + double(p[1]) * p[1])));
  }
  return rays;
}

namespace {
// Two empty matrices match, while an empty and a non-empty one do not; otherwise size, type and
// every element must be exactly equal.
bool SameMat(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  return a.size == b.size && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}
}  // namespace

bool SameGeometry(const Geometry& a, const Geometry& b) {
  return a.width == b.width && a.height == b.height && a.model == b.model && SameMat(a.K, b.K) && SameMat(a.D, b.D);
}

const cv::Mat& CachedRays(Handle& h, const Geometry& g) {
  // The cache is rebuilt when empty or when any field of g differs. The returned reference points
  // into the handle, so a later call with another geometry overwrites it.
  if (h.rays.empty() || !SameGeometry(h.rays_geometry, g)) {
    h.rays = Rays(g);
    h.rays_geometry = g;
  }
  return h.rays;
}

cv::Mat FromRecord(const QzMat& m) {
  // Rejects missing data, non-positive sizes, channel counts above OpenCV's limit and depths
  // outside OpenCV's 0 to 6. The result wraps the record's buffer without copying, so the record's
  // memory must outlive it.
  if (m.data == nullptr || m.rows <= 0 || m.cols <= 0 || m.channels <= 0 || m.channels > CV_CN_MAX) return cv::Mat();
  if (m.type < 0 || m.type > 6) return cv::Mat();
  return cv::Mat(m.rows, m.cols, CV_MAKETYPE(m.type, m.channels), m.data);
}

QzMat ToRecord(const cv::Mat& m) {
  // An empty matrix gives a 0 x 0 record with one channel and no data; otherwise the record points
  // at m's buffer, which must stay alive while the record is read.
  QzMat r{0, 0, 0, 1, nullptr, 0};
  if (m.empty()) return r;
  r.rows = m.rows;
  r.cols = m.cols;
  r.type = m.depth();
  r.channels = m.channels();
  r.data = m.data;
  return r;
}

cv::Mat NumbersOf(const QzMat& m) {
  // Only float and double records count as numbers. All elements across rows, columns and channels
  // flatten into one row of doubles in a new buffer, independent of the record.
  if (m.type != CV_32F && m.type != CV_64F) return cv::Mat();
  cv::Mat numbers = FromRecord(m);
  if (numbers.empty()) return cv::Mat();
  cv::Mat out;
  numbers.reshape(1, 1).convertTo(out, CV_64F);
  return out;  // 1 x n
}

}  // namespace standin
