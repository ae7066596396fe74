#include "gige_streaming.h"

#include <chrono>
#include <system_error>

#include "common.h"
#include "interface_gige.h"
#include "qz_log.h"

namespace SQAPI {

GigeStreaming::~GigeStreaming() { StopSyncThread(); }

void GigeStreaming::StartSyncThread(const std::string& remote_ip) {
  StopSyncThread();
  std::lock_guard<std::mutex> lock(sync_mutex_);
  sync_stop_ = false;
  sync_frame_thread = std::thread([this] { sync_frame_work(); });
  SetThreadName(sync_frame_thread, "api_gige_sync_" + remote_ip);
}

bool GigeStreaming::StopSyncThread() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(sync_mutex_);
    if (!sync_frame_thread.joinable()) return false;
    sync_stop_ = true;
    if (sync_frame_thread.get_id() == std::this_thread::get_id()) {
      // Joining itself: the library answers a resource-deadlock error, which ends the close's wait.
      try {
        sync_frame_thread.join();
      } catch (const std::system_error&) {
        QZLOG(ERROR) << owner_.device_name() << "occur sync_frame_thread exception";
        sync_frame_thread.detach();  // it sees the stop request and ends by itself
      }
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

void GigeStreaming::sync_frame_work() {
  // The frame pass (fetch, split, process, deliver) comes with the frame fetch; until then the
  // conditions for it never hold and the thread idles, waking at once for the stop request.
  while (!sync_stop_) {
    std::unique_lock<std::mutex> lock(sync_mutex_);
    sync_wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return sync_stop_.load(); });
  }
  QZLOG(INFO) << owner_.device_name() << " sync_frame_work exit...";
}

void GigeStreaming::set_stream_process_error(int image_type, int state) {
  switch (image_type) {
    case 1:
      depth_error_ = state;
      break;
    case 2:
      amp_error_ = state;
      break;
    case 4:
      rgb_error_ = state;
      break;
    default:
      break;
  }
}

int GigeStreaming::stream_process_error(int image_type) const {
  switch (image_type) {
    case 1:
      return depth_error_;
    case 2:
      return amp_error_;
    case 4:
      return rgb_error_;
    default:
      return 0;
  }
}

}  // namespace SQAPI
