// Camera intrinsics as the interface keeps them and the conversions between their forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qz_mat.h"

namespace SQAPI {

// The intrinsics of one sensor: {fx, fy, cx, cy, k[14]}.
struct IntrinsicsArray {
  float fx = 0, fy = 0, cx = 0, cy = 0;
  float k[14] = {0};
};
static_assert(sizeof(IntrinsicsArray) == 18 * sizeof(float), "18 floats");

// Camera matrix and distortion of one sensor; coefficients points into an IntrinsicsArray, which
// must outlive the record.
struct QzIntrinsicParameters {
  int width = 0;
  int height = 0;
  float K[9] = {0};
  int distortion_model = 0;  // 5, 14 or 15 (fisheye)
  float* coefficients = nullptr;
  uint8_t coefficient_count = 0;
};

// From a 3 x 3 camera matrix and a distortion record of doubles: the array is zeroed, then fx, fy,
// cx, cy from elements 0, 4, 2, 5 and the first min(rows x cols, 14) coefficients.
void IntrinsicFromMats(const QzMat& camera_matrix, const QzMat& distortion, IntrinsicsArray& out);

// The raw intrinsics and IMU extrinsics (12 floats at imu) that a calibration text's "Intrs" object
// gives. Absent keys change nothing; false (and nothing changed) when the text is not JSON, "Intrs" is
// not an object or a present key holds anything but numbers.
bool ApplyCalibrationText(const std::string& text, IntrinsicsArray& tof, IntrinsicsArray& rgb, float* imu);

// Every value of object[key] (array elements, object values, or the value itself) as floats. A value
// that is not a number throws the JSON library's type error; the values before it stay in out.
void ReadJsonFloats(std::vector<float>& out, const nlohmann::json& object, const std::string& key);

// Camera matrix, coefficient pointer, model and count (width and height are left alone): model 15
// with 4 coefficients when k[4] is above 100000, else 5 with 5 when k[5]..k[13] are all 0, else 14.
void IntrinsicToParameters(IntrinsicsArray& in, QzIntrinsicParameters& out);

}  // namespace SQAPI
