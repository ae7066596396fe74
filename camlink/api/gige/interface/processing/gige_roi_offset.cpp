// SetRoIOffset: the region of interest of the depth image on the camera, clipped to the image at the
// current binning, followed by the image-geometry refresh.
#include <algorithm>

#include "capability/map_lock.h"
#include "interface_gige.h"
#include "qz_log.h"

namespace SQAPI {

// Reads the unbinned full depth size from the max_value of the width and height capabilities; a
// missing capability gives 0 for that side.
void InterfaceGige::FullDepthSize(int& width, int& height) {
  MapLock lock(int_capability_mutex_);
  const auto w = int_capability_.find(QZ_INT_3D_IMAGE_WIDTH);
  const auto h = int_capability_.find(QZ_INT_3D_IMAGE_HEIGHT);
  width = w != int_capability_.end() ? w->second.max_value : 0;
  height = h != int_capability_.end() ? h->second.max_value : 0;
}

QZ_STATE InterfaceGige::SetRoIOffset(int offset_x, int offset_y, int width, int height, int reserved) {
  static GuardSites sites;
  static RepeatLogSite streaming_site;
  std::shared_ptr<DeviceGige> device;
  // Checks run in order: present and open, then not streaming, then connected.
  QZ_STATE checked = Guard(QZ_LOG_PLACE, sites, "SetRoIOffset", kCheckPresent | kCheckOpen, device);
  if (checked != QZ_SUCCESS) return checked;
  if (!GuardCheckAt(QZ_LOG_PLACE, streaming_site, !device->is_started(), "SetRoIOffset", device_name_,
                    " device has start stream, please stop it before set roi ")) {
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  checked = Guard(QZ_LOG_PLACE, sites, "SetRoIOffset", kCheckConnected, device);
  if (checked != QZ_SUCCESS) return checked;

  QzIntValueInfo work_mode{};
  // A failed work-mode read does not block; only a successful read with a nonzero value is
  // refused.
  if (GetIntValue(QZ_INT_WORK_MODE, &work_mode, true) == QZ_SUCCESS && work_mode.cur_value != 0) {
    QZLOG(ERROR) << device_name_ << " switch QZ_INT_WORK_MODE to KEEP_HEARTBEAT first";
    return QZ_E_SETTING_NOT_ALLOWED;
  }
  unsigned int calibration = 0;
  device->get_one_param(QZ_BOOL_ENABLE_TOF_DEPTH_CALIBE, calibration, true);
  if (calibration != 0) {
    QZLOG(ERROR) << device_name_ << " please disenable QZ_BOOL_ENABLE_TOF_DEPTH_CALIBE first";
    return QZ_E_SETTING_NOT_ALLOWED;
  }

  int max_width = 0, max_height = 0;
  FullDepthSize(max_width, max_height);
  unsigned int binning = 0;
  device->get_one_param(QZ_INT_3D_BINNING_MODE, binning, true);
  // For example, a 640×480 image becomes 320×240 with binning mode 1 and 160×120 with mode 2; any
  // other mode keeps the full size.
  const int divisor = binning == 1 ? 2 : (binning == 2 ? 4 : 1);
  max_width /= divisor;
  max_height /= divisor;

  if (reserved != 0) return QZ_W_NOT_SUPPORT;
  // Only the offsets are bounds-checked against the binned image: at 320×240 an offset_x of 319
  // passes and 320 is refused. The width and height are only clipped below.
  if (offset_x < 0 || offset_y < 0 || offset_x >= max_width || offset_y >= max_height) {
    QZLOG(ERROR) << device_name_ << "{" << QZ_E_INPUT_ILLEGAL << "} input param illegal, offsetx:" << offset_x
                 << " offsety:" << offset_y << " width:" << width << " height:" << height
                 << " depth_width_max:" << max_width << " depth_height_max:" << max_height;
    return QZ_E_INPUT_ILLEGAL;
  }
  // The far edges in 64 bits: a size near INT_MAX must not wrap.
  const int right = static_cast<int>(std::min<long long>(static_cast<long long>(offset_x) + width, max_width));
  // For example, offset_y 200 with height 100 and a maximum of 240 gives bottom 240.
  const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(offset_y) + height, max_height));
  // The camera receives corner coordinates, right and bottom, not a width and height.
  const bool set = device->set_roi_offset(offset_x, offset_y, right, bottom);
  if (!set) {
    QZLOG(ERROR) << device_name_ << " SetRoIOffset failed, offsetx:" << offset_x << " offsety:" << offset_y
                 << " brx:" << right << " bry:" << bottom << " set width:" << width << " set height:" << height;
    return QZ_E_NETWORK_ERROR;
  }
  // A refresh with full off and force 1. If it fails, its state is returned even though the camera
  // already holds the new ROI.
  const QZ_STATE refreshed = UpdateParams(false, 1);
  if (refreshed != QZ_SUCCESS) return refreshed;
  QZLOG(WARNING) << device_name_ << " SetRoIOffset offsetx:" << offset_x << " offsety:" << offset_y
                 << " brx:" << right << " bry:" << bottom << " bret:" << set;
  return QZ_SUCCESS;
}

}  // namespace SQAPI
