// Reading of a main-family firmware version text ("1.4.0.0_240315", "V1.3_230101"): the capability
// flags it grants and the verdict of the version check. Pure: no device, no log.
#pragma once

#include <string>

#include "device_gige.h"

namespace SQAPI {

enum class FirmwareVerdict {
  kNoUnderscore,   // no '_' in the text: older than supported
  kFourPartLower,  // four-part version whose date suffix is below the model's minimum
  kFourPartOk,     // four-part version, accepted
  kNoDot,          // no '.' in the text
  kMajorV1,        // "V1.x": accepted
  kMajorHigher,    // major version above "V1": this SDK is too old
  kMajorLower,     // major version below "V1"
};

struct FirmwareCheck {
  DeviceVersionFlags flags;
  FirmwareVerdict verdict = FirmwareVerdict::kNoUnderscore;
  std::string suffix;  // from the first '_' to the end; empty without '_'
};

// Suffixes compare as plain text, so "_beta" sorts after every date.
FirmwareCheck CheckFirmwareVersion(const std::string& version, int device_type);

// Whether an accepted version gets the host time written.
bool FirmwareTakesHostTime(const FirmwareCheck& check, int device_type);

}  // namespace SQAPI
