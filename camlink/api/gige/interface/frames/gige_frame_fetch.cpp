// Frame fetch of the GigE interface: GetNewFrame (command 5001 and the sync-frame thread), the 3-D
// and 2-D fetches (5009, 5010) and the choice of processing for a split frame set.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "frames/frame_cache.h"
#include "interface_gige.h"
#include "qz_camera_features.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

constexpr unsigned kAvoidIoResultReg = 0x1000701C;
constexpr int kSplitErrorLimit = 12;  // more split errors than this since open answer -11
constexpr auto kReconnectPause = std::chrono::milliseconds(100);

// Device types whose frame fetch answers at once when only the on-board algorithm runs.
bool AlgorithmOnlyShortCut(int device_type) {
  return device_type == 2002 || device_type == 2101 || device_type == 2108 || device_type == 2110 ||
         device_type == 2201;
}

// A check in the flag form: a DEBUG line on every failure, an ERROR line on the first failure after
// a pass; a pass arms the flag again.
bool FlagCheck(std::atomic<bool>& armed, bool passed, const std::string& line) {
  if (passed) {
    armed = true;
    return true;
  }
  QZLOG(DEBUG) << line;
  if (armed.exchange(false)) QZLOG(ERROR) << line;
  return false;
}

}  // namespace

QZ_STATE InterfaceGige::GetNewFrame(int timeout_ms) {
  static GuardFlags flags;
  static std::atomic<bool> start_armed{true};
  static std::atomic<bool> connected_armed{true};
  std::shared_ptr<DeviceGige> device;
  if (GuardRemembering("GetNewFrame", flags, kCheckPresent, device) != QZ_SUCCESS) return QZ_E_INPUT_ILLEGAL;
  if (!FlagCheck(start_armed, device->is_started(), "GetNewFrame " + device_name_ + " please start stream first ")) {
    SetLastError(device_name_ + " please start stream first ");
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  frames_.frame_fetched_ = false;
  QZ_STATE result = QZ_E_TIME_OUT;
  if (!FlagCheck(connected_armed, is_connected_, "GetNewFrame " + device_name_ + " reconnecting ")) {
    return QZ_E_RECONNECTING;
  }
  const int mode = frames_.algor_mode();
  if (mode == 1 || mode == 4) {
    unsigned value = 0;
    result = device->operate_register(kAvoidIoResultReg, value, true);
    if (result == QZ_SUCCESS) frames_.set_avoid_io_result(value);
  }
  if (AlgorithmOnlyShortCut(device_type_) && CachedValue(*device, QZ_INT_ALGORITHM_MODE) != 0 &&
      CachedValue(*device, QZ_BOOL_ENABLE_3D_DEPTH_STREAM) == 0 &&
      CachedValue(*device, QZ_BOOL_ENABLE_3D_AMP_STREAM) == 0 && CachedValue(*device, QZ_BOOL_ENABLE_2D_STREAM) == 0) {
    frames_.frame_fetched_ = true;
    return result;
  }
  if (!device->is_started()) return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  const QZ_STATE r = device->get_one_frame(timeout_ms);
  // A frame set flagged for multi-camera interference is handed over all the same: it is split and
  // processed like any other, and the fetch still reports the flag.
  if (r == QZ_SUCCESS || r == QZ_E_FRAME_MULTI_MACHINE) {
    const bool ok = partitionData();
    frames_.frame_fetched_ = true;
    return FinishSplit(ok, ok ? ProcessFrame() : QZ_SUCCESS, r);
  }
  return FetchFailed(*device, r);
}

QZ_STATE InterfaceGige::GetNewFrame3D(int timeout_ms) {
  static GuardFlags flags;
  static std::atomic<bool> start_armed{true};
  static std::atomic<bool> reconnect_armed{true};
  return FetchOneSide(timeout_ms, false, "GetNewFrame3D", flags, start_armed, reconnect_armed);
}

QZ_STATE InterfaceGige::GetNewFrame2D(int timeout_ms) {
  static GuardFlags flags;
  static std::atomic<bool> start_armed{true};
  static std::atomic<bool> reconnect_armed{true};
  return FetchOneSide(timeout_ms, true, "GetNewFrame2D", flags, start_armed, reconnect_armed);
}

QZ_STATE InterfaceGige::FetchOneSide(int timeout_ms, bool two_d, const char* operation, GuardFlags& flags,
                                     std::atomic<bool>& start_armed, std::atomic<bool>& reconnect_armed) {
  std::shared_ptr<DeviceGige> device;
  if (GuardRemembering(operation, flags, kCheckPresent, device) != QZ_SUCCESS) return QZ_E_INPUT_ILLEGAL;
  if (!FlagCheck(start_armed, device->is_started(),
                 std::string(operation) + " " + device_name_ + " please start stream first ")) {
    SetLastError(device_name_ + " please start stream first ");
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  frames_.frame_fetched_ = false;
  if (two_d && CachedValue(*device, QZ_BOOL_ENABLE_2D_STREAM) == 0) return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  const auto start = std::chrono::steady_clock::now();
  QZ_STATE r = QZ_E_TIME_OUT;
  for (;;) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (elapsed >= timeout_ms) {
      r = QZ_E_TIME_OUT;
      break;
    }
    if (!is_connected_) {
      if (reconnect_armed.exchange(false)) QZLOG(WARNING) << device_name_ << " reconnecting ";
      std::this_thread::sleep_for(kReconnectPause);
      continue;
    }
    reconnect_armed = true;
    if (!device->is_started()) return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
    r = device->get_one_frame(timeout_ms);
    if (r == QZ_E_TIME_OUT) continue;
    if (r != QZ_SUCCESS && r != QZ_E_FRAME_MULTI_MACHINE) break;
    bool ok = false;
    if (two_d) {
      ok = partitionRgb();
    } else {
      const bool depth = partitionDepth();
      const bool amp = partitionAmp();
      ok = depth || amp;
    }
    frames_.frame_fetched_ = true;
    const QZ_STATE processed = !ok ? QZ_SUCCESS : (two_d ? ProcessImage2D() : ProcessImage3D());
    return FinishSplit(ok, processed, r);
  }
  return FetchFailed(*device, r);
}

QZ_STATE InterfaceGige::FinishSplit(bool split_ok, QZ_STATE processed, QZ_STATE fetched) {
  if (!split_ok) return image_error_count_ > kSplitErrorLimit ? QZ_E_IMAGE_SIZE_ERROR : QZ_E_IMAGE_PARTITION_ERROR;
  return processed != QZ_SUCCESS ? processed : fetched;
}

QZ_STATE InterfaceGige::FetchFailed(DeviceGige& device, QZ_STATE r) {
  if (!is_connected_) {
    static std::atomic<bool> armed{true};
    FlagCheck(armed, false, device_name_ + " device is reconnecting");
    return QZ_E_RECONNECTING;
  }
  if (r == QZ_E_TIME_OUT || r == QZ_E_NOT_RECEIVE_STREAM) {
    // Quiet in trigger mode; in continuous mode the first failure after load, and the first after a
    // failure that found trigger mode on, is reported.
    static std::atomic<bool> armed{true};
    if (CachedValue(device, QZ_INT_TRIGGER_MODE) != 0) {
      armed = true;
    } else if (armed.exchange(false)) {
      QZLOG(WARNING) << device_name_ << " get_one_frame failed";
    }
  }
  return r;
}

QZ_STATE InterfaceGige::ProcessFrame() {
  const std::shared_ptr<DeviceGige> device = Device();
  const auto unprocessed = [this] {
    frames_.PublishDepthAmp(streaming_.stream_process_error(IMAGE_TYPE_DEPTH) == 0,
                            streaming_.stream_process_error(IMAGE_TYPE_AMP) == 0);
    frames_.PublishRgb(streaming_.stream_process_error(IMAGE_TYPE_RGB) == 0);
  };
  // Depth-calibration mode hands the images out as the camera sent them.
  if (device && CachedValue(*device, QZ_BOOL_ENABLE_TOF_DEPTH_CALIBE) != 0) {
    unprocessed();
    return QZ_SUCCESS;
  }
  if (process_move_up() == 0 || GigeProcessing::LibraryLoaded()) {
    return device_type_ == 4002 ? ProcessW5Image() : ProcessImage();
  }
  unprocessed();
  return QZ_E_LOAD_DATAFUSELIB_ERROR;
}

}  // namespace SQAPI
