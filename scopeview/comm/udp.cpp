/*
 * Runs a UDP link on one receive thread: Open binds a socket and hands it to Run, which waits and
 * reads one datagram per wake until Shutdown, and Send parses an "address:port" target and sends
 * one datagram on the same socket. socket_mutex covers the handle between Open, Send on another
 * thread and Shutdown, which takes it to -1 before joining the thread.
 */
#include "udp.h"

#include <cctype>
#include <climits>
#include <vector>

#include "link_platform.h"

namespace QzProtocol {

bool ParseUdpTarget(const std::string& target, std::string* address, int* port) {
  const size_t colon = target.find(':');
  *address = target.substr(0, colon);
  const std::string text = colon == std::string::npos ? target : target.substr(colon + 1);
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    // Stops early once the digits pass INT_MAX + 1, so value never overflows; INT_MAX + 1 itself
    // is let through so that "-2147483648" parses.
    if (value > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (digits == 0) return false;
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return false;
  *port = static_cast<int>(static_cast<uint16_t>(value));
  return true;
}

RawUdp::~RawUdp() { Shutdown(); }

bool RawUdp::Open(std::string ip, int port) {
  Shutdown();  // a link opened again first lets its old socket and thread go
  const int fd = os::UdpSocket();
  const int error = os::Bind(fd, ip, port);
  if (error != 0) {
    os::CloseFd(fd);
    Report(CB_MESSAGE, {},
           LinkText("绑定套接字失败，错误码: ", "Binding socket failed with error code: ") + std::to_string(error));
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(socket_mutex);
    // Set under the lock before StartRun, so Run picks up the new socket.
    socket = fd;
  }
  Report(CB_MESSAGE, {}, LinkText("绑定套接字完成", "Binding socket completed"));
  Report(CB_OPENED);
  state = 2;
  StartRun();
  return true;
}

void RawUdp::Run() {
  std::vector<char> buffer(kReceiveBlock);
  int fd;
  {
    std::lock_guard<std::mutex> lock(socket_mutex);
    fd = socket;
  }
  // A datagram never fills the 2 MiB block, so each read is one event. An empty datagram is skipped,
  // and reading goes on until Close.
  while (state.load() == 2) {
    const os::Ready ready = os::WaitReadable(fd, kReceivePollMs);
    if (ready == os::Ready::kTimeout) continue;
    if (state.load() != 2) break;
    const long count = os::ReadOnce(fd, buffer.data(), buffer.size());
    if (count > 0) {
      Report(CB_RECEIVED, {}, std::string(buffer.data(), static_cast<size_t>(count)));
    } else if (ready != os::Ready::kData) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kReceivePollMs));
    }
  }
}

void RawUdp::Shutdown() {
  // State 0 comes first so Run leaves its loop after its current wait.
  state = 0;
  int fd;
  {
    std::lock_guard<std::mutex> lock(socket_mutex);
    fd = socket;
    socket = -1;
  }
  if (fd >= 0) os::Shutdown(fd);
  JoinRun();
  // The socket is closed only after the join, so Run never reads a closed descriptor.
  os::CloseFd(fd);
}

void RawUdp::Close() {
  Shutdown();
  Report(CB_CLOSED);
}

void RawUdp::Send(std::string target, const char* data, size_t length) {
  std::string address;
  int port = 0;
  long sent = -1;
  if (ParseUdpTarget(target, &address, &port)) {
    std::lock_guard<std::mutex> lock(socket_mutex);
    // After Shutdown socket is -1, so a late Send reports a failure instead of writing.
    if (socket >= 0) sent = os::SendDatagram(socket, address, port, data, length);
  }
  if (sent < 0) {
    Report(CB_MESSAGE, target, LinkText("消息发送失败", "Message sending failed"));
    return;
  }
  Report(CB_SENT, target, "SEND " + std::to_string(length) + " BETY TO " + target);
}

}  // namespace QzProtocol

Udp::Udp(QObject* parent) : QzProtocol::RawUdp(parent) { callbackTarget = this; }

Udp::~Udp() { Shutdown(); }
