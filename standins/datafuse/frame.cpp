// Per-frame calls: source images in, processing steps on them, library-owned results out.
#include <cmath>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "call_log.h"
#include "datafuse.h"
#include "handle.h"

using standin::Geometry;
using standin::Handle;
using standin::kBadArgument;
using standin::kFailed;
using standin::Of;

namespace {



// The set-up lens carried to an image of the given size; size only when no lens is set up.
Geometry LensFor(const Geometry& lens, int width, int height) {
  if (lens.width <= 0 || lens.height <= 0) {
    Geometry g;
    g.width = width;
    g.height = height;
    return g;
  }
  return standin::FitTo(lens, width, height);
}

// A 1-channel 8-bit colour source of 1.5 x the lens height is YV12.
bool IsYv12(const Handle& h) {
  return h.colour.channels() == 1 && h.colour.depth() == CV_8U && h.lens[1].height > 0 &&
         h.colour.rows == h.lens[1].height * 3 / 2 && h.colour.rows != h.lens[1].height;
}

// Geometric steps work on grey or BGR pixels: a YUV source is converted first (the conversion the
// processing chain asks for later is then already done).
bool ColourForGeometry(Handle& h) {
  int code = -1;
  if (h.colour.channels() == 2 && h.colour.depth() == CV_8U) code = cv::COLOR_YUV2BGR_UYVY;
  if (IsYv12(h)) code = cv::COLOR_YUV2RGB_YV12;
  if (code < 0) return true;
  try {
    cv::Mat converted;
    cv::cvtColor(h.colour, converted, code);
    h.colour = converted;
    h.colour_converted_by = code;
  } catch (const cv::Exception&) {
    return false;
  }
  return true;
}

cv::Mat Crop(const cv::Mat& m, const cv::Rect& roi, double f, int interpolation) {
  if (m.empty()) return m;
  const cv::Mat cut = m(roi);
  cv::Mat out;
  const cv::Size size(static_cast<int>(roi.width * f), static_cast<int>(roi.height * f));
  if (size == cut.size()) return cut.clone();
  cv::resize(cut, out, size, 0, 0, interpolation);
  return out;
}

// Depth and amplitude are remapped without interpolation (no mixed depths at edges); the maps are
// kept while the geometries stay.
cv::Mat UndistortNearest(Handle& h, const cv::Mat& m, const Geometry& from, const Geometry& to) {
  if (m.empty()) return m;
  cv::Mat* map = h.undistort_map;
  if (map[0].empty() || !standin::SameGeometry(h.undistort_from, from) || !standin::SameGeometry(h.undistort_to, to)) {
    const cv::Size size(to.width, to.height);
    if (from.model == standin::kModelFisheye) {
      cv::fisheye::initUndistortRectifyMap(from.K, from.D, cv::Mat::eye(3, 3, CV_64F), to.K, size, CV_32FC1, map[0],
                                           map[1]);
    } else {
      cv::initUndistortRectifyMap(from.K, from.D, cv::Mat(), to.K, size, CV_32FC1, map[0], map[1]);
    }
    h.undistort_from = from;
    h.undistort_to = to;
  }
  cv::Mat out;
  cv::remap(m, out, map[0], map[1], cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar());
  return out;
}

// Median filter of a 16-bit image: sizes 3 and 5 only.
cv::Mat Median(const cv::Mat& m, int size) {
  cv::Mat out;
  cv::medianBlur(m, out, size);
  return out;
}

int Level(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return (it != object.end() && it->is_number()) ? static_cast<int>(it->get<double>()) : 0;
}

// The depth image after the filters that the filter text switches on.
bool Filter(Handle& h, const nlohmann::json& j) {
  cv::Mat depth = h.depth.clone();
  const auto simple = j.find("filter_simple");
  if (simple != j.end() && simple->is_object()) {
    const int level = Level(*simple, "filter_level");
    if (level > 0) depth = Median(depth, level > 1 ? 5 : 3);
  }
  const auto module = j.find("filter_module");
  if (module != j.end() && module->is_object()) {
    const int smooth = Level(*module, "smooth_level");
    if (smooth > 0) depth = Median(depth, smooth > 1 ? 5 : 3);
    const int noise = Level(*module, "noise_level");
    if (noise > 0) {
      // Flying pixels: far from the median of their neighbourhood (tolerance shrinks with the level).
      const cv::Mat median = Median(depth, 3);
      const double tolerance = 0.1 / noise;
      for (int i = 0; i < depth.rows; ++i) {
        for (int k = 0; k < depth.cols; ++k) {
          const double d = depth.at<uint16_t>(i, k), m = median.at<uint16_t>(i, k);
          if (d > 0 && std::abs(d - m) > tolerance * d) depth.at<uint16_t>(i, k) = 0;
        }
      }
    }
    const int fill = Level(*module, "fill_level");
    if (fill > 0) {
      // Holes take the nearest surface of their neighbourhood (smallest non-zero depth).
      for (int pass = 0; pass < fill; ++pass) {
        const cv::Mat source = depth.clone();
        for (int i = 0; i < depth.rows; ++i) {
          for (int k = 0; k < depth.cols; ++k) {
            if (source.at<uint16_t>(i, k) != 0) continue;
            uint16_t best = 0;
            for (int di = -1; di <= 1; ++di) {
              for (int dk = -1; dk <= 1; ++dk) {
                const int y = i + di, x = k + dk;
                if (y < 0 || x < 0 || y >= depth.rows || x >= depth.cols) continue;
                const uint16_t v = source.at<uint16_t>(y, x);
                if (v != 0 && (best == 0 || v < best)) best = v;
              }
            }
            depth.at<uint16_t>(i, k) = best;
          }
        }
      }
    }
    const int time = Level(*module, "time_level");
    if (time > 0 && h.previous_depth.size == depth.size) {
      // Running mean over frames, weight of the past growing with the level.
      for (int i = 0; i < depth.rows; ++i) {
        for (int k = 0; k < depth.cols; ++k) {
          const int p = h.previous_depth.at<uint16_t>(i, k), d = depth.at<uint16_t>(i, k);
          if (p != 0 && d != 0) depth.at<uint16_t>(i, k) = static_cast<uint16_t>((p * time + d) / (time + 1));
        }
      }
    }
    h.previous_depth = depth;
  }
  h.depth = depth;
  return true;
}

// Depth pixels seen from the 2-D camera: (column, row, Z) of every depth pixel with a depth.
struct Seen {
  int row, col;
  cv::Point2f pixel;
  float z;
};

bool SeeDepthFromColour(Handle& h, const Geometry& colour, std::vector<Seen>* seen) {
  if (h.depth.empty() || !h.depth_geometry.HasLens() || !colour.HasLens()) return false;
  const cv::Mat& rays = standin::CachedRays(h, h.depth_geometry);
  std::vector<cv::Point3d> points;
  std::vector<Seen> pixels;
  const cv::Matx33d r(reinterpret_cast<const double*>(h.rotation.data));
  const cv::Vec3d t(h.translation.at<double>(0), h.translation.at<double>(1), h.translation.at<double>(2));
  for (int i = 0; i < h.depth.rows; ++i) {
    for (int k = 0; k < h.depth.cols; ++k) {
      const double z = h.depth.at<uint16_t>(i, k);
      if (z <= 0) continue;
      const cv::Vec3f& ray = rays.at<cv::Vec3f>(i, k);
      const cv::Vec3d p = r * cv::Vec3d(ray[0] * z, ray[1] * z, z) + t;
      if (p[2] <= 0) continue;
      points.emplace_back(p[0], p[1], p[2]);
      pixels.push_back(Seen{i, k, cv::Point2f(), static_cast<float>(p[2])});
    }
  }
  if (!points.empty()) {
    cv::Mat projected;
    standin::ProjectPoints(colour, cv::Mat(points).reshape(3), &projected);
    for (size_t n = 0; n < pixels.size(); ++n) pixels[n].pixel = projected.at<cv::Point2d>(static_cast<int>(n));
  }
  *seen = std::move(pixels);
  return true;
}

// The 2-D geometry that depth is registered to: the held colour image's, else the set-up one.
Geometry ColourTarget(const Handle& h) {
  if (!h.colour.empty()) return h.colour_geometry;
  return standin::AfterUndistort(standin::AfterRoiBinning(h.lens[1], h.roi[1]), h.roi[1]);
}

int DepthToColour(void* handle, bool dense) {
  if (handle == nullptr) return kBadArgument;
  Handle& h = *Of(handle);
  std::lock_guard<std::mutex> lock(h.mutex);
  const Geometry target = ColourTarget(h);
  std::vector<Seen> seen;
  if (!SeeDepthFromColour(h, target, &seen)) return kFailed;
  cv::Mat depth = cv::Mat::zeros(target.height, target.width, CV_16UC1);
  cv::Mat amplitude = h.amplitude.empty() ? cv::Mat() : cv::Mat::zeros(target.height, target.width, h.amplitude.type());
  for (const Seen& s : seen) {
    const int u = cvRound(s.pixel.x), v = cvRound(s.pixel.y);
    if (u < 0 || v < 0 || u >= target.width || v >= target.height) continue;
    const uint16_t z = static_cast<uint16_t>(std::min(s.z, 65535.f));
    uint16_t& d = depth.at<uint16_t>(v, u);
    if (d != 0 && d <= z) continue;  // the nearer surface hides the farther one
    d = z;
    if (!amplitude.empty()) amplitude.at<uint16_t>(v, u) = h.amplitude.at<uint16_t>(s.row, s.col);
  }
  if (dense) {
    // The 2-D image has more pixels than the depth image: close the gaps between projected points.
    const cv::Mat d0 = depth.clone(), a0 = amplitude.empty() ? cv::Mat() : amplitude.clone();
    for (int i = 0; i < depth.rows; ++i) {
      for (int k = 0; k < depth.cols; ++k) {
        if (d0.at<uint16_t>(i, k) != 0) continue;
        uint16_t best = 0;
        int by = 0, bx = 0;
        for (int di = -1; di <= 1; ++di) {
          for (int dk = -1; dk <= 1; ++dk) {
            const int y = i + di, x = k + dk;
            if (y < 0 || x < 0 || y >= depth.rows || x >= depth.cols) continue;
            const uint16_t v = d0.at<uint16_t>(y, x);
            if (v != 0 && (best == 0 || v < best)) best = v, by = y, bx = x;
          }
        }
        if (best == 0) continue;
        depth.at<uint16_t>(i, k) = best;
        if (!amplitude.empty()) amplitude.at<uint16_t>(i, k) = a0.at<uint16_t>(by, bx);
      }
    }
  }
  h.depth = depth;
  h.amplitude = amplitude;
  h.depth_geometry = target;
  return 0;
}

// Depth with distance turned into Z along the rays of g (16-bit, saturated).
cv::Mat DistanceToZ(const cv::Mat& depth, const cv::Mat& rays, int offset, int min_depth, int max_depth) {
  cv::Mat out = cv::Mat::zeros(depth.size(), CV_16UC1);
  for (int i = 0; i < depth.rows; ++i) {
    for (int k = 0; k < depth.cols; ++k) {
      const uint16_t d = depth.at<uint16_t>(i, k);
      if (d == 0) continue;  // no measurement
      const double z = std::trunc(d * static_cast<double>(rays.at<cv::Vec3f>(i, k)[2]) + offset);
      if (z < min_depth || z > max_depth || z <= 0) continue;
      out.at<uint16_t>(i, k) = static_cast<uint16_t>(std::min(z, 65535.0));
    }
  }
  return out;
}

void Fill(QzMat* record, const cv::Mat& m) {
  if (record != nullptr) *record = standin::ToRecord(m);
}

// W5 source image and the lens of the W5 depth image.
bool W5Source(Handle& h, const QzMat& source, cv::Mat* depth, Geometry* lens) {
  const cv::Mat m = standin::FromRecord(source);
  if (m.empty() || m.type() != CV_16UC1) return false;
  *depth = m;
  *lens = LensFor(h.w5_lens.HasLens() ? h.w5_lens : h.lens[0], m.cols, m.rows);
  return true;
}

// Keeps this call's result and the previous one (which a caller may still be reading).
const cv::Mat& KeepW5(Handle& h, const cv::Mat& result) {
  h.w5_result[1] = h.w5_result[0];
  h.w5_result[0] = result;
  return h.w5_result[0];
}

// The W5 depth image as Z (16-bit) or as a point cloud into a library-owned record; distance becomes Z
// first when params ask for it.
int W5Convert(void* handle, const QzMat& source, QzMat* destination, const REALTIME_W5ALGO_PARAMS& params,
              bool cloud) {
  if (handle == nullptr || destination == nullptr) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  cv::Mat depth;
  Geometry lens;
  if (!W5Source(*h, source, &depth, &lens)) return kBadArgument;
  if ((params.distance_to_z != 0 || cloud) && !lens.HasLens()) return kFailed;
  const cv::Mat z = params.distance_to_z != 0 ? DistanceToZ(depth, standin::CachedRays(*h, lens), 0, 0, 65535)
                                              : depth.clone();
  if (!cloud) {
    *destination = standin::ToRecord(KeepW5(*h, z));
    return 0;
  }
  const cv::Mat& rays = standin::CachedRays(*h, lens);
  cv::Mat points = cv::Mat::zeros(depth.size(), CV_32FC3);
  for (int i = 0; i < z.rows; ++i) {
    for (int k = 0; k < z.cols; ++k) {
      const float d = z.at<uint16_t>(i, k);
      if (d <= 0) continue;
      const cv::Vec3f& ray = rays.at<cv::Vec3f>(i, k);
      points.at<cv::Vec3f>(i, k) = cv::Vec3f(ray[0] * d, ray[1] * d, d);
    }
  }
  *destination = standin::ToRecord(KeepW5(*h, points));
  return 0;
}

}  // namespace

DATAFUSE_API int SetSrcImage(void* handle, QzMat depth, QzMat amplitude, QzMat colour) {
  DATAFUSE_ENTER("SetSrcImage", handle, depth, amplitude, colour);
  if (handle == nullptr) return kBadArgument;
  const cv::Mat d = standin::FromRecord(depth), a = standin::FromRecord(amplitude), c = standin::FromRecord(colour);
  if ((!d.empty() && d.type() != CV_16UC1) || (!a.empty() && a.type() != CV_16UC1)) return kBadArgument;
  if (!d.empty() && !a.empty() && d.size() != a.size()) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  h->depth = d.clone();
  h->amplitude = a.clone();
  h->colour = c.clone();
  h->colour_converted_by = -1;
  const cv::Mat& shape = !d.empty() ? d : a;
  h->depth_geometry = LensFor(h->lens[0], shape.cols, shape.rows);
  const int colour_rows = IsYv12(*h) ? c.rows * 2 / 3 : c.rows;
  h->colour_geometry = LensFor(h->lens[1], c.cols, colour_rows);
  return 0;
}

DATAFUSE_API int GetDstImage(void* handle, QzMat* depth, QzMat* amplitude, QzMat* colour) {
  DATAFUSE_ENTER("GetDstImage", handle, depth, amplitude, colour);
  if (handle == nullptr) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  const cv::Mat current[3] = {h->depth, h->amplitude, h->colour};
  for (int i = 0; i < 3; ++i) {
    h->handed[1][i] = h->handed[0][i];
    h->handed[0][i] = current[i];
  }
  Fill(depth, h->depth);
  Fill(amplitude, h->amplitude);
  Fill(colour, h->colour);
  return 0;
}

DATAFUSE_API int ApplyDepthToZ(void* handle, int offset, int min_depth, int max_depth) {
  DATAFUSE_ENTER("ApplyDepthToZ", handle, offset, min_depth, max_depth);
  if (handle == nullptr) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  if (h->depth.empty() || !h->depth_geometry.HasLens()) return kFailed;
  h->depth = DistanceToZ(h->depth, standin::CachedRays(*h, h->depth_geometry), offset, min_depth, max_depth);
  return 0;
}

// Filters of the filter text: "filter_simple" {"filter_level"} a median; "filter_module" {"smooth_level"
// a median, "noise_level" flying pixels out, "fill_level" holes filled, "time_level" a running mean}.
DATAFUSE_API int ApplyFilter(void* handle, const char* filter_json, bool flag) {
  DATAFUSE_ENTER("ApplyFilter", handle, filter_json, flag);
  if (handle == nullptr || filter_json == nullptr) return kBadArgument;
  const std::string text = filter_json;
  const nlohmann::json j = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return kFailed;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  if (h->depth.empty()) return kFailed;
  return Filter(*h, j) ? 0 : kFailed;
}

DATAFUSE_API int ApplyRoiAndBinning(void* handle, IMAGE_SELECT select) {
  DATAFUSE_ENTER("ApplyRoiAndBinning", handle, select);
  if (handle == nullptr || (select != IMAGE_SELECT_3D && select != IMAGE_SELECT_2D)) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  const standin::RoiBinning& r = h->roi[select];
  const double f = r.binning > 0.f && r.binning <= 1.f ? r.binning : 1.0;
  if (select == IMAGE_SELECT_3D) {
    if (h->depth.empty() && h->amplitude.empty()) return kFailed;
    const cv::Rect roi = standin::RoiOf(r, h->depth_geometry.width, h->depth_geometry.height);
    if (roi.empty() || static_cast<int>(roi.width * f) < 1 || static_cast<int>(roi.height * f) < 1) return kFailed;
    h->depth = Crop(h->depth, roi, f, cv::INTER_NEAREST);
    h->amplitude = Crop(h->amplitude, roi, f, cv::INTER_NEAREST);
    h->depth_geometry = standin::AfterRoiBinning(h->depth_geometry, r);
    return 0;
  }
  if (h->colour.empty() || !ColourForGeometry(*h)) return kFailed;
  const cv::Rect roi = standin::RoiOf(r, h->colour.cols, h->colour.rows);
  if (roi.empty() || static_cast<int>(roi.width * f) < 1 || static_cast<int>(roi.height * f) < 1) return kFailed;
  h->colour = Crop(h->colour, roi, f, cv::INTER_AREA);
  h->colour_geometry = standin::AfterRoiBinning(h->colour_geometry, r);
  return 0;
}

DATAFUSE_API int ApplyUndistort(void* handle, IMAGE_SELECT select) {
  DATAFUSE_ENTER("ApplyUndistort", handle, select);
  if (handle == nullptr || (select != IMAGE_SELECT_3D && select != IMAGE_SELECT_2D)) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  try {
    if (select == IMAGE_SELECT_3D) {
      if ((h->depth.empty() && h->amplitude.empty()) || !h->depth_geometry.HasLens()) return kFailed;
      const Geometry to = standin::AfterUndistort(h->depth_geometry, h->roi[0]);
      h->depth = UndistortNearest(*h, h->depth, h->depth_geometry, to);
      h->amplitude = UndistortNearest(*h, h->amplitude, h->depth_geometry, to);
      h->depth_geometry = to;
      return 0;
    }
    if (h->colour.empty() || !h->colour_geometry.HasLens() || !ColourForGeometry(*h)) return kFailed;
    const Geometry& from = h->colour_geometry;
    const Geometry to = standin::AfterUndistort(from, h->roi[1]);
    cv::Mat out;
    if (from.model == standin::kModelFisheye) {
      cv::fisheye::undistortImage(h->colour, out, from.K, from.D, to.K);
    } else {
      cv::undistort(h->colour, out, from.K, from.D, to.K);
    }
    h->colour = out;
    h->colour_geometry = to;
  } catch (const cv::Exception&) {
    return kFailed;
  }
  return 0;
}

// cv::cvtColor with the given code; a YUV source that a geometric step already converted with this
// code stays as it is.
DATAFUSE_API int ApplyConvertColor(void* handle, int code) {
  DATAFUSE_ENTER("ApplyConvertColor", handle, code);
  if (handle == nullptr) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  if (h->colour.empty()) return kFailed;
  if (h->colour_converted_by == code) return 0;
  try {
    cv::Mat out;
    cv::cvtColor(h->colour, out, code);
    h->colour = out;
    h->colour_converted_by = code;
    h->colour_geometry = LensFor(h->colour_geometry, out.cols, out.rows);
  } catch (const cv::Exception&) {
    return kFailed;
  }
  return 0;
}

// Depth (and amplitude) registered into the 2-D image's geometry, gaps between points closed.
DATAFUSE_API int ApplyRgbD(void* handle) {
  DATAFUSE_ENTER("ApplyRgbD", handle);
  return DepthToColour(handle, true);
}

// As ApplyRgbD, each depth pixel at its one projected point only.
DATAFUSE_API int ApplyRgbDSparse(void* handle) {
  DATAFUSE_ENTER("ApplyRgbDSparse", handle);
  return DepthToColour(handle, false);
}

// The 2-D image registered into the depth image's geometry: each depth pixel takes the colour it is seen
// with; pixels without depth are 0.
DATAFUSE_API int ApplyRgbtoD(void* handle) {
  DATAFUSE_ENTER("ApplyRgbtoD", handle);
  if (handle == nullptr) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  if (h->colour.empty() || !ColourForGeometry(*h)) return kFailed;
  std::vector<Seen> seen;
  if (!SeeDepthFromColour(*h, h->colour_geometry, &seen)) return kFailed;
  cv::Mat out = cv::Mat::zeros(h->depth.size(), h->colour.type());
  const size_t bytes = h->colour.elemSize();
  for (const Seen& s : seen) {
    const int u = cvRound(s.pixel.x), v = cvRound(s.pixel.y);
    if (u < 0 || v < 0 || u >= h->colour.cols || v >= h->colour.rows) continue;
    std::memcpy(out.ptr(s.row, s.col), h->colour.ptr(v, u), bytes);
  }
  h->colour = out;
  h->colour_geometry = h->depth_geometry;
  return 0;
}

DATAFUSE_API int W5DepthtoZ(void* handle, QzMat source, QzMat* destination, REALTIME_W5ALGO_PARAMS params) {
  DATAFUSE_ENTER("W5DepthtoZ", handle, source, destination, params);
  return W5Convert(handle, source, destination, params, false);
}

// Three floats per pixel (x, y, Z in the depth's unit); (0, 0, 0) where there is no depth.
DATAFUSE_API int W5GetPointCloud(void* handle, QzMat source, QzMat* destination, REALTIME_W5ALGO_PARAMS params) {
  DATAFUSE_ENTER("W5GetPointCloud", handle, source, destination, params);
  return W5Convert(handle, source, destination, params, true);
}
