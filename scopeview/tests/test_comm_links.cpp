// The communication tool's links against real peers in the test run's network namespace: the python
// socket peer, socat pseudo-terminal pairs and ss.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm_support.h"
#include "links.h"
#include "ui_language.h"

using commtest::Event;
using commtest::Hex;
using commtest::Peer;
using commtest::Recorder;
using commtest::WaitUntil;
using QzProtocol::CB_CLIENT_CONNECTED;
using QzProtocol::CB_CLIENT_LEFT;
using QzProtocol::CB_CLOSED;
using QzProtocol::CB_MESSAGE;
using QzProtocol::CB_OPENED;
using QzProtocol::CB_RECEIVED;
using QzProtocol::CB_SENT;

namespace {

// The test class sets UiLanguage to 0 so message texts compare against the English strings.
// TearDown restores the previous value, so a test that switches to 1 does not carry it into later
// tests.
class CommLinks : public testing::Test {
 protected:
  void SetUp() override {
    commtest::RegisterEventTypes();
    saved_language_ = UiLanguage;
    UiLanguage = 0;
  }
  void TearDown() override { UiLanguage = saved_language_; }

 private:
  unsigned char saved_language_ = 0;
};

// Returns the CPU time used by all threads of this process as seconds plus a fraction; for
// example, tv_sec 1 and tv_nsec 250000000 give 1.25.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(CommLinks, ServerReportsClientsBytesSendsAndClose) {
  TcpSever server;
  Recorder events;
  events.Watch(&server);
  // Opening on a free address reports binding, then listening with its limit of 256, then opened,
  // in that order.
  ASSERT_TRUE(server.Open("127.0.0.6", 8080));
  EXPECT_EQ(events.events, (std::vector<Event>{{CB_MESSAGE, "", "Binding socket completed"},
                                               {CB_MESSAGE, "", "Listening socket completion, maximum number of connections: 256"},
                                               {CB_OPENED, "", ""}}));
  EXPECT_TRUE(commtest::ListeningOn("127.0.0.6:8080"));

  Peer peer;
  // The helper connects from local port 50000, so the server's key for this client is its source
  // address and port, known in advance.
  peer.Ok("tcp c 127.0.0.6 8080 50000");
  const std::string key = "127.0.0.1:50000";
  ASSERT_TRUE(events.WaitCount(CB_CLIENT_CONNECTED, 1));
  EXPECT_TRUE(events.Has({CB_CLIENT_CONNECTED, key, ""}));
  // The hex carries five bytes, \0 a b \0 c. This checks that received data is passed on by length
  // and is not cut at the first zero byte.
  peer.Ok("send c 0061620063");
  ASSERT_TRUE(events.WaitCount(CB_RECEIVED, 1));
  EXPECT_EQ(events.OfType(CB_RECEIVED), (std::vector<Event>{{CB_RECEIVED, key, std::string("\0ab\0c", 5)}}));

  server.Send(key, "hello", 5);
  EXPECT_EQ(peer.Ok("recv c 5 5"), Hex("hello"));
  // A successful send to a client is reported as a message event keyed by that client, not as
  // CB_SENT.
  EXPECT_EQ(events.events.back(), (Event{CB_MESSAGE, key, "SEND 5 BETY TO 127.0.0.1:50000"}));
  // A key that matches no client sends nothing and produces the failure message keyed by the
  // requested target.
  server.Send("1.2.3.4:5", "x", 1);
  EXPECT_EQ(events.events.back(), (Event{CB_MESSAGE, "1.2.3.4:5", "Message sending failed"}));

  peer.Ok("close c");
  ASSERT_TRUE(events.WaitCount(CB_CLIENT_LEFT, 1));
  EXPECT_TRUE(events.Has({CB_CLIENT_LEFT, key, ""}));
  EXPECT_TRUE(server.peers.empty());

  server.Close();
  EXPECT_EQ(events.events.back(), (Event{CB_CLOSED, "", ""}));
  EXPECT_FALSE(commtest::ListeningOn("127.0.0.6:8080"));
  // Closing a server that is already closed still emits CB_CLOSED, so the count becomes 2.
  server.Close();
  EXPECT_EQ(events.Count(CB_CLOSED), 2);

  // With UiLanguage set to 1, the same open messages come in Chinese; only the text part of each
  // event is compared.
  UiLanguage = 1;
  events.events.clear();
  ASSERT_TRUE(server.Open("127.0.0.6", 8080));
  EXPECT_EQ(events.events.at(0).second, "绑定套接字完成");
  EXPECT_EQ(events.events.at(1).second, "监听套接字完成，最大连接数: 256");
  server.Close();
}

TEST_F(CommLinks, ServerPortBindClashReopenAndManyClients) {
  TcpSever server;
  Recorder events;
  events.Watch(&server);
  // The port is taken modulo 65536: 70000 − 65536 = 4464, which is where the server then listens.
  ASSERT_TRUE(server.Open("127.0.0.6", 70000));
  EXPECT_TRUE(commtest::ListeningOn("127.0.0.6:4464"));

  TcpSever second;
  Recorder second_events;
  second_events.Watch(&second);
  // A second server on the same address fails at bind, reports only the bind error number, and
  // leaves its state at 0.
  EXPECT_FALSE(second.Open("127.0.0.6", 4464));
  EXPECT_EQ(second_events.events, (std::vector<Event>{{CB_MESSAGE, "", "Binding socket failed with error code: 98"}}));
  EXPECT_EQ(second.state.load(), 0);

  // Closed while three clients are connected, the address is free again at once.
  Peer peer;
  for (int i = 0; i < 3; ++i) peer.Ok("tcp k" + std::to_string(i) + " 127.0.0.6 4464");
  ASSERT_TRUE(events.WaitCount(CB_CLIENT_CONNECTED, 3));
  server.Close();
  // After Close, each of the three helper connections must see end of file, which shows the server
  // shut its accepted sockets. Reopening the same port must then succeed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(peer.Do("eof k" + std::to_string(i) + " 5"), "ok");
  ASSERT_TRUE(server.Open("127.0.0.6", 4464));

  // More clients than the 64 sockets the original watch set held: each is read and its leaving seen.
  events.events.clear();
  constexpr int kClients = 70;
  std::vector<std::string> ports;
  // peer.Ok returns the local port of each new connection, which is kept to build that client's
  // key.
  for (int i = 0; i < kClients; ++i) ports.push_back(peer.Ok("tcp m" + std::to_string(i) + " 127.0.0.6 4464"));
  ASSERT_TRUE(events.WaitCount(CB_CLIENT_CONNECTED, kClients, 10000));
  // Each client sends its own text, n0 to n69, so every receipt can be matched to its source port.
  for (int i = 0; i < kClients; ++i) peer.Ok("send m" + std::to_string(i) + " " + Hex("n" + std::to_string(i)));
  ASSERT_TRUE(events.WaitCount(CB_RECEIVED, kClients, 10000));
  for (int i = 0; i < kClients; ++i) {
    EXPECT_TRUE(events.Has({CB_RECEIVED, "127.0.0.1:" + ports[i], "n" + std::to_string(i)})) << i;
    peer.Ok("close m" + std::to_string(i));
  }
  ASSERT_TRUE(events.WaitCount(CB_CLIENT_LEFT, kClients, 10000));
  // peers must end up empty once every client has left; WaitUntil polls for this rather than
  // checking once.
  EXPECT_TRUE(WaitUntil([&] { return server.peers.empty(); }));
  server.Close();
}

TEST_F(CommLinks, ClientConnectsReceivesAndClosesWhenTheServerLeaves) {
  Peer peer;
  // Port 0 lets the system pick a free port, which the helper returns as text.
  const std::string port = peer.Ok("listen s 127.0.0.1 0");
  TcpClient client;
  Recorder events;
  events.Watch(&client);
  ASSERT_TRUE(client.Open("127.0.0.1", std::stoi(port)));
  // A client's opened event is keyed by the server's address and port.
  EXPECT_EQ(events.events, (std::vector<Event>{{CB_OPENED, "127.0.0.1:" + port, ""}}));
  peer.Ok("accept a s 5");
  peer.Ok("send a " + Hex("from server"));
  ASSERT_TRUE(WaitUntil([&] { return events.Received() == "from server"; }));
  // A zero-length send is still reported as a send of 0 bytes, keyed by the target argument alone.
  client.Send("127.0.0.1", "", 0);
  EXPECT_EQ(events.events.back(), (Event{CB_MESSAGE, "127.0.0.1", "SEND 0 BETY TO 127.0.0.1"}));
  client.Send("127.0.0.1", "up", 2);
  EXPECT_EQ(peer.Ok("recv a 2 5"), Hex("up"));

  peer.Ok("close a");
  ASSERT_TRUE(events.WaitCount(CB_CLOSED, 1));
  // When the server closes, the client emits CB_CLOSED and resets socket to -1.
  EXPECT_EQ(client.socket, -1);

  // A reset connection: later sends fail without ending the process.
  ASSERT_TRUE(client.Open("127.0.0.1", std::stoi(port)));
  peer.Ok("accept b s 5");
  peer.Ok("reset b");
  // Sends keep going while the reset is noticed. Afterwards socket must become -1, and a further
  // send reports failure keyed by its target.
  for (int i = 0; i < 50; ++i) client.Send("p", "x", 1);
  ASSERT_TRUE(WaitUntil([&] { return client.socket == -1; }));
  client.Send("p", "x", 1);
  EXPECT_EQ(events.events.back(), (Event{CB_MESSAGE, "p", "Message sending failed"}));
  peer.Ok("close s");

  events.events.clear();
  // With the listener closed, connecting fails. The only event is a message carrying the connect
  // error number, and no CB_OPENED follows.
  EXPECT_FALSE(client.Open("127.0.0.1", std::stoi(port)));
  EXPECT_EQ(events.events, (std::vector<Event>{{CB_MESSAGE, "", "Connection to server failed with error code: 111"}}));
}

TEST_F(CommLinks, UdpSendsToTargetsReceivesAndSkipsEmptyDatagrams) {
  Peer peer;
  peer.Ok("udp u 127.0.0.1 9001");
  Udp udp;
  Recorder events;
  events.Watch(&udp);
  ASSERT_TRUE(udp.Open("127.0.0.7", 8080));
  // UDP has no listen step, so opening reports only binding and opened.
  EXPECT_EQ(events.events, (std::vector<Event>{{CB_MESSAGE, "", "Binding socket completed"}, {CB_OPENED, "", ""}}));

  udp.Send("127.0.0.1:74537", "abc", 3);  // port 74537 modulo 65536 is 9001
  EXPECT_EQ(peer.Ok("recvfrom u 5"), Hex("abc"));
  // UDP reports a successful send as CB_SENT keyed by the target as written, unlike the TCP links'
  // message event.
  EXPECT_EQ(events.events.back(), (Event{CB_SENT, "127.0.0.1:74537", "SEND 3 BETY TO 127.0.0.1:74537"}));
  // These targets cover a non-numeric port, the broadcast address, a port too long to parse and a
  // host name. Each must give the same failure message keyed by that target.
  for (const char* target : {"127.0.0.1:abc", "255.255.255.255:9", "127.0.0.1:99999999999", "localhost:9001"}) {
    udp.Send(target, "x", 1);
    EXPECT_EQ(events.events.back(), (Event{CB_MESSAGE, target, "Message sending failed"})) << target;
  }

  peer.Ok("sendto u 127.0.0.7 8080 " + Hex("0123456789"));
  ASSERT_TRUE(events.WaitCount(CB_RECEIVED, 1));
  EXPECT_EQ(events.OfType(CB_RECEIVED).back(), (Event{CB_RECEIVED, "", "0123456789"}));
  // An empty datagram is sent between two non-empty ones. After draining, the count stays at 2 and
  // the last text is x, so the empty datagram raised no CB_RECEIVED.
  peer.Ok("sendto u 127.0.0.7 8080");
  peer.Ok("sendto u 127.0.0.7 8080 " + Hex("x"));
  ASSERT_TRUE(events.WaitCount(CB_RECEIVED, 2));
  commtest::Drain(50);
  EXPECT_EQ(events.Count(CB_RECEIVED), 2);
  EXPECT_EQ(events.OfType(CB_RECEIVED).back().second, "x");

  const auto start = std::chrono::steady_clock::now();
  udp.Close();
  // Close must return within 100 ms. The same address must then reopen at once from a new Udp.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(events.events.back(), (Event{CB_CLOSED, "", ""}));
  Udp again;
  EXPECT_TRUE(again.Open("127.0.0.7", 8080));
  again.Close();
}

TEST_F(CommLinks, SerialPortReadsWritesAndTakesItsLine) {
  commtest::SocatPair pair;
  COM port;
  Recorder events;
  events.Watch(&port);
  // The arguments are path, baud, parity, data bits and stop bits, as the Line struct below names
  // them; 9600, 0, 8, 0 opens.
  ASSERT_TRUE(port.OpenSerial(pair.a, 9600, 0, 8, 0));
  EXPECT_EQ(events.events, (std::vector<Event>{{CB_OPENED, "", ""}}));

  // The other end of the pair is opened non-blocking, so the read loop below polls without
  // hanging.
  const int b = ::open(pair.b.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(b, 0);
  ASSERT_EQ(::write(b, "0123456789", 10), 10);
  ASSERT_TRUE(WaitUntil([&] { return events.Received() == "0123456789"; }));
  port.Send("T", "abcd", 4);
  // Serial sends are reported as CB_SENT with the byte count and no target in the text.
  EXPECT_EQ(events.events.back(), (Event{CB_SENT, "T", "SEND 4 BETY"}));
  std::string got;
  ASSERT_TRUE(WaitUntil([&] {
    char buffer[16];
    const ssize_t count = ::read(b, buffer, sizeof buffer);
    if (count > 0) got.append(buffer, static_cast<size_t>(count));
    return got.size() >= 4;
  }));
  EXPECT_EQ(got, "abcd");

  // Idle, the receive thread waits in poll rather than spinning.
  const double cpu_before = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Over two idle seconds, the whole process may use less than 0.1 CPU-seconds.
  EXPECT_LT(ProcessCpuSeconds() - cpu_before, 0.1);

  // Rates without a B constant go as BOTHER.
  for (unsigned baud : {14400u, 56000u, 128000u}) {
    // Reopening an already open port with new settings (parity 2, 7 data bits, stop bits 2) must
    // succeed for each rate.
    EXPECT_TRUE(port.OpenSerial(pair.a, baud, 2, 7, 2)) << baud;
  }
  port.Close();
  ::close(b);
}

TEST_F(CommLinks, SerialPortOpenFailures) {
  commtest::SocatPair pair;
  COM holder;
  // holder keeps pair.a open. A second open of that path then fails the same way as a missing
  // path, with only the bind message and no close event.
  ASSERT_TRUE(holder.OpenSerial(pair.a, 9600, 0, 8, 0));

  const std::vector<Event> bind_failed{{CB_MESSAGE, "", "Binding serial port failed"}};
  for (const std::string& path : {pair.a, pair.dir().toStdString() + "/missing"}) {
    COM port;
    Recorder events;
    events.Watch(&port);
    EXPECT_FALSE(port.OpenSerial(path, 9600, 0, 8, 0)) << path;
    EXPECT_EQ(events.events, bind_failed) << path;
  }
  holder.Close();

  struct Line {
    unsigned baud;
    int parity, data_bits, stop_bits;
  };
  // Each of these is refused while applying settings: 4 data bits, stop bits 1 with 8 data bits,
  // parity 5, baud 0, and stop bits 2 with 5 data bits. The port then closes itself and emits
  // CB_CLOSED.
  for (const Line& line : {Line{9600, 0, 4, 0}, Line{9600, 0, 8, 1}, Line{9600, 5, 8, 0}, Line{0, 0, 8, 0},
                           Line{9600, 0, 5, 2}}) {
    COM port;
    Recorder events;
    events.Watch(&port);
    EXPECT_FALSE(port.OpenSerial(pair.a, line.baud, line.parity, line.data_bits, line.stop_bits));
    EXPECT_EQ(events.events, (std::vector<Event>{{CB_MESSAGE, "", "Failed to set serial port information"},
                                                 {CB_CLOSED, "", ""}}))
        << line.baud << " " << line.parity << " " << line.data_bits << " " << line.stop_bits;
  }
  // These combinations open: parity 3 with 8 data bits, parity 4 with 6 data bits and stop bits 2,
  // and parity 1 with 5 data bits and stop bits 1.
  for (const Line& line : {Line{9600, 3, 8, 0}, Line{9600, 4, 6, 2}, Line{9600, 1, 5, 1}}) {
    COM port;
    EXPECT_TRUE(port.OpenSerial(pair.a, line.baud, line.parity, line.data_bits, line.stop_bits)) << line.parity;
  }

  // An ordinary empty file opens, but reading its line settings fails, so the port reports that
  // failure and closes.
  const QString plain = pair.dir() + "/plain";
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  COM port;
  Recorder events;
  events.Watch(&port);
  EXPECT_FALSE(port.OpenSerial(plain.toStdString(), 9600, 0, 8, 0));
  EXPECT_EQ(events.events, (std::vector<Event>{{CB_MESSAGE, "", "Failed to obtain serial port information"},
                                               {CB_CLOSED, "", ""}}));

  UiLanguage = 1;
  COM missing;
  Recorder chinese;
  chinese.Watch(&missing);
  // The path-and-number Open fails on a missing path with the Chinese bind message.
  EXPECT_FALSE(missing.Open(plain.toStdString() + ".none", 0));
  EXPECT_EQ(chinese.events, (std::vector<Event>{{CB_MESSAGE, "", "绑定串口失败"}}));
}

TEST_F(CommLinks, SerialWriteIsBoundedWhenTheLineIsFull) {
  commtest::SocatPair pair;
  COM port;
  Recorder events;
  events.Watch(&port);
  ASSERT_TRUE(port.OpenSerial(pair.a, 9600, 0, 8, 0));
  // Nobody reads B: fill the line through A from another descriptor until it takes no more.
  const int other = ::open(pair.a.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  std::vector<char> block(4096, 'f');
  auto last_accepted = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - last_accepted < std::chrono::milliseconds(300)) {
    if (::write(other, block.data(), block.size()) > 0) {
      last_accepted = std::chrono::steady_clock::now();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  const auto start = std::chrono::steady_clock::now();
  // On a full line, Send must return within 3.2 s and still report CB_SENT. The count parsed after
  // "SEND " must be below 4, meaning a partial or empty write.
  port.Send("T", "abcd", 4);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3200));
  ASSERT_EQ(events.events.back().type, CB_SENT);
  const std::string text = events.events.back().second;
  ASSERT_EQ(text.rfind("SEND ", 0), 0u) << text;
  EXPECT_LT(std::stoi(text.substr(5)), 4) << text;
  ::close(other);
  port.Close();
}

TEST_F(CommLinks, ClosingIdleLinksAndTheCanPlaceholder) {
  COM never_opened;
  Recorder events;
  events.Watch(&never_opened);
  // Closing a link that was never opened still emits CB_CLOSED exactly once.
  never_opened.Close();
  EXPECT_EQ(events.events, (std::vector<Event>{{CB_CLOSED, "", ""}}));

  CAN can;
  Recorder can_events;
  can_events.Watch(&can);
  // CAN opens with any arguments, and its Send emits no events.
  EXPECT_TRUE(can.Open("", 0));
  can.Send("", "ab", 2);
  EXPECT_TRUE(can_events.events.empty());
  can.Close();
  EXPECT_EQ(can_events.events, (std::vector<Event>{{CB_CLOSED, "", ""}}));
}

// A link destroyed while open stops and joins its receive thread.
TEST_F(CommLinks, DestroyingOpenLinksLeavesNoThread) {
  const int threads_before = commtest::ThreadCount();
  commtest::SocatPair pair;
  Peer peer;
  const std::string port = peer.Ok("listen s 127.0.0.1 0");
  // with_helpers is the baseline after the helpers have started. The four open links must add
  // exactly four threads, one each, and leaving the block must bring the count back to that
  // baseline.
  const int with_helpers = commtest::ThreadCount();
  {
    TcpSever server;
    TcpClient client;
    Udp udp;
    COM com;
    ASSERT_TRUE(server.Open("127.0.0.6", 8084));
    ASSERT_TRUE(client.Open("127.0.0.1", std::stoi(port)));
    ASSERT_TRUE(udp.Open("127.0.0.7", 8084));
    ASSERT_TRUE(com.OpenSerial(pair.a, 9600, 0, 8, 0));
    EXPECT_EQ(commtest::ThreadCount(), with_helpers + 4);
  }
  EXPECT_EQ(commtest::ThreadCount(), with_helpers);
  EXPECT_GE(with_helpers, threads_before);
}

}  // namespace
