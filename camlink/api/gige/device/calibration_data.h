// Calibration data of a main-family camera: blocks of little-endian doubles and the calibration JSON
// texts of the two-TOF model, turned into the float arrays of the device record. Pure: no device.
#pragma once

#include <cstddef>
#include <string>

#include "wire_bytes.h"

namespace SQAPI {

// count doubles of the block (host byte order) into count floats; false, with out unchanged, when the
// block holds fewer than count doubles.
bool DoublesToFloats(wire::Bytes block, float* out, size_t count);

// Where the arrays of one camera's calibration text go, with their capacities.
struct CalibrationArrays {
  float* tof_intr;      // 18
  float* rgb_intr;      // 18
  float* rgb_extr;      // 12
  float* virtual_extr;  // 12
  float* dist_coeffs;   // 19: the TOF coefficients, then the RGB ones
};

constexpr int kIntrinsicsCount = 18;
constexpr int kExtrinsicsCount = 12;
constexpr int kDistCoeffsCount = 19;

// Copies each array of the text into the first elements of its destination, never more than the
// destination holds; an absent key leaves its destination as it was. The RGB coefficients follow the
// TOF ones; the positions after them become 0.
void ReadCalibrationText(std::string& json, const CalibrationArrays& out);

}  // namespace SQAPI
