// Command features of the second family (the software trigger among them) and the region of interest.
#include "feature_names.h"
#include "interface_varrik.h"
#include "qz_log.h"
#include "varrik_ids.h"

namespace SQAPI {

namespace {

constexpr int kGetNewFrameId = 5001;
constexpr int kSoftwareTriggerId = 5008;

}  // namespace

// Runs under api_mutex_. Every failure from the check or the channel is followed by
// PauseAfterFailure. An unknown id returns QZ_E_NOT_SUPPORT without that pause.
QZ_STATE InterfaceVarrik::SetCmd(int id) {
  QZLOG(WARNING) << channel_.log_prefix << "Set " << FeatureText(id);
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QZ_STATE r = check(id, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  switch (id) {
    case kGetNewFrameId:
      // Host-side: has a software trigger succeeded since the last start or set-up?
      return triggered_ ? QZ_SUCCESS : QZ_E_FUNCTION_CALL_LOGIC_ERROR;
    // These two commands are sent without waiting for an acknowledgement.
    case 5002:
    case 5003:
      r = channel_.SendCmd(id);
      break;
    // These two wait for an acknowledgement with the long timeout.
    case 5004:
    case 5102:
      r = channel_.SendCmd(id);
      if (r == QZ_SUCCESS) r = channel_.RevCmdLongTime(channel_.long_ack_timeout_ms);
      break;
    case kSoftwareTriggerId:
      // Cleared before sending, so a failed trigger leaves no earlier success standing.
      triggered_ = false;
      r = channel_.SendCmd(varrik::kTriggerCommand);
      if (r == QZ_SUCCESS) r = channel_.RevCmdLongTime(channel_.long_ack_timeout_ms);
      if (r == QZ_SUCCESS) {
        // With a frame callback set, the frame's data pointers are cleared, so no stale frame is
        // handed on after the trigger.
        if (GetFrameCallback().callback != nullptr) {
          frame_info_.depth_data.data = nullptr;
          frame_info_.amp_data.data = nullptr;
          frame_info_.rgb_data.data = nullptr;
        }
        triggered_ = true;
        // Every part is marked not yet fetched, so the next frame is awaited in full.
        for (auto& fetched : part_fetched_) fetched = false;
        depth_arrived_ = false;
      }
      break;
    default:
      QZLOG(WARNING) << channel_.log_prefix << FeatureText(id);
      return QZ_E_NOT_SUPPORT;
  }
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  QZLOG(INFO) << channel_.log_prefix << "Set " << FeatureText(id) << " done";
  return QZ_SUCCESS;
}

// Refused while streaming, before the lock is taken. The camera gets the corners {x, y, x + width,
// y + height}; for example, x 100 and width 640 give a far x of 740.
QZ_STATE InterfaceVarrik::SetRoIOffset(int offset_x, int offset_y, int width, int height, int /*reserved*/) {
  if (streaming_) {
    QZLOG(ERROR) << channel_.log_prefix << "stop stream first";
    return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
  }
  QZLOG(WARNING) << channel_.log_prefix << " offsetx " << offset_x << " offsety " << offset_y << " width " << width
                 << " height " << height;
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QZ_STATE r = check(varrik::kRoiCommand, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  // The far corner is computed wide and wraps like the camera's 32-bit fields.
  const int32_t box[4] = {offset_x, offset_y,
                          static_cast<int32_t>(static_cast<int64_t>(offset_x) + width),
                          static_cast<int32_t>(static_cast<int64_t>(offset_y) + height)};
  r = SetValueExchange(varrik::kRoiCommand, box, sizeof box);
  if (r != QZ_SUCCESS) return r;
  // The buffers are resized only after the camera accepted the region. A failed exchange leaves
  // them as they were.
  update_size();
  return QZ_SUCCESS;
}

// Always unsupported; the path is only logged.
QZ_STATE InterfaceVarrik::FirmwareUpgrade(const std::string& path) {
  QZLOG(WARNING) << channel_.log_prefix << "firmware upgrade is not built, file " << path;
  return QZ_E_NOT_SUPPORT;
}

}  // namespace SQAPI
