// The one writer of camera features, the command operation and the raw register write.
#include "feature_names.h"
#include "gige_capabilities.h"
#include "id_sets.h"
#include "interface_gige.h"
#include "map_lock.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// Features the camera must not change while it streams.
constexpr int kRefusedWhileStreaming[] = {1025, 1027, 1045, 1053, 1069, 1070, 1075, 1077,
                                          1503, 1736, 1737, 3009, 3016, 3018, 3019, 3106};
// Features after whose write the image geometry is refreshed.
constexpr int kGeometryFeatures[] = {1025, 1027, 1045, 1062, 1077, 1503, 3007, 3009,
                                     3015, 3016, 1520, 1736, 1737, 3106};

// Bits of the host-processing feature 1070: the 3-D steps with the depth filter, and the two 2-D steps.
constexpr unsigned kHost3dSteps = 0x10E;
constexpr unsigned kHost2dSteps = 0x30;
constexpr unsigned kHost3dCleared = 0xFFF0;

}  // namespace

unsigned GigeCapabilities::AdjustHostProcessing(unsigned value) {
  unsigned adjusted = value;
  if (value & kHost3dSteps) {
    bool binning_node = false;
    {
      // The mode lock is held only for this lookup and is released before the warning is logged.
      MapLock lock(owner_.feature_mode_mutex_);
      binning_node = owner_.feature_mode_.count(QZ_INT_3D_BINNING_MODE) != 0;
    }
    if (binning_node) {
      adjusted |= kHost3dSteps;
    } else {
      adjusted &= kHost3dCleared;
      QZLOG(WARNING) << Name()
                     << " device feature capility has no QZ_INT_3D_BINNING_MODE node, not support tof algor move up";
    }
  }
  if (value & kHost2dSteps) adjusted |= kHost2dSteps;
  return adjusted;
}

// Flow of a write: the guard (present, open, connected), the refusals while streaming, the 1070
// adjustment, the device write, the per-id follow-ups, then the geometry refresh. Any guard
// failure code is passed back unchanged.
QZ_STATE GigeCapabilities::SetCapability(int id, unsigned value) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = owner_.Guard(QZ_LOG_PLACE, sites, "SetCapability",
                                        kCheckPresent | kCheckOpen | kCheckConnected, device);
  if (checked != QZ_SUCCESS) return checked;

  // These ids are refused only while the device streams. When it is stopped they go through.
  if (device->is_started() && InIds(kRefusedWhileStreaming, id)) {
    QZLOG(ERROR) << Name() << " stop stream first ";
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  // The adjusted value is what reaches the camera and what the success line logs.
  if (id == QZ_INT_CALCULATE_UP) value = AdjustHostProcessing(value);

  const bool written = device->enabled_capability(id, value);
  // A failed write ends here, with no follow-ups and no refresh.
  if (!written) {
    QZLOG(ERROR) << Name() << " SetCapability, type:" << FeatureText(id) << " value:" << value
                 << " bret:" << written;
    return QZ_E_DEVICE_ERROR;
  }

  if (id == QZ_BOOL_ENABLE_TOF_DISTANCETOZ) {
    InitDepthDataType();
  } else if (id == QZ_INT_ALGORITHM_MODE) {
    owner_.frames_.set_algor_mode(static_cast<int>(value));
  } else if (id == QZ_INT_2D_ENCODE_TYPE) {
    // Both records are rebuilt from the cached 2-D shape; nothing here changes channels_2d_ or
    // data_type_2d_.
    SetIntCapEntry(QZ_INT_2D_IMAGE_CHANNEL, 1, 3, channels_2d_, false);
    SetIntCapEntry(QZ_INT_2D_IMAGE_DATA_TYPE, 0, 5, data_type_2d_, false);
  } else if (id == QZ_INT_CALCULATE_UP) {
    owner_.update_process_mv_up();
  }
  // A failed refresh is returned even though the device write has already succeeded.
  if (id == QZ_INT_CALCULATE_UP || InIds(kGeometryFeatures, id)) {
    const QZ_STATE refreshed = owner_.UpdateParams(false, 0);
    if (refreshed != QZ_SUCCESS) return refreshed;
  }
  QZLOG(INFO) << Name() << " Set type:" << FeatureText(id) << " value:" << value << " success";
  return QZ_SUCCESS;
}

QZ_STATE GigeCapabilities::SetCmd(int id) {
  constexpr int kFetchTimeoutMs = 1000;
  // The three fetch commands skip the mode check and the mode lock entirely.
  if (id == QZ_CMD_GET_NEW_FRAME) return owner_.GetNewFrame(kFetchTimeoutMs);
  if (id == QZ_CMD_GET_NEW_FRAME_3D) return owner_.GetNewFrame3D(kFetchTimeoutMs);
  if (id == QZ_CMD_GET_NEW_FRAME_2D) return owner_.GetNewFrame2D(kFetchTimeoutMs);

  // The mode lock stays held across the write, as for a bool feature.
  MapLock lock(owner_.feature_mode_mutex_);
  if (owner_.feature_mode_.count(id) == 0) {
    QZLOG(WARNING) << Name() << " not support this type:" << FeatureText(id);
    return QZ_W_NOT_SUPPORT;
  }
  // Every other command is written with the value 1, and the mode lock is still held during the
  // write.
  return SetCapability(id, 1);
}

QZ_STATE GigeCapabilities::SetRegValue(unsigned& address, unsigned& value) {
  constexpr int kAckTimeoutMs = 300;
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  // Unlike SetCapability, the guard here does not check that the device is connected.
  const QZ_STATE checked = owner_.Guard(QZ_LOG_PLACE, sites, "SetRegValue", kCheckPresent | kCheckOpen, device);
  if (checked != QZ_SUCCESS) return checked;
  // A write that is not acknowledged within 300 ms gives QZ_ERROR.
  return device->set_reg<unsigned int>(address, value, kAckTimeoutMs) ? QZ_SUCCESS : QZ_ERROR;
}

bool GigeCapabilities::is_onboard_algor_device(int device_type) {
  switch (device_type) {
    case 2002:
    case 2101:
    case 2108:
    case 2110:
    case 2201:
      return true;
    default:
      return false;
  }
}

}  // namespace SQAPI
