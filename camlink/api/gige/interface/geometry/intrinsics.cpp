/*
 * Converts camera calibration between forms: a camera matrix and coefficients into
 * IntrinsicsArray, IntrinsicsArray into the K matrix and distortion model of
 * QzIntrinsicParameters, and JSON calibration text into the 3-D, 2-D and IMU records. The JSON
 * paths check each value's type before reading it. ApplyCalibrationText works on copies and writes
 * back only when every member it reads is well formed.
 */
#include "intrinsics.h"

#include <algorithm>
#include <functional>

#include "json_read.h"

namespace SQAPI {
namespace {

// The value as a float; anything but a number (a boolean too) raises the library's type error.
float NumberOf(const nlohmann::json& value) {
  if (!value.is_number()) {
    throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
                                             &value);
  }
  return value.get<float>();
}

// The numbers of a JSON array, or false when it is not an array of numbers.
bool Numbers(const nlohmann::json& value, std::vector<float>& out) {
  // A non-array leaves out untouched, but a non-number partway through leaves out partly filled.
  if (!value.is_array()) return false;
  out.clear();
  for (const auto& v : value) {
    if (!v.is_number()) return false;
    out.push_back(v.get<float>());
  }
  return true;
}

}  // namespace

void IntrinsicFromMats(const QzMat& camera_matrix, const QzMat& distortion, IntrinsicsArray& out) {
  out = IntrinsicsArray{};
  if (camera_matrix.data) {
    // Read as a row-major 3x3 of doubles: fx at 0, cx at 2, fy at 4, cy at 5.
    const double* m = static_cast<const double*>(camera_matrix.data);
    out.fx = static_cast<float>(m[0]);
    out.fy = static_cast<float>(m[4]);
    out.cx = static_cast<float>(m[2]);
    out.cy = static_cast<float>(m[5]);
  }
  const long count = static_cast<long>(distortion.rows) * distortion.cols;
  if (distortion.data && count > 0) {
    const double* d = static_cast<const double*>(distortion.data);
    // At most 14 coefficients are taken; extra ones are dropped, and missing ones stay zero from
    // the reset above.
    const long copied = std::min<long>(count, 14);
    for (long i = 0; i < copied; ++i) out.k[i] = static_cast<float>(d[i]);
  }
}

void ReadJsonFloats(std::vector<float>& out, const nlohmann::json& object, const std::string& key) {
  out.clear();
  const nlohmann::json& member = object.at(key);
  // Arrays and objects give one float per element, a scalar gives one float, and at() throws when
  // the key is absent.
  if (member.is_array() || member.is_object()) {
    for (const auto& value : member) out.push_back(NumberOf(value));
    return;
  }
  out.push_back(NumberOf(member));
}

void IntrinsicToParameters(IntrinsicsArray& in, QzIntrinsicParameters& out) {
  std::fill(std::begin(out.K), std::end(out.K), 0.0f);
  out.K[0] = in.fx;
  out.K[2] = in.cx;
  out.K[4] = in.fy;
  out.K[5] = in.cy;
  out.K[8] = 1.0f;
  // coefficients points into in.k, so out refers to in's storage rather than holding its own copy.
  out.coefficients = in.k;
  // A fifth coefficient above 100000 selects model 15 with four coefficients. Otherwise the model
  // is 5 when k[5] to k[13] are all zero, else 14.
  if (in.k[4] > 100000.0f) {
    out.distortion_model = 15;
    out.coefficient_count = 4;
    return;
  }
  const bool five = std::all_of(in.k + 5, in.k + 14, [](float v) { return v == 0.0f; });
  out.distortion_model = five ? 5 : 14;
  out.coefficient_count = five ? 5 : 14;
}

bool ApplyCalibrationText(const std::string& text, IntrinsicsArray& tof, IntrinsicsArray& rgb, float* imu) {
  nlohmann::json j;
  try {
    j = ParseWholeJsonText(text);
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  if (!j.is_object()) return false;
  const auto intrs = j.find("Intrs");
  // Text without Intrs changes nothing and still counts as success.
  if (intrs == j.end()) return true;
  if (!intrs->is_object()) return false;
  IntrinsicsArray new_tof = tof, new_rgb = rgb;
  float new_imu[12];
  std::copy(imu, imu + 12, new_imu);
  std::vector<float> v;
  // An absent key is skipped. A present one must be an array of numbers, or the whole update
  // fails; it is parsed into the shared v before apply runs.
  const auto member = [&](const char* key, const std::function<void()>& apply) {
    const auto it = intrs->find(key);
    if (it == intrs->end()) return true;
    if (!Numbers(*it, v)) return false;
    apply();
    return true;
  };
  const auto matrix = [&](IntrinsicsArray& a) {
    // A matrix of other than 9 numbers is ignored without failing.
    if (v.size() != 9) return;
    a.fx = v[0];
    a.fy = v[4];
    a.cx = v[2];
    a.cy = v[5];
  };
  const auto coefficients = [&](IntrinsicsArray& a) {
    // Overwrites only the first min(size, 14) coefficients; the rest keep their old values.
    std::copy(v.begin(), v.begin() + std::min<size_t>(v.size(), 14), a.k);
  };
  // The && chain stops at the first malformed member. An IMU array of other than 12 numbers is
  // ignored without failing.
  const bool ok = member("Intr_imu", [&] { if (v.size() == 12) std::copy(v.begin(), v.end(), new_imu); }) &&
                  member("Intr_TOF", [&] { matrix(new_tof); }) &&
                  member("distCoeffs_TOF", [&] { coefficients(new_tof); }) &&
                  member("Intr_RGB", [&] { matrix(new_rgb); }) &&
                  member("distCoeffs_RGB", [&] { coefficients(new_rgb); });
  if (!ok) return false;
  // The copies reach the callers' records only after every member passed.
  tof = new_tof;
  rgb = new_rgb;
  std::copy(new_imu, new_imu + 12, imu);
  return true;
}

}  // namespace SQAPI
