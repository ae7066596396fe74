// How long ending a receive thread takes while it waits out its 500 ms period: SocketUdp's CloseSock and
// destructor over loopback. Each run reports the mean (the time column) and the median stop in
// microseconds (median_us).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "socket_udp.h"

namespace {

using Clock = std::chrono::steady_clock;

// A receive thread on 127.0.0.1 that has just delivered one datagram, so it is in a fresh 500 ms wait.
class WaitingReceiver {
 public:
  WaitingReceiver() {
    SocketUdp sender;
    int sender_port = 0, receiver_port = 0;
    // Aimed at itself until the receiver's port is known; only its own port matters here.
    int aim = 9;
    if (!sender.InitSock("127.0.0.1", aim, 0) || !sender.BindSock("127.0.0.1", sender_port)) return;
    if (!socket_->InitWithBindConn("127.0.0.1", "127.0.0.1", receiver_port, sender_port, 0)) return;
    socket_->StartRecvTaskSelect(
        [this](const char*, const char* data, int&, SocketUdp*, void*) {
          if (data == nullptr) return false;
          std::lock_guard<std::mutex> lock(m_);
          got_ = true;
          cv_.notify_all();
          return false;
        },
        nullptr, 500);
    if (!sender.SendTo("x", 1, SQAPI::platform::MakeIpv4Address(0x7F000001u, static_cast<uint16_t>(receiver_port)))) {
      return;
    }
    std::unique_lock<std::mutex> lock(m_);
    ready_ = cv_.wait_for(lock, std::chrono::seconds(2), [&] { return got_; });
  }
  bool ready() const { return ready_; }
  SocketUdp& socket() { return *socket_; }
  void Destroy() { socket_.reset(); }

 private:
  std::unique_ptr<SocketUdp> socket_ = std::make_unique<SocketUdp>();
  std::mutex m_;
  std::condition_variable cv_;
  bool got_ = false;
  bool ready_ = false;
};

template <class Stop>
void MeasureStops(benchmark::State& state, Stop stop) {
  std::vector<double> seconds;
  for (auto _ : state) {
    WaitingReceiver receiver;
    if (!receiver.ready()) {
      state.SkipWithError("no datagram reached the receive thread");
      break;
    }
    const auto t0 = Clock::now();
    stop(receiver);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    state.SetIterationTime(seconds.back());
  }
  if (seconds.empty()) return;
  std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
  state.counters["median_us"] = seconds[seconds.size() / 2] * 1e6;
}

void BM_CloseSock(benchmark::State& state) {
  MeasureStops(state, [](WaitingReceiver& r) { r.socket().CloseSock(); });
}
void BM_Destructor(benchmark::State& state) {
  MeasureStops(state, [](WaitingReceiver& r) { r.Destroy(); });
}

BENCHMARK(BM_CloseSock)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_Destructor)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
