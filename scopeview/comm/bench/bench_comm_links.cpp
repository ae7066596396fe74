// Throughput and round trip of the communication tool's links beside socat (and iperf3 as the
// ceiling), on loopback. Not a test: run it by hand inside a private network namespace,
//   scripts/netns-run.sh build/bin/scopeview_comm_bench [megabytes]
// Each line gives the link's figure, the reference's and their ratio.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "links.h"

namespace {

// Bytes per throughput run, 64 MiB by default; main replaces it with the megabyte count given as
// the first argument.
size_t g_bytes = 64u << 20;  // per throughput run
// The write size of the outbound TCP and serial loops, also passed to socat as -b in their
// references so both sides write the same blocks.
constexpr size_t kChunk = 64 * 1024;
// The datagram size given to our link, to socat and to iperf3 alike, so their datagram counts
// compare.
constexpr size_t kDatagram = 1472;

double Seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

// Runs the GUI event loop until `done` holds (checked every millisecond) or the time passes.
void SpinUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  QEventLoop loop;
  QTimer check;
  // The timer checks every millisecond and quits at success or at the timeout, which is measured
  // from the call.
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || timer.elapsed() >= timeout_ms) loop.quit();
  });
  check.start(1);
  // Checking once before exec returns at once when the condition already holds, so the loop never
  // waits for a tick it doesn't need.
  if (!done()) loop.exec();
}

// A helper process (socat, iperf3) that is ended when the object goes.
class Tool {
 public:
  Tool(const QString& program, const QStringList& arguments) {
    // Separate channels keep stderr out of Output, whose stdout text is parsed as iperf3's JSON.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, arguments);
    if (!process_.waitForStarted(5000)) std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
  }
  ~Tool() {
    // Only a running process is ended: first terminate, then kill if it hasn't exited within 2 s.
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(2000)) process_.kill();
      process_.waitForFinished(2000);
    }
  }
  bool Wait(int ms) { return process_.waitForFinished(ms); }
  QByteArray Output() { return process_.readAllStandardOutput(); }

 private:
  QProcess process_;
};

// Waits until a TCP or UDP port has a listener (ss), at most 3 s.
void WaitListening(int port, bool udp) {
  // Each try runs ss and then sleeps 10 ms. If no listener ever appears, it returns silently and
  // the caller goes on regardless.
  for (int i = 0; i < 300; ++i) {
    QProcess ss;
    ss.start("ss", {udp ? "-ulnH" : "-ltnH"});
    ss.waitForFinished(2000);
    // The trailing space in ":9101 " keeps a listener on port 91010 from matching.
    if (ss.readAllStandardOutput().contains((":" + std::to_string(port) + " ").c_str())) return;
    QThread::msleep(10);
  }
}

void Line(const char* what, double ours, double reference, const char* unit) {
  // The last column is ours as a percentage of the reference: 450 against 900 prints 50 %. A zero
  // reference prints 0.
  std::printf("%-44s %10.1f %-6s  reference %10.1f %-6s  %5.0f %%\n", what, ours, unit, reference, unit,
              reference > 0 ? 100.0 * ours / reference : 0.0);
  std::fflush(stdout);
}

// Converts to MiB per second: 64 MiB in 0.5 s gives 128. Zero seconds gives 0 instead of dividing
// by zero.
double MiBps(size_t bytes, double seconds) { return seconds > 0 ? static_cast<double>(bytes) / seconds / 1048576.0 : 0; }

// Makes socat read exactly g_bytes zero bytes and then finish, which ends the connection or
// stream.
QString ZeroSource() { return QString("OPEN:/dev/zero,readbytes=%1").arg(g_bytes); }

// Bytes reaching a counting slot on the GUI thread.
struct Counter {
  size_t bytes = 0;
  size_t events = 0;
  QElapsedTimer timer;
  double seconds = 0;
  template <typename L>
  void Watch(L* link) {
    // With qApp as context, the lambda runs in the GUI thread's event loop whichever thread emits.
    // So counting only advances while SpinUntil or another loop is running.
    QObject::connect(link, &L::CallBack, qApp, [this](QzProtocol::Cb_type type, QzProtocol::DataStu data) {
      if (type != QzProtocol::CB_RECEIVED) return;
      // The span timer starts at the first received data, so seconds runs from the first chunk to
      // the latest one.
      if (bytes == 0) timer.start();
      bytes += data.second.size();
      ++events;
      seconds = Seconds(timer);
    });
  }
};

// socat into a sink: the time the sender needs.
double SocatToSink(const QStringList& sink, const QStringList& sender, int port, bool udp) {
  // The receiver must be listening before the sender starts. The timer covers the sender's
  // start-up and run until it exits.
  Tool receiver("socat", sink);
  WaitListening(port, udp);
  QElapsedTimer timer;
  timer.start();
  Tool send("socat", sender);
  send.Wait(120000);
  return Seconds(timer);
}

double IperfTcp(int port) {
  // With -1 the server exits after one test, so the Tool destructor seldom needs to end it.
  Tool server("iperf3", {"-s", "-1", "-B", "127.0.0.1", "-p", QString::number(port)});
  WaitListening(port, false);
  Tool client("iperf3", {"-c", "127.0.0.1", "-p", QString::number(port), "-n", QString::number(g_bytes), "-J"});
  client.Wait(120000);
  const QJsonObject end = QJsonDocument::fromJson(client.Output()).object()["end"].toObject();
  // Bits per second on the receiving side, divided by 8 and by 1048576 to give MiB/s. A missing
  // field reads as 0.
  return end["sum_received"].toObject()["bits_per_second"].toDouble() / 8 / 1048576.0;
}

void IperfUdp(int port, double* mibps, double* lost_percent) {
  Tool server("iperf3", {"-s", "-1", "-B", "127.0.0.1", "-p", QString::number(port)});
  // The TCP check is right here too, because the iperf3 server listens on its TCP control port
  // even for UDP tests.
  WaitListening(port, false);
  Tool client("iperf3", {"-c", "127.0.0.1", "-p", QString::number(port), "-u", "-l", QString::number(kDatagram), "-b",
                         "0", "-n", QString::number(g_bytes), "-J"});
  client.Wait(120000);
  const QJsonObject sum = QJsonDocument::fromJson(client.Output()).object()["end"].toObject()["sum"].toObject();
  *mibps = sum["bits_per_second"].toDouble() / 8 / 1048576.0;
  *lost_percent = sum["lost_percent"].toDouble();
}

void TcpServerIn() {
  TcpSever server;
  Counter counter;
  counter.Watch(&server);
  server.Open("127.0.0.6", 9101);
  QElapsedTimer wall;
  wall.start();
  // Our wall clock starts before socat starts, so it includes socat's start-up and connect, as the
  // reference's timer does.
  Tool send("socat", {"-u", ZeroSource(), "TCP:127.0.0.6:9101"});
  // Waits for all g_bytes or 120 s. On a timeout, the rate uses whatever bytes arrived.
  SpinUntil([&] { return counter.bytes >= g_bytes; }, 120000);
  const double ours = MiBps(counter.bytes, Seconds(wall));
  // Closes the link before the references run, so they don't share the loopback with it.
  server.Close();
  const double socat = MiBps(g_bytes, SocatToSink({"-u", "TCP-LISTEN:9102,bind=127.0.0.6,reuseaddr", "OPEN:/dev/null"},
                                                  {"-u", ZeroSource(), "TCP:127.0.0.6:9102"}, 9102, false));
  Line("in  TcpSever (MiB/s, socat sink)", ours, socat, "MiB/s");
  Line("in  TcpSever (MiB/s, iperf3 ceiling)", ours, IperfTcp(9103), "MiB/s");
}

void TcpClientIn() {
  // The roles are reversed here: socat serves the zeros and our client connects to it, so the
  // listener must be up first.
  Tool serve("socat", {"-u", ZeroSource(), "TCP-LISTEN:9111,bind=127.0.0.1,reuseaddr"});
  WaitListening(9111, false);
  TcpClient client;
  Counter counter;
  counter.Watch(&client);
  QElapsedTimer wall;
  wall.start();
  client.Open("127.0.0.1", 9111);
  SpinUntil([&] { return counter.bytes >= g_bytes; }, 120000);
  const double ours = MiBps(counter.bytes, Seconds(wall));
  client.Close();
  const double socat = MiBps(g_bytes, SocatToSink({"-u", ZeroSource(), "TCP-LISTEN:9112,bind=127.0.0.1,reuseaddr"},
                                                  {"-u", "TCP:127.0.0.1:9112", "OPEN:/dev/null"}, 9112, false));
  Line("in  TcpClient (MiB/s, socat sink)", ours, socat, "MiB/s");
}

void UdpIn() {
  Udp udp;
  Counter counter;
  counter.Watch(&udp);
  udp.Open("127.0.0.7", 9121);
  QElapsedTimer wall;
  wall.start();
  // With -b, socat sends one datagram per 1472-byte block it reads.
  Tool send("socat", {"-u", "-b", QString::number(kDatagram), ZeroSource(), "UDP-SENDTO:127.0.0.7:9121"});
  send.Wait(120000);
  const double send_seconds = Seconds(wall);
  // After the sender exits, allows up to 1 s for datagrams still in flight to reach the slot.
  SpinUntil([&] { return counter.bytes >= g_bytes; }, 1000);
  // Uses the longer of the send time and the first-to-last arrival span, so a slot that lags
  // behind the sender lowers the rate.
  const double ours = MiBps(counter.bytes, std::max(send_seconds, counter.seconds));
  // Datagrams sent, rounded up: 67108864 / 1472 is about 45590.9, giving 45591.
  const double sent = static_cast<double>((g_bytes + kDatagram - 1) / kDatagram);
  udp.Close();
  // socat's figure is its sender's pace: what its sink lost is not counted.
  const double socat = MiBps(g_bytes, SocatToSink({"-u", "UDP-RECV:9122,bind=127.0.0.7", "OPEN:/dev/null"},
                                                  {"-u", "-b", QString::number(kDatagram), ZeroSource(),
                                                   "UDP-SENDTO:127.0.0.7:9122"},
                                                  9122, true));
  Line("in  Udp 1472-byte datagrams (MiB/s, socat sink)", ours, socat, "MiB/s");
  double iperf = 0, iperf_lost = 0;
  IperfUdp(9123, &iperf, &iperf_lost);
  Line("in  Udp 1472-byte datagrams (MiB/s, iperf3)", ours, iperf, "MiB/s");
  // Each CallBack is counted as one datagram, so loss is the sent count minus counter.events.
  std::printf("    lost: ours %.1f %% (%zu of %.0f datagrams), iperf3 %.1f %%\n",
              100.0 * (sent - static_cast<double>(counter.events)) / sent, static_cast<size_t>(sent) - counter.events, sent,
              iperf_lost);
}

void ComIn(const QString& a, const QString& b) {
  COM com;
  Counter counter;
  counter.Watch(&com);
  com.OpenSerial(a.toStdString(), 115200, 0, 8, 0);
  QElapsedTimer wall;
  wall.start();
  // Writes into end b of the pty pair made in main; the bytes come out at end a, which our link
  // opened.
  Tool send("socat", {"-u", ZeroSource(), "OPEN:" + b + ",raw,echo=0"});
  SpinUntil([&] { return counter.bytes >= g_bytes; }, 120000);
  const double ours = MiBps(counter.bytes, Seconds(wall));
  com.Close();
  QElapsedTimer timer;
  timer.start();
  // The reference reads end a into /dev/null while a second socat writes end b. The timer covers
  // both start-ups and the writer's run.
  Tool sink("socat", {"-u", "OPEN:" + a + ",raw,echo=0", "OPEN:/dev/null"});
  Tool send2("socat", {"-u", ZeroSource(), "OPEN:" + b + ",raw,echo=0"});
  send2.Wait(120000);
  Line("in  COM pty pair (MiB/s, socat sink)", ours, MiBps(g_bytes, Seconds(timer)), "MiB/s");
}

template <typename SendFn>
double SendLoop(size_t chunk, SendFn send) {
  std::vector<char> block(chunk, 'z');
  QElapsedTimer timer;
  timer.start();
  // Sends whole chunks until at least g_bytes have gone. 64 MiB in 64 KiB chunks is exactly 1024
  // sends; in 1472-byte datagrams it is 45591 sends, slightly more, while the rate still uses
  // g_bytes.
  for (size_t sent = 0; sent < g_bytes; sent += chunk) send(block.data(), chunk);
  return Seconds(timer);
}

void Outbound(const QString& a, const QString& b) {
  {
    Tool sink("socat", {"-u", "TCP-LISTEN:9131,bind=127.0.0.1,reuseaddr", "OPEN:/dev/null"});
    WaitListening(9131, false);
    TcpClient client;
    client.Open("127.0.0.1", 9131);
    // The timer stops when the last Send returns; data still queued after that is not waited for.
    const double ours = SendLoop(kChunk, [&](const char* data, size_t n) { client.Send("", data, n); });
    client.Close();
    const double socat = SocatToSink({"-u", "TCP-LISTEN:9132,bind=127.0.0.1,reuseaddr", "OPEN:/dev/null"},
                                     {"-u", "-b", QString::number(kChunk), ZeroSource(), "TCP:127.0.0.1:9132"}, 9132, false);
    Line("out TcpClient 64 KiB sends (MiB/s)", MiBps(g_bytes, ours), MiBps(g_bytes, socat), "MiB/s");
  }
  {
    TcpSever server;
    std::string key;
    QObject::connect(&server, &TcpSever::CallBack, qApp, [&](QzProtocol::Cb_type type, QzProtocol::DataStu data) {
      // Keeps the key of the client that connected, which Send needs to address it.
      if (type == QzProtocol::CB_CLIENT_CONNECTED) key = data.first;
    });
    server.Open("127.0.0.6", 9141);
    Tool sink("socat", {"-u", "TCP:127.0.0.6:9141", "OPEN:/dev/null"});
    // Waits up to 5 s for socat to connect and for its key to arrive through the event loop.
    SpinUntil([&] { return !key.empty(); }, 5000);
    const double ours = SendLoop(kChunk, [&](const char* data, size_t n) { server.Send(key, data, n); });
    server.Close();
    const double socat = SocatToSink({"-u", "TCP-LISTEN:9142,bind=127.0.0.6,reuseaddr", "OPEN:/dev/null"},
                                     {"-u", "-b", QString::number(kChunk), ZeroSource(), "TCP:127.0.0.6:9142"}, 9142, false);
    Line("out TcpSever 64 KiB sends (MiB/s)", MiBps(g_bytes, ours), MiBps(g_bytes, socat), "MiB/s");
  }
  {
    Tool sink("socat", {"-u", "UDP-RECV:9151,bind=127.0.0.1", "OPEN:/dev/null"});
    WaitListening(9151, true);
    Udp udp;
    udp.Open("127.0.0.7", 9152);
    const double ours = SendLoop(kDatagram, [&](const char* data, size_t n) { udp.Send("127.0.0.1:9151", data, n); });
    udp.Close();
    const double socat = SocatToSink({"-u", "UDP-RECV:9153,bind=127.0.0.1", "OPEN:/dev/null"},
                                     {"-u", "-b", QString::number(kDatagram), ZeroSource(), "UDP-SENDTO:127.0.0.1:9153"}, 9153,
                                     true);
    Line("out Udp 1472-byte datagrams (MiB/s)", MiBps(g_bytes, ours), MiBps(g_bytes, socat), "MiB/s");
  }
  {
    // Here the directions swap: our COM writes end a and socat drains end b.
    Tool sink("socat", {"-u", "OPEN:" + b + ",raw,echo=0", "OPEN:/dev/null"});
    COM com;
    com.OpenSerial(a.toStdString(), 115200, 0, 8, 0);
    const double ours = SendLoop(kChunk, [&](const char* data, size_t n) { com.Send("", data, n); });
    com.Close();
    QElapsedTimer timer;
    timer.start();
    Tool send("socat", {"-u", "-b", QString::number(kChunk), ZeroSource(), "OPEN:" + a + ",raw,echo=0"});
    send.Wait(120000);
    Line("out COM pty pair 64 KiB writes (MiB/s)", MiBps(g_bytes, ours), MiBps(g_bytes, Seconds(timer)), "MiB/s");
  }
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // The index is p times the count, truncated and capped at the last element. With 2000 values,
  // 0.5 picks index 1000 and 0.99 picks 1980.
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void RoundTrip() {
  constexpr int kRounds = 2000;
  // fork serves each connection separately, so our client and the plain socket get their own echo.
  // PIPE sends every byte back.
  Tool echo("socat", {"TCP-LISTEN:9161,bind=127.0.0.1,reuseaddr,fork", "PIPE"});
  WaitListening(9161, false);
  const std::string message(64, 'r');
  std::vector<double> ours, plain;
  {
    TcpClient client;
    size_t got = 0, want = 0;
    // Non-null only while a round is waiting, so a reply arriving at another time quits no loop.
    QEventLoop* waiting = nullptr;
    // The reply reaches a slot through the GUI thread's event loop, as in the dialog.
    QObject::connect(&client, &TcpClient::CallBack, qApp, [&](QzProtocol::Cb_type type, QzProtocol::DataStu data) {
      if (type != QzProtocol::CB_RECEIVED) return;
      got += data.second.size();
      if (got >= want && waiting != nullptr) waiting->quit();
    });
    client.Open("127.0.0.1", 9161);
    for (int i = 0; i < kRounds; ++i) {
      QElapsedTimer timer;
      timer.start();
      // The cumulative byte count to reach: all replies so far plus this message's 64 bytes.
      want = got + message.size();
      client.Send("", message.data(), message.size());
      if (got < want) {
        QEventLoop loop;
        waiting = &loop;
        // Caps each round at 2 s, so a lost reply records about 2000000 us instead of hanging the
        // run.
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        waiting = nullptr;
      }
      ours.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    client.Close();
  }
  {
    // A plain blocking socket to the same echo server gives the reference, with no event loop
    // involved.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9161);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    char buffer[64];
    for (int i = 0; i < kRounds; ++i) {
      QElapsedTimer timer;
      timer.start();
      ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
      size_t got = 0;
      // TCP may split the echo, so it reads until all 64 bytes are back, or stops on an error or a
      // closed connection.
      while (got < message.size()) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      plain.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    ::close(fd);
  }
  Line("round trip 64 B, median (us)", Percentile(ours, 0.5), Percentile(plain, 0.5), "us");
  Line("round trip 64 B, 99th percentile (us)", Percentile(ours, 0.99), Percentile(plain, 0.99), "us");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The argument is in megabytes: "16" gives 16 << 20 = 16777216 bytes.
  if (argc > 1) g_bytes = static_cast<size_t>(std::atol(argv[1])) << 20;
  // Registration lets queued connections carry these two types from the links' threads to the GUI
  // thread.
  qRegisterMetaType<QzProtocol::DataStu>("QzProtocol::DataStu");
  qRegisterMetaType<QzProtocol::Cb_type>("QzProtocol::Cb_type");
  QTemporaryDir folder;
  const QString a = folder.filePath("ttyA"), b = folder.filePath("ttyB");
  // socat creates a linked pty pair, with symlinks at a and b in the temporary folder; bytes
  // written to one end come out of the other.
  Tool pair("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
  SpinUntil([&] { return QFileInfo::exists(a) && QFileInfo::exists(b); }, 5000);
  std::printf("%zu MiB per run; ours beside the reference (percent of it)\n", g_bytes >> 20);
  // The runs go one at a time, and each closes its links and helpers before the next begins.
  TcpServerIn();
  TcpClientIn();
  UdpIn();
  ComIn(a, b);
  Outbound(a, b);
  RoundTrip();
  return 0;
}
