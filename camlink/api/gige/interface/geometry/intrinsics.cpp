#include "intrinsics.h"

#include <algorithm>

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

}  // namespace

void IntrinsicFromMats(const QzMat& camera_matrix, const QzMat& distortion, IntrinsicsArray& out) {
  out = IntrinsicsArray{};
  if (camera_matrix.data) {
    const double* m = static_cast<const double*>(camera_matrix.data);
    out.fx = static_cast<float>(m[0]);
    out.fy = static_cast<float>(m[4]);
    out.cx = static_cast<float>(m[2]);
    out.cy = static_cast<float>(m[5]);
  }
  const long count = static_cast<long>(distortion.rows) * distortion.cols;
  if (distortion.data && count > 0) {
    const double* d = static_cast<const double*>(distortion.data);
    const long copied = std::min<long>(count, 14);
    for (long i = 0; i < copied; ++i) out.k[i] = static_cast<float>(d[i]);
  }
}

void ReadJsonFloats(std::vector<float>& out, const nlohmann::json& object, const std::string& key) {
  out.clear();
  const nlohmann::json& member = object.at(key);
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
  out.coefficients = in.k;
  if (in.k[4] > 100000.0f) {
    out.distortion_model = 15;
    out.coefficient_count = 4;
    return;
  }
  const bool five = std::all_of(in.k + 5, in.k + 14, [](float v) { return v == 0.0f; });
  out.distortion_model = five ? 5 : 14;
  out.coefficient_count = five ? 5 : 14;
}

}  // namespace SQAPI
