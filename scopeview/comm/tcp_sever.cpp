/*
 * Runs a TCP server link on one receive thread: Open binds and listens, then Run waits on the
 * listener and every accepted client together, files new clients into peers and turns their bytes
 * into CB_RECEIVED and their end into CB_CLIENT_LEFT. Send looks a peer key up in the same map
 * from another thread, so peers is touched only under peers_mutex. Shutdown sets state 3 so Run's
 * loop ends, joins the thread and closes the listener, while Run closes the client sockets itself
 * on its way out.
 */
#include "tcp_sever.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "link_platform.h"

namespace QzProtocol {

namespace {
// The queue length of pending connections handed to Listen; the 256 in the reported text is this
// value.
constexpr int kServerBacklog = 256;
}  // namespace

RawTcpSever::~RawTcpSever() { Shutdown(); }

bool RawTcpSever::Open(std::string ip, int port) {
  Shutdown();  // a server opened again first lets its old thread and listener go
  state = 0;
  socket = os::TcpSocket();
  os::AllowAddressReuse(socket);
  const int bind_error = os::Bind(socket, ip, port);
  if (bind_error != 0) {
    os::CloseFd(socket);
    socket = -1;
    Report(CB_MESSAGE, {},
           LinkText("绑定套接字失败，错误码: ", "Binding socket failed with error code: ") + std::to_string(bind_error));
    return false;
  }
  Report(CB_MESSAGE, {}, LinkText("绑定套接字完成", "Binding socket completed"));
  const int listen_error = os::Listen(socket, kServerBacklog);
  if (listen_error != 0) {
    os::CloseFd(socket);
    socket = -1;
    Report(CB_MESSAGE, {},
           LinkText("监听套接字失败，错误码: ", "Listening socket failed with error code: ") +
               std::to_string(listen_error));
    return false;
  }
  Report(CB_MESSAGE, {},
         LinkText("监听套接字完成，最大连接数: 256", "Listening socket completion, maximum number of connections: 256"));
  Report(CB_OPENED);
  // State 2 is set only once the listener is ready and just before StartRun, since Run loops only
  // while state is 2.
  state = 2;
  StartRun();
  return true;
}

std::string RawTcpSever::PeerKeyOf(int fd) {
  std::lock_guard<std::mutex> lock(peers_mutex);
  for (const auto& entry : peers)
    if (entry.second == fd) return entry.first;
  return {};
}

void RawTcpSever::Run() {
  std::vector<char> buffer(kReceiveBlock);
  const int listener = socket;
  std::vector<int> watched{listener};  // the listener, then every open client in the order they came
  std::vector<int> fds;
  std::vector<unsigned char> readable;
  while (state.load() == 2) {
    // The wait works on a copy, so fds keeps this round's order while watched gains or loses
    // sockets below; readable[i] belongs to fds[i].
    fds = watched;
    const int ready = os::WaitManyReadable(fds, &readable, kReceivePollMs);
    if (ready == 0) continue;
    if (ready < 0) {
      Report(CB_MESSAGE, {}, "Select failed!");
      std::this_thread::sleep_for(std::chrono::milliseconds(kReceivePollMs));
      continue;
    }
    if (state.load() != 2) break;
    // A ready listener takes the whole round: the client loop is skipped until the next wait.
    if (readable[0]) {
      std::string key;
      const int client = os::Accept(listener, &key);
      if (client < 0) {
        Report(CB_MESSAGE, {}, LinkText("客户端尝试连接失败", "Client attempt to connect failed"));
        continue;
      }
      watched.push_back(client);
      {
        std::lock_guard<std::mutex> lock(peers_mutex);
        peers[key] = client;
      }
      Report(CB_CLIENT_CONNECTED, key);
      continue;
    }
    for (size_t i = 1; i < fds.size() && state.load() == 2; ++i) {
      if (!readable[i]) continue;
      const int fd = fds[i];
      const std::string key = PeerKeyOf(fd);
      std::string bytes = ReadSocketBlock(fd, buffer.data(), state, 2);
      if (!bytes.empty()) {
        Report(CB_RECEIVED, key, std::move(bytes));
        continue;
      }
      // An empty block is taken as the client's end only while state is still 2; otherwise it
      // comes from the link stopping.
      if (state.load() != 2) break;
      watched.erase(std::find(watched.begin(), watched.end(), fd));
      {
        std::lock_guard<std::mutex> lock(peers_mutex);
        os::CloseFd(fd);
        auto entry = peers.find(key);
        // Erased only if the key still maps to this socket, so a later client that got the same
        // key keeps its entry.
        if (entry != peers.end() && entry->second == fd) peers.erase(entry);
      }
      Report(CB_CLIENT_LEFT, key);
    }
  }
  {
    std::lock_guard<std::mutex> lock(peers_mutex);
    // Index 0 is the listener, which Shutdown closes.
    for (size_t i = 1; i < watched.size(); ++i) os::CloseFd(watched[i]);
    peers.clear();
  }
  state = 0;
}

void RawTcpSever::Send(std::string peer, const char* data, size_t length) {
  int error = 0;
  bool sent = false;
  {
    std::lock_guard<std::mutex> lock(peers_mutex);
    auto entry = peers.find(peer);
    // An unknown peer leaves sent false and error 0.
    if (entry != peers.end()) sent = os::SendOnce(entry->second, data, length, &error) >= 0;
  }
  if (!sent && os::IsBrokenConnection(error)) {
    Close();
    return;
  }
  if (!sent) {
    Report(CB_MESSAGE, peer, LinkText("消息发送失败", "Message sending failed"));
    return;
  }
  Report(CB_MESSAGE, peer, "SEND " + std::to_string(length) + " BETY TO " + peer);
}

void RawTcpSever::Shutdown() {
  if (state.load() == 2) {
    state = 3;
    if (socket >= 0) os::Shutdown(socket);
  }
  JoinRun();
  if (socket >= 0) os::CloseFd(socket);
  socket = -1;
  state = 0;
}

void RawTcpSever::Close() {
  Shutdown();
  Report(CB_CLOSED);
}

}  // namespace QzProtocol

TcpSever::TcpSever(QObject* parent) : QzProtocol::RawTcpSever(parent) { callbackTarget = this; }

TcpSever::~TcpSever() { Shutdown(); }
