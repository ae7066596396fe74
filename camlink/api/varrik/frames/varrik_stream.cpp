// Streaming of the second family: the frame thread, which triggers the camera in free run and hands
// each trigger's frame to the frame callback, and the callback registration.
#include <chrono>
#include <thread>

#include "common.h"
#include "interface_varrik.h"
#include "qz_log.h"
#include "varrik_ids.h"

namespace SQAPI {

namespace {

constexpr int kSoftwareTrigger = 5008;
constexpr int kFrameRecordId = 6009;
constexpr int kReconnectingStatus = 3;
constexpr int kAlgoPort = 21000;
constexpr int kAlgoTimeoutMs = 2000;
constexpr auto kCyclePause = std::chrono::milliseconds(10);

}  // namespace

QZ_STATE InterfaceVarrik::Start() {
  {
    // The algorithm-image socket: local and camera port 21000. Its address may be shared by the
    // sockets of other cameras; each one is connected to its own camera and gets only its datagrams.
    std::lock_guard<std::recursive_mutex> lock(api_mutex_);
    auto socket = std::make_unique<SocketUdp>();
    int local_port = kAlgoPort;
    int remote_port = kAlgoPort;
    bool ready = socket->InitSock(device_info_.remoteip, remote_port, kAlgoTimeoutMs);
    if (ready) platform::SetIntOption(socket->handle(), platform::SocketOption::kReuseAddress, 1);
    ready = ready && socket->BindSock(device_info_.localip, local_port) && socket->Connect(socket->remote_address());
    if (!ready) QZLOG(ERROR) << channel_.log_prefix << " algorithm image socket set-up failed";
    algo_socket_ = std::move(socket);
  }
  ReportStatus(2);
  triggered_ = false;
  streaming_ = true;
  {
    std::lock_guard<std::mutex> lock(frame_thread_mutex_);
    // A thread of an earlier start that still loops keeps running: it sees the streaming flag set.
    if (!frame_thread_running_) {
      if (frame_thread_.joinable()) {
        if (frame_thread_.get_id() == std::this_thread::get_id()) {
          frame_thread_.detach();  // Start from the frame callback of a thread that is ending
        } else {
          frame_thread_.join();  // its loop has ended
        }
      }
      frame_thread_running_ = true;
      frame_thread_ = std::thread(&InterfaceVarrik::ContinueThread, this);
      SetThreadName(frame_thread_, "api_vr_frame_" + device_info_.remoteip);
    }
  }
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QZLOG(WARNING) << channel_.log_prefix << " 3D_DEPTH_STREAM " << bool_cache_[varrik::kDepthStreamId]
                 << " 3D_AMP_STREAM " << bool_cache_[varrik::kAmpStreamId] << " 2D_STREAM "
                 << bool_cache_[varrik::kRgbStreamId];
  return QZ_SUCCESS;
}

void InterfaceVarrik::JoinFrameThread() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> lock(frame_thread_mutex_);
    // Called on the frame thread (Stop or Close from the frame callback): its loop ends by itself.
    if (!frame_thread_.joinable() || frame_thread_.get_id() == std::this_thread::get_id()) return;
    ending = std::move(frame_thread_);
  }
  ending.join();
}

void InterfaceVarrik::ContinueThread() {
  QZLOG(INFO) << channel_.log_prefix << "ContinueThread start";
  for (;;) {
    while (!closed_ && streaming_) {
      int status = 0;
      {
        std::lock_guard<std::mutex> lock(status_mutex_);
        status = camera_status_.camera_status;
      }
      if (status != kReconnectingStatus && trigger_mode_ == 0) SetCmd(kSoftwareTrigger);
      bool pending = false;
      for (const auto& fetched : part_fetched_) pending = pending || !fetched;
      if (triggered_ && pending && GetFrameCallback().callback != nullptr) {
        void* frame = nullptr;
        GetPtrValue(kFrameRecordId, &frame);
        const FrameCallback callback = GetFrameCallback();
        // No lock is held while the application sees the frame.
        if (frame == &frame_info_ && callback.callback != nullptr) callback.callback(&frame_info_, callback.user);
      }
      std::this_thread::sleep_for(kCyclePause);
    }
    // A Start between the end of the loop and here finds this thread running: it loops on.
    std::lock_guard<std::mutex> lock(frame_thread_mutex_);
    if (!closed_ && streaming_) continue;
    frame_thread_running_ = false;
    break;
  }
  QZLOG(INFO) << channel_.log_prefix << "ContinueThread exit";
}

bool InterfaceVarrik::RegistCallback(SqFrameCallback callback, void* user) {
  SetFrameCallback(callback, user);
  return true;
}

void InterfaceVarrik::UnRegistCallback() { SetFrameCallback(nullptr, nullptr); }

}  // namespace SQAPI
