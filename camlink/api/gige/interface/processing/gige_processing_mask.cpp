// The host-processing mask of InterfaceGige: which steps the camera leaves to the host, by device
// type, firmware tag, the modes of the camera's functions and the host-processing feature 1070.
// Without the processing library the mask is 0 and the features that would need it are withdrawn.
#include "capability/dotted_version.h"
#include "capability/map_lock.h"
#include "gige_processing.h"
#include "interface_gige.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// Type 2002 firmware before this date does every step on the host.
constexpr const char* kHostProcessingTag = "_240614";
constexpr int kEveryStep = 0xFFFF;
constexpr int kFilterBit = 0x100;
constexpr int k3dBits = 0x0F;
constexpr int k2dBits = 0xF0;

// Mask bits in the order they are added: the feature whose mode 6 sets the bit, and the bit.
struct MaskRule {
  int feature;
  int bit;
};
constexpr MaskRule kMaskRules[] = {
    {QZ_BOOL_ENABLE_TOF_DISTANCETOZ, 0x1}, {QZ_INT_3D_BINNING_MODE, 0x2}, {QZ_BOOL_ENABLE_3D_UNDISTORT, 0x4},
    {QZ_BOOL_ENABLE_2D_TO_DEPTH, 0x8},     {QZ_BOOL_ENABLE_2D_TO_DEPTH, 0x40}, {QZ_INT_2D_BINNING_MODE, 0x10},
    {QZ_BOOL_ENABLE_2D_UNDISTORT, 0x20},
};
constexpr int kHostMode = 6;

}  // namespace

QZ_STATE InterfaceGige::init_process_mv_up(const std::string& tag) {
  QZLOG(DEBUG) << "init_process_mv_up";
  if (device_type_ == 2002 && FirmwareTagBefore(tag, kHostProcessingTag)) {
    // Without the library the no-library rule holds: mask 0, the camera's filters left as they are.
    if (!GigeProcessing::LibraryLoaded()) {
      WithdrawHostProcessing(kEveryStep);
      return QZ_SUCCESS;
    }
    processing_.set_host_mask(kEveryStep);
    SetCapability(TOF_E_MedianFilter, 0);
    SetCapability(TOF_E_RmFlyFilter, 0);
    return QZ_SUCCESS;
  }
  if (device_type_ == 4002) {
    processing_.set_host_mask(0);
    return QZ_SUCCESS;
  }
  if (capabilities_.new_firmware() || (device_type_ != 1003 && device_type_ != 6001)) return update_process_mv_up();
  processing_.set_host_mask(0);
  return QZ_SUCCESS;
}

QZ_STATE InterfaceGige::update_process_mv_up() {
  unsigned int calculate_up = 0;
  if (const std::shared_ptr<DeviceGige> device = Device()) {
    device->get_one_param(QZ_INT_CALCULATE_UP, calculate_up, false);
  }
  int mask = 0;
  {
    // Looking a mode up adds no entry.
    MapLock lock(feature_mode_mutex_);
    for (const MaskRule& rule : kMaskRules) {
      const auto it = feature_mode_.find(rule.feature);
      if ((it != feature_mode_.end() && it->second == kHostMode) || (calculate_up & rule.bit)) mask |= rule.bit;
    }
  }
  if ((mask & k3dBits) || (calculate_up & kFilterBit)) mask |= kFilterBit;

  if (!GigeProcessing::LibraryLoaded()) {
    WithdrawHostProcessing(mask);
    return QZ_SUCCESS;
  }
  processing_.set_host_mask(mask);
  QZLOG(WARNING) << device_name_ << " process_move_up:" << mask;
  return QZ_SUCCESS;
}

void InterfaceGige::WithdrawHostProcessing(int old) {
  const bool steps_3d = (old & k3dBits) != 0;
  const bool steps_2d = (old & k2dBits) != 0;
  {
    MapLock lock(feature_mode_mutex_);
    if (steps_3d) {
      for (int id : {QZ_BOOL_ENABLE_TOF_DISTANCETOZ, QZ_BOOL_ENABLE_3D_UNDISTORT, QZ_BOOL_ENABLE_2D_TO_DEPTH}) {
        feature_mode_[id] = 0;
      }
    }
    if (steps_2d) {
      for (int id : {QZ_BOOL_ENABLE_2D_UNDISTORT, QZ_BOOL_ENABLE_2D_TO_DEPTH}) feature_mode_[id] = 0;
    }
  }
  {
    MapLock lock(int_capability_mutex_);
    if (steps_3d) {
      for (int id : {QZ_INT_RGBD_ALIGN_MODE, QZ_INT_3D_BINNING_MODE}) int_capability_[id].set_enable = false;
    }
    if (steps_2d) {
      for (int id : {QZ_INT_RGBD_ALIGN_MODE, QZ_INT_2D_BINNING_MODE}) int_capability_[id].set_enable = false;
    }
  }
  processing_.set_host_mask(0);
  QZLOG(WARNING) << device_name_ << " old_process_move_up:" << old
                 << " but load datafuselib failed, so update process_move_up 0";
  QZLOG(WARNING) << device_name_ << " process_move_up:" << 0;
}

}  // namespace SQAPI
