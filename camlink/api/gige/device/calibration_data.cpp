#include "calibration_data.h"

#include <algorithm>

#include "config.h"

namespace SQAPI {
namespace {

// Reads the array under key into a zeroed scratch and copies at most capacity values to dest.
// False when the key holds no array; count is then left as it was.
bool ReadArray(std::string& json, const char* key, float* dest, int capacity, int& count, float* scratch) {
  std::fill(scratch, scratch + Config::kMaxIntrValues, 0.0f);
  int n = 0;
  if (Config::GetInstance().GetIntrJsonValue(json, key, scratch, n) != 0) return false;
  count = n;
  if (dest != nullptr) std::copy(scratch, scratch + std::min(n, capacity), dest);
  return true;
}

}  // namespace

bool DoublesToFloats(wire::Bytes block, float* out, size_t count) {
  if (count > block.size() / sizeof(double)) return false;
  for (size_t i = 0; i < count; ++i) {
    double value = 0;
    if (!wire::GetBytes(block, i * sizeof value, &value, sizeof value)) return false;
    out[i] = static_cast<float>(value);
  }
  return true;
}

void ReadCalibrationText(std::string& json, const CalibrationArrays& out) {
  float scratch[Config::kMaxIntrValues];
  int count = 0;
  ReadArray(json, "Intr_TOF", out.tof_intr, kIntrinsicsCount, count, scratch);
  ReadArray(json, "Intr_RGB", out.rgb_intr, kIntrinsicsCount, count, scratch);
  ReadArray(json, "RDtoRGB", out.rgb_extr, kExtrinsicsCount, count, scratch);
  ReadArray(json, "TDtoRGB", nullptr, 0, count, scratch);
  ReadArray(json, "RDtoVirtualTOF", out.virtual_extr, kExtrinsicsCount, count, scratch);
  ReadArray(json, "TDtoVirtualTOF", nullptr, 0, count, scratch);
  int tof_count = 0;
  ReadArray(json, "distCoeffs_TOF", out.dist_coeffs, kDistCoeffsCount, tof_count, scratch);
  int rgb_count = 0;
  ReadArray(json, "distCoeffs_RGB", nullptr, 0, rgb_count, scratch);
  // Positions tof_count..18 take the RGB values (none when the key is absent), then zeros.
  for (int i = tof_count; i < kDistCoeffsCount; ++i) {
    const int k = i - tof_count;
    out.dist_coeffs[i] = k < rgb_count ? scratch[k] : 0.0f;
  }
}

}  // namespace SQAPI
