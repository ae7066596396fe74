/*
 * Runs one TCP client connection and reports its events through Report. Open connects a socket,
 * publishes it under socket_mutex, sets state to 2 and starts Run on a thread. Run waits for
 * readable data in kReceivePollMs steps and reports each block it reads. Shutdown clears state,
 * takes the socket away from Send, joins the thread and only then closes the descriptor. Close
 * adds the CB_CLOSED event; TcpClient points the callbacks at itself.
 */
#include "tcp_client.h"

#include <vector>

#include "link_platform.h"

namespace QzProtocol {

RawTcpClient::~RawTcpClient() { Shutdown(); }

bool RawTcpClient::Open(std::string ip, int port) {
  Shutdown();  // a client opened again first lets its old connection and thread go
  const int fd = os::TcpSocket();
  // A failed connect closes the new descriptor and only logs the error code; no opened event is
  // sent.
  const int error = os::Connect(fd, ip, port);
  if (error != 0) {
    os::CloseFd(fd);
    Report(CB_MESSAGE, {},
           LinkText("连接服务器失败，错误码: ", "Connection to server failed with error code: ") + std::to_string(error));
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(socket_mutex);
    socket = fd;
  }
  Report(CB_OPENED, ip + ":" + std::to_string(port));
  // The state must be 2 before StartRun, or Run's loop would end at once.
  state = 2;
  StartRun();
  return true;
}

void RawTcpClient::Run() {
  std::vector<char> buffer(kReceiveBlock);
  int fd;
  {
    std::lock_guard<std::mutex> lock(socket_mutex);
    fd = socket;
  }
  // The wait has a timeout so that a state set to 0 by Shutdown is seen within one poll step.
  while (state.load() == 2) {
    const os::Ready ready = os::WaitReadable(fd, kReceivePollMs);
    if (ready == os::Ready::kTimeout) continue;
    if (state.load() != 2) break;
    // A wait error or an empty read, such as the server closing, ends the loop.
    std::string bytes = ready == os::Ready::kError ? std::string() : ReadSocketBlock(fd, buffer.data(), state, 2);
    if (bytes.empty()) break;
    Report(CB_RECEIVED, {}, std::move(bytes));
  }
  // The server left or the read failed while nobody asked to stop: the link closes itself.
  if (state.load() == 2) Close();
}

// After this, Send finds -1 under the same lock and sends nothing.
int RawTcpClient::ReleaseSocket() {
  std::lock_guard<std::mutex> lock(socket_mutex);
  const int fd = socket;
  socket = -1;
  if (fd >= 0) os::Shutdown(fd);
  return fd;
}

void RawTcpClient::Shutdown() {
  // Clearing the state first ends Run's loop. Joining before CloseFd keeps the thread from using a
  // descriptor that is already closed.
  state = 0;
  const int fd = ReleaseSocket();
  JoinRun();
  os::CloseFd(fd);
}

void RawTcpClient::Close() {
  Shutdown();
  Report(CB_CLOSED);
}

void RawTcpClient::Send(std::string peer, const char* data, size_t length) {
  int error = 0;
  long sent = -1;
  {
    std::lock_guard<std::mutex> lock(socket_mutex);
    if (socket >= 0) sent = os::SendOnce(socket, data, length, &error);
  }
  // A broken connection closes the link with CB_CLOSED instead of logging a failure.
  if (sent < 0 && os::IsBrokenConnection(error)) {
    Close();
    return;
  }
  if (sent < 0) {
    Report(CB_MESSAGE, peer, LinkText("消息发送失败", "Message sending failed"));
    return;
  }
  // Reports the length asked for, not the count SendOnce returned.
  Report(CB_MESSAGE, peer, "SEND " + std::to_string(length) + " BETY TO " + peer);
}

}  // namespace QzProtocol

// Sets callbackTarget so that the events of RawTcpClient are delivered to this TcpClient.
TcpClient::TcpClient(QObject* parent) : QzProtocol::RawTcpClient(parent) { callbackTarget = this; }

TcpClient::~TcpClient() { Shutdown(); }
