// The int, float and bool reads and the single-value device read.
#include <cstring>

#include "feature_names.h"
#include "gige_capabilities.h"
#include "interface_gige.h"
#include "map_lock.h"
#include "qz_log.h"
#include "read_checks.h"
#include "state_texts.h"

namespace SQAPI {
namespace {

// Answered from the int map alone.
constexpr int kMapOnlyInts[] = {1026, 1031, 1035, 1043, 1044, 1046, 1047, 1048, 1078, 1079,
                                1090, 1091, 1092, 1093, 1095, 1101, 1102, 1512, 1513, 1514};
// Sizes the camera reports only while it streams, unless it announces them in advance.
constexpr int kStreamSizes[] = {1021, 1022, 1041, 1042, 1512, 1513};

// A linear search over the half-open range [first, last).
bool In(const int* first, const int* last, int id) {
  for (; first != last; ++first) {
    if (*first == id) return true;
  }
  return false;
}

// Deduces the array length, so callers pass only the table.
template <size_t N>
bool In(const int (&ids)[N], int id) {
  return In(ids, ids + N, id);
}


}  // namespace

// The guard's device pointer is dropped here, so each read fetches the device again and checks it
// for null itself.
QZ_STATE GigeCapabilities::ReadChecks(const char* operation, GuardFlags& flags, bool with_connected) {
  std::shared_ptr<DeviceGige> device;
  return owner_.GuardRemembering(operation, flags, kCheckPresent | kCheckOpen | (with_connected ? kCheckConnected : 0),
                                 device);
}

QZ_STATE GigeCapabilities::NotSupported(int id) {
  QZLOG(WARNING) << Name() << "{" << StateText(QZ_W_NOT_SUPPORT) << "} not support " << FeatureText(id);
  return QZ_W_NOT_SUPPORT;
}

QZ_STATE GigeCapabilities::GetIntValue(int id, QzIntValueInfo* out, bool cached_only) {
  static ReadCheckFlags flags;
  if (!out) return QZ_E_INPUT_ILLEGAL;
  // Zeroed first, so an early return leaves a zero record.
  std::memset(out, 0, sizeof(*out));
  // Int reads are the only typed reads that also require the device to be connected.
  QZ_STATE checked = ReadChecks("GetIntValue", flags, true);
  if (checked != QZ_SUCCESS) return checked;
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;

  // The int-map lock is held for the rest of the read, including any Start() call and device
  // reads.
  MapLock lock(owner_.int_capability_mutex_);
  const auto it = owner_.int_capability_.find(id);
  // A support of 0 and a support of 3 are both treated as unsupported.
  if (it == owner_.int_capability_.end() || it->second.support == 0 || it->second.support == 3) {
    return NotSupported(id);
  }
  // Without image-size pre-get, a size read starts the stream first. Nothing here stops it again
  // afterwards.
  if (!device->get_version_flags()->support_preget_imagesize && In(kStreamSizes, id) && !owner_.IsStarted()) {
    if (owner_.Start() != QZ_SUCCESS) {
      QZLOG(ERROR) << Name() << " start stream failed before get image size";
      return QZ_E_ENABLE_ANYSTREAM_FAILED;
    }
  }
  *out = it->second;
  // These ids answer from the copied record alone, with no device read.
  if (In(kMapOnlyInts, id)) return QZ_SUCCESS;
  if (id == 1752 || id == 1753) {
    const double origin = id == 1752 ? owner_.geometry_.origin_width() : owner_.geometry_.origin_height();
    // An origin of 0 gives 2, with out still holding the map record.
    if (origin == 0.0) return QZ_W_NOT_SUPPORT;
    out->cur_value = static_cast<int>(origin);
    return QZ_SUCCESS;
  }
  // The size comes from the cached geometry. A 3-D or 2-D binning read from cache then scales the
  // maximum: 1 halves it and 2 quarters it, so 640 with binning 2 gives 160.
  if (id == 1021 || id == 1022 || id == 1041 || id == 1042) {
    const ImageSizeRecord sizes = owner_.geometry_.image_size();
    const bool tof = id == 1021 || id == 1022;
    out->cur_value = id == 1021 ? sizes.tof_width
                     : id == 1022 ? sizes.tof_height
                     : id == 1041 ? sizes.rgb_width
                                  : sizes.rgb_height;
    unsigned int binning = 0;
    // The read's result is ignored, so a failed read leaves binning 0 and the maximum unchanged.
    device->get_one_param(tof ? QZ_INT_3D_BINNING_MODE : QZ_INT_2D_BINNING_MODE, binning, true);
    if (binning == 1) out->max_value /= 2;
    if (binning == 2) out->max_value /= 4;
    return QZ_SUCCESS;
  }
  // Loading a parameter group (1076) reports the value of the save-group feature.
  const int read_id = id == QZ_INT_LOAD_PARAMS_GROUP ? QZ_INT_SAVE_PARAMS_GROUP : id;
  unsigned int value = 0;
  const bool read = device->get_one_param(read_id, value, cached_only);
  out->cur_value = static_cast<int>(value);
  // With cached_only, a failed read still succeeds, with the value 0.
  if (!read && !cached_only) {
    // No value came from the camera: a failure, not a value of 0.
    QZLOG(ERROR) << Name() << " Get type:" << FeatureText(read_id) << " failed, value:" << out->cur_value;
    return QZ_E_NETWORK_ERROR;
  }
  QZLOG(WARNING) << Name() << " Get type:" << FeatureText(read_id) << " success, value:" << out->cur_value;
  return QZ_SUCCESS;
}

// Float reads check only that the device is present and open.
QZ_STATE GigeCapabilities::GetFloatValue(int id, QzFloatValueInfo* out) {
  static ReadCheckFlags flags;
  if (!out) return QZ_E_INPUT_ILLEGAL;
  std::memset(out, 0, sizeof(*out));
  QZ_STATE checked = ReadChecks("GetFloatValue", flags, false);
  if (checked != QZ_SUCCESS) return checked;
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;

  MapLock lock(owner_.float_capability_mutex_);
  const auto it = owner_.float_capability_.find(id);
  // Support is stored as a float here, so 0 and 3 are compared as 0.0f and 3.0f.
  if (it == owner_.float_capability_.end() || it->second.support == 0.0f || it->second.support == 3.0f) {
    return NotSupported(id);
  }
  float value = 0.0f;
  switch (id) {
    case QZ_FLOAT_FILTER_LEVEL:
      // The filter level is answered from its own record, which InitFilterCapility fills in.
      value = it->second.cur_value;
      break;
    // Frame rates: the device's measurement of its stream (1e-6 while it does not stream).
    case 2004:
      value = device->get_fps(IMAGE_TYPE_DEPTH);
      break;
    case 2005:
      value = device->get_fps(IMAGE_TYPE_AMP);
      break;
    case 2006:
      value = device->get_fps(IMAGE_TYPE_RGB);
      break;
    case 2101:
      value = device->get_fps(IMAGE_TYPE_RAW);
      break;
    case 2106:
      value = device->get_fps(IMAGE_TYPE_DTOF);
      break;
    default:
      value = device->get_float_value(id);
      break;
  }
  // The value read is written back into the map, so the record keeps the last read.
  it->second.cur_value = value;
  *out = it->second;
  QZLOG(INFO) << Name() << " Get type:" << FeatureText(id) << " success, value:" << value;
  return QZ_SUCCESS;
}

// Bool reads are answered from the mode map, and the mode lock is held across the device read.
QZ_STATE GigeCapabilities::GetBoolValue(int id, bool* out) {
  static ReadCheckFlags flags;
  if (!out) return QZ_E_INPUT_ILLEGAL;
  *out = false;
  QZ_STATE checked = ReadChecks("GetBoolValue", flags, false);
  if (checked != QZ_SUCCESS) return checked;
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;

  MapLock lock(owner_.feature_mode_mutex_);
  const auto it = owner_.feature_mode_.find(id);
  if (it == owner_.feature_mode_.end() || it->second == 0 || it->second == 3) {
    return NotSupported(id);
  }
  // The connect state reports whether the stream is started.
  if (id == QZ_BOOL_CONNECT_STATE) {
    *out = owner_.IsStarted();
    return QZ_SUCCESS;
  }
  if (id == QZ_BOOL_ENABLE_2D_SUPPORT) {
    *out = device->is_opened() && device->device_info().system_status[30] == 0;
    return QZ_SUCCESS;
  }
  unsigned int value = 0;
  // Always a live read; a failed read sets *out to false and returns the network error.
  const bool read = GetOneParam(id, value);
  *out = value != 0;
  if (!read) {
    QZLOG(ERROR) << Name() << " Get type:" << FeatureText(id) << " failed, value:" << *out;
    return QZ_E_NETWORK_ERROR;
  }
  QZLOG(WARNING) << Name() << " Get type:" << FeatureText(id) << " success, value:" << *out;
  return QZ_SUCCESS;
}

// A missing device or a device that is not open ends the read with false, before the device is
// asked.
bool GigeCapabilities::GetOneParam(int id, unsigned& value) {
  static RepeatLogSite missing_site;
  static RepeatLogSite open_site;
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  // The message is passed as a callable rather than as a string built up front.
  const auto message = [this](const char* text) { return [this, text] { return "GetOneParam " + Name() + text; }; };
  if (!RepeatLogCheck(QZ_LOG_PLACE, missing_site, device != nullptr, message(" device is NULL"))) return false;
  if (!RepeatLogCheck(QZ_LOG_PLACE, open_site, device->is_opened(), message(" device not open"))) return false;
  return device->get_one_param(id, value, false);
}

}  // namespace SQAPI
