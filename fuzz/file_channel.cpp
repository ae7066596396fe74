// A whole download over the file channel from a byte stream: a camera stand-in on loopback takes the
// download request and answers with the input (the answer, the file head, data heads and data), its
// first four bytes set to the request's id when the input's first byte is even, then ends the stream.
// A failed download leaves no file; nothing is allocated by the sizes the stream announces.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "socket_tcp.h"
#include "socket_tcp_msg.h"

namespace {

constexpr int kConnectTries = 400;  // 20 s at 50 ms

// Reads exactly n bytes (false at the end of the stream or on an error).
bool ReadAll(int fd, uint8_t* out, size_t n) {
  while (n > 0) {
    const ssize_t got = ::recv(fd, out, n, 0);
    if (got <= 0) return false;
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      std::abort();
    }
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  int accept_one() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  static Listener listener;
  if (size < 1) return 0;
  const bool patch = (data[0] & 1) == 0;
  const int file_type = data[0] >> 3;  // 0..31: the types past 26 are refused
  std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

  // Each run binds a fresh local port. On a long run the ports of earlier runs wait in TIME_WAIT, and a
  // bind may find none free for a moment: it is tried again until one frees, within the run's time-out.
  std::unique_ptr<SocketTcp> client;
  int remote_port = listener.port();
  for (int tries = 0;; ++tries) {
    client = std::make_unique<SocketTcp>();
    int local_port = 0;
    if (client->InitWithBindConn("127.0.0.1", "127.0.0.1", local_port, remote_port, 2000)) break;
    if (tries == kConnectTries) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  client->OverrideTransferTimeout(2000);
  const int camera = listener.accept_one();
  if (camera < 0) std::abort();
  std::thread peer([&] {
    uint8_t request[file_msg::kBeginSize];
    if (ReadAll(camera, request, sizeof request)) {
      if (patch && stream.size() >= 4) std::memcpy(&stream[0], request, 4);
      size_t at = 0;
      while (at < stream.size()) {
        const ssize_t sent = ::send(camera, stream.data() + at, stream.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) break;
        at += static_cast<size_t>(sent);
      }
    }
    ::shutdown(camera, SHUT_WR);
    // What the host answers, until it closes.
    char sink[4096];
    while (::recv(camera, sink, sizeof sink, 0) > 0) {
    }
  });
  const std::string target = fuzz::ScratchFolder() + "download.bin";
  const int rc = client->RecvFile(target.c_str(), file_type, 1, 2000);
  client.reset();  // closes the connection: the stand-in's read ends
  peer.join();
  ::close(camera);
  std::error_code ec;
  const bool exists = std::filesystem::exists(target, ec);
  if ((rc != 0 && exists) || std::filesystem::exists(target + ".part", ec)) std::abort();
  std::filesystem::remove(target, ec);
  return 0;
}
