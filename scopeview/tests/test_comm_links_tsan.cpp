// The links' threads against the GUI thread under ThreadSanitizer: clients come and go while the GUI
// thread sends to them, opens and closes.
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm_support.h"
#include "links.h"

namespace {

int StressSeconds() {
  const char* text = std::getenv("QZ_COMM_TSAN_SECONDS");
  return text != nullptr ? std::atoi(text) : 5;
}

// One client that connects, sends, reads a little and leaves, again and again.
void ComeAndGo(const std::atomic<bool>& stop, int port) {
  while (!stop.load()) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.6", &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      ::send(fd, "ping", 4, MSG_NOSIGNAL);
      timeval wait{0, 20000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char buffer[256];
      ::recv(fd, buffer, sizeof buffer, 0);
    }
    ::close(fd);
  }
}

TEST(CommLinksTsan, ClientsComeAndGoWhileTheGuiSends) {
  commtest::RegisterEventTypes();
  TcpSever server;
  std::set<std::string> keys;
  int received = 0;
  QObject gui;  // the slot's context: events reach it queued on this thread
  QObject::connect(&server, &TcpSever::CallBack, &gui, [&](QzProtocol::Cb_type type, QzProtocol::DataStu data) {
    if (type == QzProtocol::CB_CLIENT_CONNECTED) keys.insert(data.first);
    if (type == QzProtocol::CB_CLIENT_LEFT) keys.erase(data.first);
    if (type == QzProtocol::CB_RECEIVED) ++received;
  });
  ASSERT_TRUE(server.Open("127.0.0.6", 8090));
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) clients.emplace_back(ComeAndGo, std::cref(stop), 8090);

  // A client link that the server side also talks to, opened and closed by the GUI thread.
  TcpClient client;
  bool client_open = false;
  QObject::connect(&client, &TcpClient::CallBack, &gui, [&](QzProtocol::Cb_type type, QzProtocol::DataStu) {
    if (type == QzProtocol::CB_OPENED) client_open = true;
    if (type == QzProtocol::CB_CLOSED) client_open = false;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(StressSeconds());
  int rounds = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& key : std::set<std::string>(keys)) server.Send(key, "pong", 4);
    if (rounds % 20 == 0) {
      if (!client_open) {
        client.Open("127.0.0.6", 8090);
      } else {
        client.Send("", "c", 1);
        client.Close();
      }
    }
    commtest::Spin(2);
    ++rounds;
  }
  stop = true;
  for (auto& thread : clients) thread.join();
  client.Close();
  server.Close();
  EXPECT_GT(received, 8);
  EXPECT_TRUE(server.peers.empty());
}

}  // namespace
