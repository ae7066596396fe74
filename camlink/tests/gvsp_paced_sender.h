// A camera's GVSP stream sent at a set packet rate: Mono12 depth frames (640 x 480 unless given: leader,
// 424 payloads of 1452 bytes, trailer; extended ids) from a source address's port 3959 to one host port,
// paced by the clock in batches of sendmmsg. Built by the tests' own byte code (shared with nothing of Camlink);
// used by the hand-over test and the stream benchmark.
#pragma once

#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace testutil {

class GvspPacedSender {
 public:
  static constexpr size_t kPerPacket = 1500 - 28 - 20;

  // source: the camera's address (port 3959, shared with the camera's own socket); to: the host's.
  GvspPacedSender(const std::string& source, const std::string& to_ip, uint16_t to_port, uint32_t width = 640,
                  uint32_t height = 480)
      : width_(width), height_(height), frame_bytes_(2ull * width * height) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int big = 4 << 20;
    setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_port = htons(3959);
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(to_port);
    inet_pton(AF_INET, to_ip.c_str(), &to.sin_addr);
    ok_ = socket_ >= 0 && bind(socket_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
          connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    BuildFrame();
  }
  ~GvspPacedSender() {
    Stop();
    if (socket_ >= 0) close(socket_);
  }
  bool ok() const { return ok_; }
  size_t frame_bytes() const { return frame_bytes_; }
  size_t packets_per_frame() const { return packets_.size(); }

  // Sends at packets_per_second for seconds on a thread of its own (Stop or the time ends it).
  void Start(double packets_per_second, double seconds) {
    stop_ = false;
    thread_ = std::thread([this, packets_per_second, seconds] { Run(packets_per_second, seconds); });
  }
  void Stop() {
    stop_ = true;
    Join();
  }
  // Waits until the time given to Start has passed.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // Frames whose every packet the kernel took, packets refused by a full send queue (none is
  // resent: that frame is then incomplete), and the rate reached.
  uint64_t frames_sent() const { return frames_; }
  uint64_t packets_refused() const { return refused_; }
  double packet_rate() const { return rate_; }

 private:
  static void PutBe(std::string& s, size_t at, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) s[at + i] = static_cast<char>((v >> (8 * (width - 1 - i))) & 0xFF);
  }
  static std::string Header(uint8_t format, uint32_t packet) {
    std::string h(20, '\0');
    h[4] = static_cast<char>(0x80 | format);
    PutBe(h, 16, packet, 4);
    return h;
  }
  void BuildFrame() {
    std::string leader(36, '\0');
    PutBe(leader, 0, 1, 2);  // depth
    PutBe(leader, 2, 1, 2);  // image payload
    PutBe(leader, 12, 0x01100005, 4);
    PutBe(leader, 16, width_, 4);
    PutBe(leader, 20, height_, 4);
    packets_.push_back(Header(1, 0) + leader);
    uint32_t packet = 1;
    for (size_t at = 0; at < frame_bytes_; at += kPerPacket, ++packet) {
      std::string p = Header(3, packet);
      for (size_t i = 0; i < std::min(kPerPacket, frame_bytes_ - at); ++i) p.push_back(static_cast<char>((at + i) & 0x0F));
      packets_.push_back(p);
    }
    std::string trailer(8, '\0');
    PutBe(trailer, 2, 1, 2);
    packets_.push_back(Header(2, packet) + trailer);
  }
  void Stamp(uint64_t block, uint32_t frameid) {
    for (std::string& p : packets_) PutBe(p, 8, block, 8);
    PutBe(packets_[0], 20 + 24, frameid, 4);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    PutBe(packets_[0], 20 + 4, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()), 4);
  }
  void Run(double packets_per_second, double seconds) {
    using Clock = std::chrono::steady_clock;
    std::vector<iovec> iov(packets_.size());
    std::vector<mmsghdr> msgs(packets_.size());
    for (size_t i = 0; i < packets_.size(); ++i) {
      iov[i] = {&packets_[i][0], packets_[i].size()};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    uint64_t sent = 0;
    uint64_t block = 0;
    size_t at = packets_.size();  // the next packet of the frame in progress
    bool whole = true;
    while (!stop_ && Clock::now() < end) {
      if (at == packets_.size()) {
        if (block > 0 && whole) ++frames_;
        ++block;
        Stamp(block, static_cast<uint32_t>(block));
        at = 0;
        whole = true;
      }
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const uint64_t due = static_cast<uint64_t>(elapsed * packets_per_second);
      if (due <= sent) {
        const timespec pause{0, 50 * 1000};
        nanosleep(&pause, nullptr);
        continue;
      }
      const size_t n = std::min<size_t>({due - sent, 64, packets_.size() - at});
      const int r = sendmmsg(socket_, msgs.data() + at, static_cast<unsigned>(n), 0);
      const size_t done = r > 0 ? static_cast<size_t>(r) : 0;
      if (done < n) {  // the rest of the batch is not sent: counted and left out
        ++refused_;
        whole = false;
      }
      at += done < n ? done + 1 : done;
      sent += done < n ? done + 1 : done;
    }
    if (at == packets_.size() && block > 0 && whole) ++frames_;
    rate_ = sent / std::chrono::duration<double>(Clock::now() - start).count();
  }

  uint32_t width_;
  uint32_t height_;
  size_t frame_bytes_;
  int socket_ = -1;
  bool ok_ = false;
  std::vector<std::string> packets_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> refused_{0};
  std::atomic<double> rate_{0};
};

}  // namespace testutil
