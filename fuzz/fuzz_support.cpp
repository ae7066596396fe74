/*
 * Supports the fuzz targets: QuietLog mutes the SDK log once, Datagrams cuts an input into
 * length-prefixed pieces, and LoopbackAnswerer runs a UDP responder thread on loopback. The
 * answerer's reply and patch flag live in a heap State shared with that thread under a mutex.
 * set_reply swaps them while run() copies them for each datagram. The destructor stops and joins
 * the thread before it closes the socket.
 */
#include "fuzz_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "qz_camera_api.h"

namespace fuzz {

void QuietLog() {
  static std::once_flag once;
  std::call_once(once, [] { SqSetInfoOutput(4, false, nullptr, 0); });
}

std::vector<std::string> Datagrams(const uint8_t* data, size_t size, size_t limit) {
  std::vector<std::string> out;
  size_t at = 0;
  // Stops when fewer than two length bytes remain; e.g. the bytes 00 03 'a' 'b' give one datagram
  // "ab", its length cut to the 2 bytes left.
  while (at + 2 <= size && out.size() < limit) {
    const size_t len = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
    at += 2;
    const size_t n = std::min(len, size - at);
    out.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  return out;
}


struct LoopbackAnswerer::State {
  std::mutex mutex;
  std::string reply;
  bool patch = true;
  std::atomic<bool> stop{false};
  std::thread thread;
};

LoopbackAnswerer::LoopbackAnswerer(int port) : state_(new State) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t n = sizeof a;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    std::abort();
  }
  port_ = ntohs(a.sin_port);
  state_->thread = std::thread([this] { run(); });
}

LoopbackAnswerer::~LoopbackAnswerer() {
  // The thread polls with a 50 ms time-out, so it sees stop within about that long; the socket is
  // closed only after the join, so run() never uses a closed descriptor.
  state_->stop = true;
  state_->thread.join();
  ::close(fd_);
  delete state_;
}

void LoopbackAnswerer::set_reply(const std::string& reply, bool patch) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->reply = reply;
  state_->patch = patch;
}

void LoopbackAnswerer::run() {
  char buf[2048];
  while (!state_->stop) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 0) continue;
    std::string reply;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      reply = state_->reply;
      if (state_->patch && got >= 8 && reply.size() >= 8) {
        // E.g. request bytes 2-3 of 0x00 0x80 give 0x00 0x81 in the reply.
        const unsigned command = (static_cast<uint8_t>(buf[2]) << 8 | static_cast<uint8_t>(buf[3])) + 1;
        reply[2] = static_cast<char>(command >> 8);
        reply[3] = static_cast<char>(command & 0xFF);
        reply[6] = buf[6];
        reply[7] = buf[7];
      }
    }
    ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
  }
}

}  // namespace fuzz
