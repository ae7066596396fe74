// The pointer features of the second family: the calibration reads.
#include <cmath>
#include <limits>

#include "feature_names.h"
#include "interface_varrik.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

constexpr int k2dIntrinsicsId = 6005;
constexpr int k3dIntrinsicsId = 6006;
constexpr int kExtrinsicsId = 6007;
constexpr int k2dNewIntrinsicsId = 6010;
constexpr int k3dNewIntrinsicsId = 6011;

// A double of the camera as a float: beyond the float range an infinity (the plain conversion of such
// a double is undefined).
float VarrikNarrow(double d) {
  if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(d);
}

}  // namespace

QZ_STATE InterfaceVarrik::GetPtrValue(int id, void** value) {
  QZLOG(INFO) << channel_.log_prefix << "Get " << FeatureText(id);
  void* scratch = nullptr;
  void*& out = value != nullptr ? *value : scratch;
  out = nullptr;
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QZ_STATE r = check(0, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  if (id == k2dNewIntrinsicsId) id = k2dIntrinsicsId;
  if (id == k3dNewIntrinsicsId) id = k3dIntrinsicsId;
  switch (id) {
    case k2dIntrinsicsId:
    case k3dIntrinsicsId:
    case kExtrinsicsId: {
      // Nine (or twelve) little-endian doubles, kept as floats in the device record.
      const size_t count = id == kExtrinsicsId ? 12 : 9;
      double read[12] = {0};
      r = DirectRead(id, read, static_cast<long>(count * sizeof(double)));
      if (r != QZ_SUCCESS) return r;
      float* into = id == k2dIntrinsicsId   ? device_info_.rgb_intr
                    : id == k3dIntrinsicsId ? device_info_.tof_intr
                                            : device_info_.tof_rgb_extr;
      for (size_t i = 0; i < count; ++i) into[i] = VarrikNarrow(read[i]);
      out = into;
      return QZ_SUCCESS;
    }
    default:
      QZLOG(WARNING) << channel_.log_prefix << FeatureText(id);
      return QZ_E_NOT_SUPPORT;
  }
}

}  // namespace SQAPI
