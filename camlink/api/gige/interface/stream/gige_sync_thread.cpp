// The sync-frame thread: fetches, splits and processes each frame while the device streams and a
// frame callback is registered, and hands it to the callback on this thread.
#include <chrono>
#include <system_error>

#include "common.h"
#include "gige_streaming.h"
#include "interface_gige.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

constexpr int kFetchWaitMs = 1000;
// After "no stream received" the thread rests this long before its idle wait.
constexpr int kNoStreamRestMs = 100;
// The idle wait re-checks the start condition after this long (the stop request ends it at once).
constexpr int kIdleMs = 100;

// Answers of a fetch that waited for nothing and that an immediate retry cannot change (the device
// gone, closed, reconnecting or not streaming, or an operation not built): the thread idles instead
// of spinning.
bool ImmediateRefusal(QZ_STATE r) {
  return r == QZ_ERROR || r == QZ_E_INPUT_ILLEGAL || r == QZ_E_RECONNECTING || r == QZ_E_DEVICE_NOT_CONNECTED ||
         r == QZ_E_FUNCTION_CALL_LOGIC_ERROR;
}

// A fetch whose frame goes to the callback: a processed one, one sent out unprocessed because the
// processing library is missing, and one that carries the multi-camera interference flag.
bool Deliverable(QZ_STATE r) {
  return r == QZ_SUCCESS || r == QZ_E_LOAD_DATAFUSELIB_ERROR || r == QZ_E_FRAME_MULTI_MACHINE;
}

}  // namespace

void GigeStreaming::StartSyncThread(const std::string& remote_ip) {
  StopSyncThread();
  std::lock_guard<std::mutex> lock(sync_mutex_);
  sync_stop_ = std::make_shared<std::atomic<bool>>(false);
  sync_frame_thread = std::thread([this, stop = sync_stop_] { sync_frame_work(*stop); });
  SetThreadName(sync_frame_thread, "api_gige_sync_" + remote_ip);
}

bool GigeStreaming::StopSyncThread() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(sync_mutex_);
    if (!sync_frame_thread.joinable()) return false;
    *sync_stop_ = true;
    if (sync_frame_thread.get_id() == std::this_thread::get_id()) {
      // A frame callback closes the device: the thread cannot join itself; it sees its own stop
      // request when the callback returns and ends (a later open starts a thread with a new one).
      QZLOG(WARNING) << owner_.device_name() << " sync_frame_thread stopped from itself";
      sync_frame_thread.detach();
      return true;
    }
    thread = std::move(sync_frame_thread);
  }
  sync_wake_.notify_all();
  thread.join();
  return true;
}

bool GigeStreaming::SyncThreadRunning() {
  std::lock_guard<std::mutex> lock(sync_mutex_);
  return sync_frame_thread.joinable();
}

bool GigeStreaming::SyncIdle(const std::atomic<bool>& stop, int ms) {
  std::unique_lock<std::mutex> lock(sync_mutex_);
  return sync_wake_.wait_for(lock, std::chrono::milliseconds(ms), [&stop] { return stop.load(); });
}

void GigeStreaming::sync_frame_work(const std::atomic<bool>& stop) {
  while (!stop) {
    bool idle = true;
    const std::shared_ptr<DeviceGige> device = owner_.Device();
    int status = 0;
    {
      std::lock_guard<std::mutex> lock(owner_.status_mutex_);
      status = owner_.camera_status_.camera_status;
    }
    if (device && device->is_started() && owner_.GetFrameCallback().callback != nullptr &&
        (status == 2 || status == 4)) {
      const QZ_STATE r = fetch_ ? fetch_(kFetchWaitMs) : owner_.GetNewFrame(kFetchWaitMs);
      if (Deliverable(r)) {
        void* frame = nullptr;
        owner_.GetPtrValue(QZ_PTR_FRAME_DATA, &frame);
        idle = false;
      } else if (r == QZ_E_NOT_RECEIVE_STREAM) {
        if (SyncIdle(stop, kNoStreamRestMs)) break;
      } else {
        idle = ImmediateRefusal(r);
      }
    }
    if (idle && SyncIdle(stop, kIdleMs)) break;
  }
  QZLOG(INFO) << owner_.device_name() << " sync_frame_work exit...";
}

}  // namespace SQAPI
