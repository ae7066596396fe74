// Widget-free texts of the parameter push buttons: the calibration and IO state boxes, the name of
// a raw image, and a local depth-filter file made ready for the camera.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string>

#include "camera_wrapper.h"

// The name shown for a distortion model code: "RADTAN_5", "RADTAN_14", "FISHEYE", "SCARAMUZZA",
// any other code "UNDEFINE".
QString DistortionModelName(int model);

// The calibration text of the colour (6013) and depth (6014) intrinsics and the twelve extrinsic
// floats (6007), every number as "\t%.9f\r\n". When a record is missing: false, and *failure holds
// the warning naming every missing record.
bool CalibrationText(const CameraIntrinsics* rgb, const CameraIntrinsics* tof, const float* extrinsics,
                     QString* text, QString* failure);

// The IO state text of the input (1533) and output (1534) records: the lines of lines
// max(minimum, 1) to min(maximum, 31), "high" where bit i-1 of the value is set.
QString IoStatusText(const QzIntValueInfo& inputs, const QzIntValueInfo& outputs);

// The raw image's name without its extension: folder, the local time as yyyyMMdd_hhmmsszzz, "_R".
std::string RawImageName(const std::string& folder, const QDateTime& when);

// The bytes of a local filter file up to the first NUL, parsed and written back as compact JSON
// (strings kept as they are). Empty when the bytes are not a JSON object or array.
QString CompactFilterText(const QByteArray& bytes);
