// GvspChannel: one host stream socket of a camera and its receive thread. The thread waits on the
// socket and a wake-up descriptor (platform::ReceiveLoop) and takes every datagram queued at a wake-up
// in one batch, handing each to the receiver with the channel's own assembly state; a wait without a
// datagram, and a datagram longer than the buffer, reach the receiver as an empty wait.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "gvsp_receiver.h"
#include "receive_loop.h"
#include "socket_udp.h"

namespace SQAPI {

class GvspChannel {
 public:
  // Datagrams taken per wake-up, and the buffer of each: the largest packet size a camera may use.
  static constexpr int kBatch = 64;
  static constexpr size_t kDatagramBytes = 9000;
  // Pause after a wake-up that found fewer than a batch queued.
  static constexpr int kCoalesceUs = 3000;
  // Pause of a holding thread between two looks at the hold.
  static constexpr int kHoldPauseMs = 10;

  GvspChannel() = default;
  ~GvspChannel() { Close(); }
  GvspChannel(const GvspChannel&) = delete;
  GvspChannel& operator=(const GvspChannel&) = delete;

  // Binds local_ip:local_port (0: the system's choice, written back) and connects to the camera.
  bool Open(const std::string& local_ip, const std::string& remote_ip, int& local_port, int remote_port,
            int timeout_ms);
  // Starts the receive thread; wait_ms is the receive wait that counts as an empty wait.
  void Start(GvspReceiver& receiver, unsigned wait_ms);
  // Stops and joins the thread, then closes the socket; harmless when closed.
  void Close();
  bool is_open() const { return socket_.handle() >= 0; }
  // Holding, the thread keeps waiting but neither reads the socket nor calls the receiver (the camera
  // is lost); Start and Close end a hold.
  void SetHold(bool on) { hold_ = on; }
  bool held() const { return hold_; }

 private:
  SocketUdp socket_;
  std::string remote_ip_;
  // Only the receive thread touches the state and the buffer between Start and Close.
  GvspRecvState state_;
  std::unique_ptr<uint8_t[]> buffer_;
  platform::ReceiveLoop loop_;
  std::atomic<bool> hold_{false};  // the heartbeat and the reconnection write, the thread reads
};

}  // namespace SQAPI
