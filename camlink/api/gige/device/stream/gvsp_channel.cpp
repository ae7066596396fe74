#include "gvsp_channel.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "net_socket.h"

namespace SQAPI {

bool GvspChannel::Open(const std::string& local_ip, const std::string& remote_ip, int& local_port, int remote_port,
                       int timeout_ms) {
  Close();
  remote_ip_ = remote_ip;
  return socket_.InitWithBindConn(local_ip, remote_ip, local_port, remote_port, timeout_ms);
}

void GvspChannel::Start(GvspReceiver& receiver, unsigned wait_ms) {
  loop_.Stop();
  hold_ = false;
  state_ = GvspRecvState();
  if (!buffer_) buffer_.reset(new uint8_t[kDatagramBytes * kBatch]);
  const platform::SocketHandle s = socket_.handle();
  loop_.Start("api_udp_sync_recv_" + remote_ip_, [this, s, &receiver, wait_ms] {
    GvspRecvState& state = state_;
    uint8_t* const buf = buffer_.get();
    int64_t lengths[kBatch];
    loop_.Run(s, static_cast<int>(wait_ms), [&](platform::WaitResult w) {
      if (hold_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kHoldPauseMs));
        return true;
      }
      int empty = 0;
      if (w != platform::WaitResult::kReadable) {
        receiver.deal_gvsp_data(state, nullptr, empty);
        return true;
      }
      const int n = platform::ReceiveDatagramBatch(s, buf, kDatagramBytes, kBatch, lengths);
      if (n <= 0) {
        receiver.deal_gvsp_data(state, nullptr, empty);
        return true;
      }
      for (int i = 0; i < n; ++i) {
        const char* data = reinterpret_cast<const char*>(buf + static_cast<size_t>(i) * kDatagramBytes);
        if (lengths[i] < 0) {
          receiver.deal_gvsp_data(state, nullptr, empty);
        } else {
          receiver.deal_gvsp_data(state, data, static_cast<int>(lengths[i]));
        }
      }
      // A frame arrives as a burst of packets: a short pause lets the next ones queue up, so that one
      // wake-up takes many of them instead of one each (the socket buffer holds far more than that).
      if (n < kBatch) std::this_thread::sleep_for(std::chrono::microseconds(kCoalesceUs));
      return true;
    });
  });
}

void GvspChannel::Close() {
  loop_.Stop();
  hold_ = false;
  socket_.CloseSock();
  // The thread is gone: a closed channel keeps no receive memory (the next start makes it anew).
  buffer_.reset();
  state_ = GvspRecvState();
}

}  // namespace SQAPI
