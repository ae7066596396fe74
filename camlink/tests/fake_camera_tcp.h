// A camera's TCP file port for tests, written from the protocol's message tables and sharing no code with
// Camlink: it listens on a loopback address, takes one connection and plays a scenario on it. Every wait
// is bounded, so a confused client or server ends a test with a failure, never a hang.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fakecam {

constexpr int kWaitMs = 10000;

inline void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline uint32_t Get32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
  return v;
}

// One message from the host, as the camera reads it.
struct HostMessage {
  uint32_t reqid = 0, type = 0, index = 0;
  // begin (88 bytes): file type, u64 length, digest field up to its first NUL, and the raw field
  uint32_t file_type = 0;
  uint64_t file_length = 0;
  std::string md5;
  std::string md5_field;
  // data
  uint32_t len = 0;
  std::string data;
};

// The 16-byte answer of either side.
inline std::string Rsp(uint32_t reqid, uint32_t type, uint32_t index, int32_t errcode) {
  std::string out;
  Put32(out, reqid);
  Put32(out, type);
  Put32(out, index);
  Put32(out, static_cast<uint32_t>(errcode));
  return out;
}

// The camera's download head: the length goes as two words, the high word first.
inline std::string Head(uint32_t reqid, uint32_t type, uint32_t index, uint32_t file_type, uint64_t length,
                        const std::string& md5) {
  std::string out;
  Put32(out, reqid);
  Put32(out, type);
  Put32(out, index);
  Put32(out, file_type);
  Put32(out, static_cast<uint32_t>(length >> 32));
  Put32(out, static_cast<uint32_t>(length));
  std::string field = md5.substr(0, 64);
  field.resize(64, '\0');
  return out + field;
}

inline std::string DataMessage(uint32_t reqid, uint32_t type, uint32_t index, uint32_t len, const std::string& data) {
  std::string out;
  Put32(out, reqid);
  Put32(out, type);
  Put32(out, index);
  Put32(out, len);
  return out + data;
}

// One accepted connection.
class Conn {
 public:
  Conn(int fd, const std::atomic<int>& client_fd) : fd_(fd), client_fd_(client_fd) {
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }

  // False when the peer closes or nothing comes within the bound.
  bool ReadExact(std::string& out, size_t n, int wait_ms = kWaitMs) {
    out.assign(n, '\0');
    size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (got < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t r = recv(fd_, &out[got], n - got, 0);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }

  bool Write(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t r = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (r <= 0) return false;
      sent += static_cast<size_t>(r);
    }
    return true;
  }

  // Writes the bytes in pieces and, after each piece, waits until the client has taken it off its socket,
  // so that every piece reaches the client by a receive of its own.
  bool WriteSplit(const std::string& bytes, const std::vector<size_t>& cuts) {
    size_t at = 0;
    for (size_t cut : cuts) {
      if (cut <= at || cut >= bytes.size()) continue;
      if (!Write(bytes.substr(at, cut - at)) || !WaitClientTook()) return false;
      at = cut;
    }
    return Write(bytes.substr(at));
  }

  // Reads one host message: the first of a transfer is a begin of 88 bytes, every later one starts with
  // id, type and index, then a data message has its length and bytes.
  bool ReadHostMessage(HostMessage& m, bool first) {
    std::string b;
    if (!ReadExact(b, 12)) return false;
    m = HostMessage();
    m.reqid = Get32(b, 0);
    m.type = Get32(b, 4);
    m.index = Get32(b, 8);
    if (first) {
      std::string rest;
      if (!ReadExact(rest, 76)) return false;
      m.file_type = Get32(rest, 0);
      m.file_length = Get32(rest, 4) | static_cast<uint64_t>(Get32(rest, 8)) << 32;
      m.md5_field = rest.substr(12, 64);
      m.md5 = m.md5_field.substr(0, m.md5_field.find('\0'));
      return true;
    }
    if (m.type != 1) return true;
    std::string len;
    if (!ReadExact(len, 4)) return false;
    m.len = Get32(len, 0);
    return ReadExact(m.data, m.len);
  }

  // True when the client closes its side within the bound without sending anything more.
  bool WaitClientClosed(int wait_ms = kWaitMs) {
    std::string b;
    if (ReadExact(b, 1, wait_ms)) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    return recv(fd_, &c, 1, MSG_PEEK) == 0;
  }

  int fd() const { return fd_; }

 private:
  // Our bytes are acknowledged (delivered to the client's socket) and the client's receive queue is empty.
  bool WaitClientTook() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int unacked = 1, queued = 1;
      const int client = client_fd_.load();
      if (client >= 0 && ioctl(fd_, SIOCOUTQ, &unacked) == 0 && unacked == 0 &&
          ioctl(client, FIONREAD, &queued) == 0 && queued == 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  int fd_;
  const std::atomic<int>& client_fd_;
};

// Listens on ip:port (0: a port of the system's choice) and plays one scenario per Serve.
class FileServer {
 public:
  explicit FileServer(const std::string& ip = "127.0.0.1", uint16_t port = 0) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_fd_, 4) != 0) {
      close(listen_fd_);
      listen_fd_ = -1;
      return;
    }
    socklen_t len = sizeof a;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~FileServer() {
    Join();
    if (listen_fd_ >= 0) close(listen_fd_);
  }

  bool ok() const { return listen_fd_ >= 0; }
  int port() const { return port_; }
  // The client's descriptor, which lets split writes wait until the client has read each piece.
  void set_client_fd(int fd) { client_fd_ = fd; }
  // The client's port as the camera sees it.
  int peer_port() const { return peer_port_; }

  // Plays scenario on the next connection, on a thread of its own. Ends when it returns (the connection
  // is then closed) or when no client comes within the bound.
  void Serve(std::function<void(Conn&)> scenario) {
    Join();
    thread_ = std::thread([this, scenario] {
      pollfd p{listen_fd_, POLLIN, 0};
      if (poll(&p, 1, kWaitMs) != 1) return;
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      const int fd = accept(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len);
      if (fd < 0) return;
      peer_port_ = ntohs(peer.sin_port);
      {
        Conn conn(fd, client_fd_);
        scenario(conn);
      }
      close(fd);
    });
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> client_fd_{-1};
  std::atomic<int> peer_port_{0};
  std::thread thread_;
};

}  // namespace fakecam
