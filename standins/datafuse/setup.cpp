// Set-up calls of the processing handle and the geometry queries.
#include <nlohmann/json.hpp>

#include "call_log.h"
#include "datafuse.h"
#include "handle.h"

using standin::Geometry;
using standin::Handle;
using standin::kBadArgument;
using standin::kFailed;
using standin::Of;

namespace {


// Only these three models are accepted; any other value makes LensFrom fail.
bool ValidModel(int model) {
  return model == standin::kModelBrownConrady || model == standin::kModelRational || model == standin::kModelFisheye;
}

// A lens from a camera-matrix record (3 x 3 numbers) and a distortion record (any count; none allowed).
bool LensFrom(const QzMat& camera, const QzMat& distortion, int width, int height, int model, Geometry* out) {
  // The camera record needs exactly nine float or double values, in any shape. A distortion record
  // without data stands for five zeros, while a present one of another type fails.
  const cv::Mat k = standin::NumbersOf(camera);
  if (k.total() != 9 || width <= 0 || height <= 0) return false;
  cv::Mat d = distortion.data != nullptr ? standin::NumbersOf(distortion) : cv::Mat(1, 5, CV_64F, cv::Scalar(0));
  if (d.empty()) return false;
  // A negative model is inferred from the coefficient count: more than five picks the rational
  // model, so 8 coefficients become 14 with zero padding.
  if (model < 0) model = d.total() > 5 ? standin::kModelRational : standin::kModelBrownConrady;
  if (!ValidModel(model)) return false;
  // OpenCV takes 4, 5, 8, 12 or 14 coefficients (4 for the fisheye model): pad or cut to that count.
  const int wanted = model == standin::kModelFisheye ? 4 : model == standin::kModelRational ? 14 : 5;
  // Extra coefficients are dropped: 5 given to the fisheye model keep the first 4, while 5 given
  // with model 14 leave the last 9 zero.
  cv::Mat coefficients = cv::Mat::zeros(1, wanted, CV_64F);
  for (int i = 0; i < wanted && i < static_cast<int>(d.total()); ++i) coefficients.at<double>(i) = d.at<double>(i);
  out->width = width;
  out->height = height;
  out->K = k.reshape(1, 3).clone();
  out->D = coefficients;
  out->model = model;
  return true;
}

bool ExtrinsicsFrom(const QzMat& rotation, const QzMat& translation, cv::Mat* r, cv::Mat* t) {
  // When both records lack data, r and t stay empty, which InitRgb reads as keeping the current
  // extrinsics. When only one lacks data, its empty numbers fail the count check below.
  if (rotation.data == nullptr && translation.data == nullptr) return true;  // keep what is set
  const cv::Mat rn = standin::NumbersOf(rotation), tn = standin::NumbersOf(translation);
  if (rn.total() != 9 || tn.total() != 3) return false;
  *r = rn.reshape(1, 3).clone();
  *t = tn.reshape(1, 3).clone();
  return true;
}

int InitTof(void** handle, QzMat camera, QzMat distortion, int width, int height, int model) {
  Geometry lens;
  // All arguments are validated before the handle is created or locked, so a bad argument creates
  // no handle and leaves an existing one untouched.
  if (!LensFrom(camera, distortion, width, height, model, &lens)) return kBadArgument;
  Handle* h = standin::Ensure(handle);
  if (h == nullptr) return kBadArgument;
  std::lock_guard<std::mutex> lock(h->mutex);
  h->lens[0] = lens;
  return 0;
}

int InitRgb(void** handle, QzMat camera, QzMat distortion, QzMat rotation, QzMat translation, int width, int height,
            int model) {
  Geometry lens;
  cv::Mat r, t;
  if (!LensFrom(camera, distortion, width, height, model, &lens)) return kBadArgument;
  // Extrinsics are checked before anything is stored, so a failure leaves both lens and extrinsics
  // as they were.
  if (!ExtrinsicsFrom(rotation, translation, &r, &t)) return kBadArgument;
  Handle* h = standin::Ensure(handle);
  if (h == nullptr) return kBadArgument;
  std::lock_guard<std::mutex> lock(h->mutex);
  h->lens[1] = lens;
  // An empty r means no extrinsic records were given; the handle keeps its identity rotation and
  // zero translation, or whatever was set earlier.
  if (!r.empty()) {
    h->rotation = r;
    h->translation = t;
  }
  return 0;
}

// "Intrs" of a calibration text: camera matrix (9 numbers) and coefficients of one camera.
bool LensFromJson(const nlohmann::json& intrs, const char* matrix_key, const char* coefficient_key, int width,
                  int height, Geometry* out, bool* present) {
  *present = false;
  const auto m = intrs.find(matrix_key);
  // A missing matrix key is not an error: present stays false, and the caller decides whether that
  // camera was required.
  if (m == intrs.end()) return true;
  *present = true;
  // Once the matrix is present the size must be positive, so a text naming a camera while its
  // width is 0 fails the whole call.
  if (!m->is_array() || m->size() != 9 || width <= 0 || height <= 0) return false;
  std::vector<double> k, d;
  for (const auto& v : *m) {
    if (!v.is_number()) return false;
    k.push_back(v.get<double>());
  }
  const auto c = intrs.find(coefficient_key);
  if (c != intrs.end()) {
    if (!c->is_array()) return false;
    for (const auto& v : *c) {
      if (!v.is_number()) return false;
      // Coefficients past 14 are still type-checked but not kept.
      if (d.size() < 14) d.push_back(v.get<double>());
    }
  }
  // The vectors are wrapped as 3 x 3 and n x 1 double records without copying; LensFrom clones
  // what it keeps, so the vectors may go out of scope on return. With no coefficients the record
  // has null data, which LensFrom turns into five zeros, and model -1 lets it infer the model.
  QzMat camera{3, 3, CV_64F, 1, k.data(), 0};
  QzMat distortion{static_cast<int>(d.size()), 1, CV_64F, 1, d.empty() ? nullptr : d.data(), 0};
  return LensFrom(camera, distortion, width, height, -1, out);
}

// The "Intrs" object of a calibration text; null when the text is not such a text.
const nlohmann::json* IntrsOf(const nlohmann::json& j) {
  // Text that failed to parse arrives as a discarded JSON value, which is not an object, so it
  // yields null here.
  if (!j.is_object()) return nullptr;
  const auto it = j.find("Intrs");
  return (it != j.end() && it->is_object()) ? &*it : nullptr;
}


// Library-owned copy of K and D into two records.
void HandOut(const Geometry& g, cv::Mat* k, cv::Mat* d, QzMat* camera, QzMat* distortion) {
  *k = g.K.empty() ? cv::Mat() : g.K.clone();
  *d = g.D.empty() ? cv::Mat() : g.D.reshape(1, static_cast<int>(g.D.total())).clone();
  // The records point at the clones held in the handle, so they stay readable until the same slot
  // is filled again; D goes out as an n x 1 column.
  if (camera != nullptr) *camera = standin::ToRecord(*k);
  if (distortion != nullptr) *distortion = standin::ToRecord(*d);
}

// Either registration flag means both images lie in one camera frame.
bool Registered(int flags) { return (flags & (standin::kFlagDepthToColour | standin::kFlagColourToDepth)) != 0; }

}  // namespace

DATAFUSE_API int InitTofIntriMat(void** handle, QzMat camera, QzMat distortion, int width, int height) {
  DATAFUSE_ENTER("InitTofIntriMat", static_cast<const void*>(handle), camera, distortion, width, height);
  // A model of -1 lets LensFrom infer the model from the coefficient count.
  return InitTof(handle, camera, distortion, width, height, -1);
}

DATAFUSE_API int InitTofIntriMatWithdistortModel(void** handle, QzMat camera, QzMat distortion, int width, int height,
                                                 int model) {
  DATAFUSE_ENTER("InitTofIntriMatWithdistortModel", static_cast<const void*>(handle), camera, distortion, width,
                 height, model);
  return InitTof(handle, camera, distortion, width, height, model);
}

DATAFUSE_API int InitRgbIntriMat(void** handle, QzMat camera, QzMat distortion, QzMat rotation, QzMat translation,
                                 int width, int height) {
  DATAFUSE_ENTER("InitRgbIntriMat", static_cast<const void*>(handle), camera, distortion, rotation, translation,
                 width, height);
  return InitRgb(handle, camera, distortion, rotation, translation, width, height, -1);
}

DATAFUSE_API int InitRgbIntriMatWithdistortModel(void** handle, QzMat camera, QzMat distortion, QzMat rotation,
                                                 QzMat translation, int width, int height, int model) {
  DATAFUSE_ENTER("InitRgbIntriMatWithdistortModel", static_cast<const void*>(handle), camera, distortion, rotation,
                 translation, width, height, model);
  return InitRgb(handle, camera, distortion, rotation, translation, width, height, model);
}

// Intrinsics from a calibration text's "Intrs": "Intr_TOF"/"distCoeffs_TOF" and "Intr_RGB"/"distCoeffs_RGB".
// Non-zero when the text is no such text or a camera it describes has no size.
DATAFUSE_API int InitIntriFromJsonString(void** handle, const char* calib_json, int tof_width, int tof_height,
                                         int rgb_width, int rgb_height) {
  DATAFUSE_ENTER("InitIntriFromJsonString", static_cast<const void*>(handle), calib_json, tof_width, tof_height,
                 rgb_width, rgb_height);
  if (handle == nullptr || calib_json == nullptr) return kBadArgument;
  // Parsing does not throw: malformed text yields a discarded value, which IntrsOf rejects, so the
  // call returns kFailed.
  const nlohmann::json j = nlohmann::json::parse(calib_json, nullptr, false);
  const nlohmann::json* intrs = IntrsOf(j);
  if (intrs == nullptr) return kFailed;
  Geometry tof, rgb;
  bool has_tof = false, has_rgb = false;
  // Both cameras are checked before anything is stored. The RGB intrinsics may be absent, but the
  // TOF intrinsics may not.
  if (!LensFromJson(*intrs, "Intr_TOF", "distCoeffs_TOF", tof_width, tof_height, &tof, &has_tof)) return kFailed;
  if (!LensFromJson(*intrs, "Intr_RGB", "distCoeffs_RGB", rgb_width, rgb_height, &rgb, &has_rgb)) return kFailed;
  if (!has_tof) return kFailed;
  // handle was checked to be non-null above, so Ensure returns a valid handle here.
  Handle* h = standin::Ensure(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  h->lens[0] = tof;
  // A text without RGB intrinsics leaves the colour lens as it was.
  if (has_rgb) h->lens[1] = rgb;
  return 0;
}

DATAFUSE_API int InitRoiAndBinning(void** handle, IMAGE_SELECT select, float scale, float binning, int x0, int y0,
                                   int x1, int y1) {
  DATAFUSE_ENTER("InitRoiAndBinning", static_cast<const void*>(handle), select, scale, binning, x0, y0, x1, y1);
  // select indexes roi directly, so only the two known values may pass.
  if (select != IMAGE_SELECT_3D && select != IMAGE_SELECT_2D) return kBadArgument;
  // Any binning in (0, 1] passes; NaN fails because the comparison is negated.
  if (!(binning > 0.f && binning <= 1.f)) return kBadArgument;
  // An x1 or y1 of 0 means to the edge, and a nonzero one must lie past its start. Corners beyond
  // the image are not checked here because RoiOf clamps them later. scale is not checked either,
  // and AfterUndistort treats a value of 0 or below as 1.
  if (x0 < 0 || y0 < 0 || (x1 != 0 && x1 <= x0) || (y1 != 0 && y1 <= y0)) return kBadArgument;
  Handle* h = standin::Ensure(handle);
  if (h == nullptr) return kBadArgument;
  std::lock_guard<std::mutex> lock(h->mutex);
  h->roi[select] = standin::RoiBinning{scale, binning, x0, y0, x1, y1};
  return 0;
}

// The W5 calibration texts; a text with "Intrs" gives the lens of the W5 depth image.
DATAFUSE_API int InitW5Params_JsonString(void** handle, const char* calib2, const char* calib1,
                                         INIT_W5ALGO_PARAMS params) {
  DATAFUSE_ENTER("InitW5Params_JsonString", static_cast<const void*>(handle), calib2, calib1, params);
  if (handle == nullptr || calib1 == nullptr || calib2 == nullptr) return kBadArgument;
  if (params.tof_width <= 0 || params.tof_height <= 0) return kBadArgument;
  Geometry lens;
  // calib1 is parsed first. The first text with a TOF matrix sets the lens, and the lens.K.empty
  // test skips the later one. Texts that do not parse or lack "Intrs" are passed over, not
  // rejected.
  for (const char* text : {calib1, calib2}) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    const nlohmann::json* intrs = IntrsOf(j);
    bool present = false;
    if (intrs != nullptr && lens.K.empty() &&
        !LensFromJson(*intrs, "Intr_TOF", "distCoeffs_TOF", params.tof_width, params.tof_height * 2, &lens,
                      &present)) {
      return kFailed;
    }
  }
  Handle* h = standin::Ensure(handle);
  // The texts are copied into strings, so the caller may free its buffers after the call. When
  // neither text gives a lens, w5_lens is stored empty.
  std::lock_guard<std::mutex> lock(h->mutex);
  h->w5 = params;
  h->w5_calib1 = calib1;
  h->w5_calib2 = calib2;
  h->w5_lens = lens;
  return 0;
}

DATAFUSE_API int ReleaseHandle(void** handle) {
  DATAFUSE_ENTER("ReleaseHandle", static_cast<const void*>(handle));
  if (handle == nullptr || *handle == nullptr) return kBadArgument;
  // *handle is reset to null, so releasing the same pointer again returns kBadArgument instead of
  // deleting a second time.
  delete Of(*handle);
  *handle = nullptr;
  return 0;
}

DATAFUSE_API int GetImageSize(void* handle, IMAGE_SELECT select, int* width, int* height, int flags) {
  DATAFUSE_ENTER("GetImageSize", handle, select, static_cast<const void*>(width), static_cast<const void*>(height),
                 flags);
  if (handle == nullptr || width == nullptr || height == nullptr) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  Geometry g;
  // Returns kFailed for a camera that was never set up, or for a registration whose target camera
  // is missing.
  if (!Processed(*h, select, flags, &g)) return kFailed;
  *width = g.width;
  *height = g.height;
  return 0;
}

namespace {
// K and D of select after the steps of flags, as library-owned records; the model too when asked.
int Intrinsic(void* handle, IMAGE_SELECT select, QzMat* camera, QzMat* distortion, int* model, int flags) {
  // select is checked because it indexes the query slots.
  if (handle == nullptr || (select != IMAGE_SELECT_3D && select != IMAGE_SELECT_2D)) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  Geometry g;
  // A geometry that has a size but no K also fails.
  if (!Processed(*h, select, flags, &g) || !g.HasLens()) return kFailed;
  // Each select has its own slot, so querying one camera leaves the records already handed out for
  // the other intact.
  HandOut(g, &h->query_camera[select], &h->query_distortion[select], camera, distortion);
  if (model != nullptr) *model = g.model;
  return 0;
}
}  // namespace

DATAFUSE_API int GetIntrinsicGeneric(void* handle, IMAGE_SELECT select, QzMat* camera, QzMat* distortion, int* model,
                                     int flags) {
  DATAFUSE_ENTER("GetIntrinsicGeneric", handle, select, camera, distortion, static_cast<const void*>(model), flags);
  return Intrinsic(handle, select, camera, distortion, model, flags);
}

DATAFUSE_API int GetIntrinsic(void* handle, IMAGE_SELECT select, QzMat* camera, QzMat* distortion, int flags) {
  DATAFUSE_ENTER("GetIntrinsic", handle, select, camera, distortion, flags);
  return Intrinsic(handle, select, camera, distortion, nullptr, flags);
}

// Once one image is registered to the other, both lie in one camera: identity and no translation.
DATAFUSE_API int GetExtrinsicParameters(void* handle, double* rotation, double* translation, int flags) {
  DATAFUSE_ENTER("GetExtrinsicParameters", handle, static_cast<const void*>(rotation),
                 static_cast<const void*>(translation), flags);
  if (handle == nullptr || rotation == nullptr || translation == nullptr) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  // Registered images get identity and zero. Otherwise the stored extrinsics are copied row-major
  // into the caller's 9 and 3 doubles.
  const cv::Mat r = Registered(flags) ? cv::Mat(cv::Mat::eye(3, 3, CV_64F)) : h->rotation;
  const cv::Mat t = Registered(flags) ? cv::Mat(3, 1, CV_64F, cv::Scalar(0)) : h->translation;
  for (int i = 0; i < 9; ++i) rotation[i] = r.at<double>(i / 3, i % 3);
  for (int i = 0; i < 3; ++i) translation[i] = t.at<double>(i);
  return 0;
}

DATAFUSE_API int GetExtrinsic(void* handle, QzMat* rotation, QzMat* translation, int flags) {
  DATAFUSE_ENTER("GetExtrinsic", handle, rotation, translation, flags);
  if (handle == nullptr || rotation == nullptr || translation == nullptr) return kBadArgument;
  Handle* h = Of(handle);
  std::lock_guard<std::mutex> lock(h->mutex);
  // The clones keep the handed-out records apart from a later InitRgb, which replaces h->rotation.
  // Each call replaces the previous query matrices, so earlier records of this call become
  // invalid.
  h->query_rotation = Registered(flags) ? cv::Mat(cv::Mat::eye(3, 3, CV_64F)) : h->rotation.clone();
  h->query_translation = Registered(flags) ? cv::Mat(3, 1, CV_64F, cv::Scalar(0)) : h->translation.clone();
  *rotation = standin::ToRecord(h->query_rotation);
  *translation = standin::ToRecord(h->query_translation);
  return 0;
}
