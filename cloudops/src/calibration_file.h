#pragma once

#include <string>

#include <Eigen/Geometry>

namespace brevane {
namespace detail {

// The local time, "%Y-%m-%d/%H-%M-%S" with the folder separator, "%Y-%m-%d-%H-%M-%S" without.
std::string timeStampString(bool withSeparator);

// The name of a calibration result file written now: "<local time>_H.txt".
std::string calibrationFileName();

// Writes "# Calibrated At <name>" and the 4 x 4 matrix of the result (no line end after the
// last row) to the file name, replacing any file of that name. A file that cannot be written is
// reported on standard output and gives false.
bool writeCalibrationFile(const std::string& name, const Eigen::Affine3f& result);

}  // namespace detail
}  // namespace brevane
