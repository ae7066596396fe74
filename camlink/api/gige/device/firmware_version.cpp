/*
 * Derives capability flags and a verdict from a firmware version text. Everything from the first
 * '_' on is compared as plain text with the fixed suffix constants. A text with three or more dots
 * takes the four-part path, whose minimum depends on the model; any other text has the part before
 * its first dot compared with kMajorVersion. FirmwareTakesHostTime reads the resulting check.
 */
#include "firmware_version.h"

#include <algorithm>

namespace SQAPI {
namespace {

constexpr int kModelR5 = 2002;
constexpr const char* kMinimumSuffixR5 = "_230210";
constexpr const char* kMinimumSuffix = "_230307";
constexpr const char* kResendSuffix = "_230510";
constexpr const char* kTcpFileSuffix = "_230608";
constexpr const char* kAvoidIoSuffix = "_230626";
constexpr const char* kR5LowerBelow = "_230720";
constexpr const char* kAlgorSuffix = "_230318";
constexpr const char* kPregetSizeSuffix = "_230324";
constexpr const char* kNoTimeSuffix = "_230629";
constexpr const char* kMajorVersion = "V1";

}  // namespace

// Example: "V2.0_abc" gives the suffix "_abc", which sorts above every constant, so the three
// suffix flags are set. It has one dot, and "V2" compares above "V1", giving kMajorHigher.
FirmwareCheck CheckFirmwareVersion(const std::string& version, int device_type) {
  FirmwareCheck check;
  DeviceVersionFlags& f = check.flags;
  const size_t underscore = version.find('_');
  if (underscore == std::string::npos) {
    f.dev_ver_lower = true;
    check.verdict = FirmwareVerdict::kNoUnderscore;
    return check;
  }
  const std::string& suffix = check.suffix = version.substr(underscore);
  f.resend_req_enable = suffix >= kResendSuffix;
  f.tcpfile_transmission_enable = suffix >= kTcpFileSuffix;
  f.avoid_io_result_enable = suffix >= kAvoidIoSuffix;
  // Set before the verdict is known, so an accepted four-part version of model 2002 can still
  // carry dev_ver_lower.
  if (device_type == kModelR5 && suffix < kR5LowerBelow) f.dev_ver_lower = true;

  if (std::count(version.begin(), version.end(), '.') >= 3) {
    if (suffix < (device_type == kModelR5 ? kMinimumSuffixR5 : kMinimumSuffix)) {
      f.dev_ver_lower = true;
      check.verdict = FirmwareVerdict::kFourPartLower;
      return check;
    }
    f.support_algor = suffix >= kAlgorSuffix;
    f.support_preget_imagesize = suffix >= kPregetSizeSuffix;
    check.verdict = FirmwareVerdict::kFourPartOk;
    return check;
  }
  const size_t dot = version.find('.');
  if (dot == std::string::npos) {
    f.dev_ver_lower = true;
    check.verdict = FirmwareVerdict::kNoDot;
    return check;
  }
  const int major = version.compare(0, dot, kMajorVersion);
  if (major == 0) {
    f.support_algor = true;
    f.support_preget_imagesize = true;
    check.verdict = FirmwareVerdict::kMajorV1;
  } else if (major > 0) {
    check.verdict = FirmwareVerdict::kMajorHigher;
  } else {
    f.dev_ver_lower = true;
    check.verdict = FirmwareVerdict::kMajorLower;
  }
  return check;
}

bool FirmwareTakesHostTime(const FirmwareCheck& check, int device_type) {
  if (check.verdict != FirmwareVerdict::kFourPartOk && check.verdict != FirmwareVerdict::kMajorV1) return false;
  // Among the accepted versions, only models 1003 and 1005 at or above kNoTimeSuffix are left out.
  return !(check.suffix >= kNoTimeSuffix && (device_type == 1003 || device_type == 1005));
}

}  // namespace SQAPI
