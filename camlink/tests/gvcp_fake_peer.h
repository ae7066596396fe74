// A camera stand-in for the GVCP tests: a UDP socket on a loopback address of its own, port 3956,
// that records every datagram and answers as the test's handler says (or, by default, from a
// register and memory store).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net_address.h"
#include "net_socket.h"

namespace testutil {

namespace plat = SQAPI::platform;

// The peer's own byte code (it shares none with Camlink, so that the suites check Camlink's wire
// format against an independent reading). Big-endian fields of datagrams that a test built or
// received: a field outside the datagram fails the test (and reads 0, or writes nothing).
inline bool FieldFits(const std::string& bytes, size_t offset, size_t width) {
  const bool fits = offset <= bytes.size() && width <= bytes.size() - offset;
  EXPECT_TRUE(fits) << width * 8 << "-bit field at " << offset << " of " << bytes.size() << " bytes";
  return fits;
}
inline uint32_t BeAt(const std::string& bytes, size_t offset, size_t width) {
  if (!FieldFits(bytes, offset, width)) return 0;
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return v;
}
inline void SetBe(std::string& bytes, size_t offset, size_t width, uint32_t v) {
  if (!FieldFits(bytes, offset, width)) return;
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * (width - 1 - i))) & 0xFF);
}
inline uint16_t Be16At(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(BeAt(bytes, offset, 2));
}
inline uint32_t Be32At(const std::string& bytes, size_t offset) { return BeAt(bytes, offset, 4); }
inline void SetBe16(std::string& bytes, size_t offset, uint16_t v) { SetBe(bytes, offset, 2, v); }
inline void SetBe32(std::string& bytes, size_t offset, uint32_t v) { SetBe(bytes, offset, 4, v); }

// GVCP commands the peer answers, and the request id at offset 6 of every command header.
constexpr uint16_t kPeerReadReg = 0x0080;
constexpr uint16_t kPeerWriteReg = 0x0082;
constexpr uint16_t kPeerReadMem = 0x0084;
constexpr uint16_t kPeerWriteMem = 0x0086;
inline uint16_t RequestIdOf(const std::string& request) { return Be16At(request, 6); }

// An acknowledge of request: status, the request's command plus 1, payload length and the request id.
inline std::string AckFor(const std::string& request, uint16_t status, const std::string& payload = {}) {
  std::string ack(8, '\0');
  SetBe16(ack, 0, status);
  SetBe16(ack, 2, static_cast<uint16_t>(Be16At(request, 2) + 1));
  SetBe16(ack, 4, static_cast<uint16_t>(payload.size()));
  SetBe16(ack, 6, RequestIdOf(request));
  return ack + payload;
}

inline std::string Be32(uint32_t v) {
  std::string s(4, '\0');
  SetBe32(s, 0, v);
  return s;
}

class GvcpFakePeer {
 public:
  static constexpr uint16_t kPort = 3956;

  struct Reply {
    std::string bytes;
    int delay_ms = 0;  // wait before this reply goes out
  };
  // Answers for the index-th datagram (from 0); no reply drops it.
  using Handler = std::function<std::vector<Reply>(const std::string& request, size_t index)>;

  GvcpFakePeer() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && sock_ < 0; ++attempt) {
      const uint32_t ip = (127u << 24) | ((100u + rd() % 100u) << 16) | ((rd() % 256u) << 8) | (1u + rd() % 254u);
      const plat::SocketHandle s = plat::OpenUdpSocket();
      if (s >= 0 && plat::BindSocket(s, plat::MakeIpv4Address(ip, kPort))) {
        sock_ = s;
        ip_ = plat::Ipv4ToText(ip);
      } else if (s >= 0) {
        plat::CloseSocket(s);
      }
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~GvcpFakePeer() {
    stop_ = true;
    thread_.join();
    if (sock_ >= 0) plat::CloseSocket(sock_);
  }
  GvcpFakePeer(const GvcpFakePeer&) = delete;
  GvcpFakePeer& operator=(const GvcpFakePeer&) = delete;

  bool ok() const { return sock_ >= 0; }
  const std::string& ip() const { return ip_; }

  void SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  // Every datagram from now on gets the same treatment.
  void DropAll() {
    SetHandler([](const std::string&, size_t) { return std::vector<Reply>{}; });
  }
  void AnswerAll(std::function<std::string(const std::string&)> answer, int delay_ms = 0) {
    SetHandler([answer, delay_ms](const std::string& r, size_t) { return std::vector<Reply>{{answer(r), delay_ms}}; });
  }
  // Serves the register and memory store below (the default).
  void Serve() {
    SetHandler([this](const std::string& r, size_t) { return std::vector<Reply>{{Store(r), 0}}; });
  }

  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  size_t ReceivedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }
  void ClearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
  }
  // Waits until at least n replies have gone out.
  bool WaitSent(size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return sent_ >= n; });
  }
  // Waits until at least n datagrams have come.
  bool WaitReceived(size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return received_.size() >= n; });
  }

  // The store behind Serve: registers (0 when never written) and bytes of memory (0 when never written).
  std::map<uint32_t, uint32_t> registers;
  std::map<uint32_t, uint8_t> memory;
  // A register whose reads answer value whatever was written.
  void SetFixedRead(uint32_t address, uint32_t value) {
    std::lock_guard<std::mutex> lock(store_mutex_);
    fixed_reads_[address] = value;
  }
  // A register of the store, read under its lock while the peer may be serving.
  uint32_t Register(uint32_t address) {
    std::lock_guard<std::mutex> lock(store_mutex_);
    const auto it = registers.find(address);
    return it != registers.end() ? it->second : 0;
  }

 private:
  std::string Store(const std::string& request) {
    const uint16_t command = Be16At(request, 2);
    const uint16_t length = Be16At(request, 4);
    std::lock_guard<std::mutex> lock(store_mutex_);
    if (command == kPeerReadReg) {
      std::string values;
      for (size_t at = 8; at + 4 <= 8u + length && at + 4 <= request.size(); at += 4) {
        const uint32_t address = Be32At(request, at);
        const auto fixed = fixed_reads_.find(address);
        values += Be32(fixed != fixed_reads_.end() ? fixed->second : registers[address]);
      }
      return AckFor(request, 0, values);
    }
    if (command == kPeerWriteReg) {
      uint16_t written = 0;
      for (size_t at = 8; at + 8 <= 8u + length && at + 8 <= request.size(); at += 8, ++written) {
        registers[Be32At(request, at)] = Be32At(request, at + 4);
      }
      return AckFor(request, 0, std::string(2, '\0') + std::string(1, static_cast<char>(written >> 8)) +
                                    std::string(1, static_cast<char>(written & 0xFF)));
    }
    if (command == kPeerReadMem) {
      const uint32_t address = Be32At(request, 8);
      const uint16_t count = Be16At(request, 14);
      std::string data = Be32(address);
      for (uint32_t i = 0; i < count; ++i) data.push_back(static_cast<char>(memory[address + i]));
      return AckFor(request, 0, data);
    }
    if (command == kPeerWriteMem) {
      const uint32_t address = Be32At(request, 8);
      const size_t n = request.size() - 12;
      for (size_t i = 0; i < n; ++i) memory[address + static_cast<uint32_t>(i)] = static_cast<uint8_t>(request[12 + i]);
      std::string index(4, '\0');
      SetBe16(index, 2, static_cast<uint16_t>(n));
      return AckFor(request, 0, index);
    }
    return AckFor(request, 0x8001);
  }

  void Run() {
    std::vector<char> buf(65536);
    while (!stop_) {
      if (sock_ < 0 || plat::WaitReadable(sock_, 20) != plat::WaitResult::kReadable) continue;
      plat::SockAddress from;
      const int64_t n = plat::ReceiveDatagram(sock_, buf.data(), buf.size(), &from);
      if (n <= 0) continue;
      const std::string request(buf.data(), static_cast<size_t>(n));
      Handler handler;
      size_t index = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        index = received_.size();
        received_.push_back(request);
        handler = handler_;
      }
      cv_.notify_all();
      const std::vector<Reply> replies = handler ? handler(request, index) : std::vector<Reply>{{Store(request), 0}};
      for (const Reply& r : replies) {
        if (r.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delay_ms));
        plat::SendBytesTo(sock_, r.bytes.data(), r.bytes.size(), from);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ++sent_;
        }
        cv_.notify_all();
      }
    }
  }

  plat::SocketHandle sock_ = plat::kInvalidSocket;
  std::string ip_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards handler_, received_ and sent_
  std::condition_variable cv_;
  Handler handler_;
  std::vector<std::string> received_;
  size_t sent_ = 0;
  std::mutex store_mutex_;  // guards registers and memory while the peer serves them
  std::map<uint32_t, uint32_t> fixed_reads_;
  std::thread thread_;
};

}  // namespace testutil
