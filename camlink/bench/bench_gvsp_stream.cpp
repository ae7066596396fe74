// GVSP reception against references, on loopback inside a private network namespace (run it under
// scripts/netns-run.sh). Three parts, each for --seconds S (default 10):
//   sdk     the camera emulator (its own process) streams 640 x 480 Mono16 depth at 30 fps in 1500-byte
//           packets to SQAPI::DeviceGige; every frame handed over is checked against the emulator's
//           pattern on a thread of its own, whose CPU time is left out. Frames sent, handed over and
//           failed; core-seconds per Gbit of frame data.
//   aravis  arv-fake-gv-camera-0.8 streams the same frames to arv-camera-test-0.8; the same figures,
//           from its statistics and its CPU time.
//   peak    a sender process sends a depth frame's packets in a loop as fast as it can; packets per
//           second taken by the SDK's receive loop (SocketUdp's receive thread into the assembly),
//           then by a plain recvmmsg loop.
// Usage: camlink_bench_gvsp_stream [--seconds S] [--parts sdk,aravis,peak]
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_gige.h"
#include "gvsp_receiver.h"
#include "qz_camera_api.h"
#include "gvsp_channel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr size_t kFrameBytes = 2ull * kWidth * kHeight;
constexpr size_t kPerPacket = 1500 - 28 - 20;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}
double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
// utime + stime of another process, seconds.
double CpuOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) {
      stime = std::atof(field.c_str());
      break;
    }
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The interfaces of this network namespace (/proc/net/dev follows the namespace, /sys does not).
bool OnlyLoopback() {
  std::ifstream in("/proc/net/dev");
  int lines = 0;
  bool only = true;
  for (std::string line; std::getline(in, line);) {
    if (++lines <= 2) continue;
    const size_t colon = line.find(':');
    const size_t first = line.find_first_not_of(' ');
    if (colon == std::string::npos || line.substr(first, colon - first) != "lo") only = false;
  }
  return lines > 2 && only;
}

// A child process with its output in a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;

  static Child Spawn(const std::vector<std::string>& argv) {
    int p[2];
    Child c;
    if (pipe(p) != 0) return c;
    c.pid = fork();
    if (c.pid == 0) {
      dup2(p[1], 1);
      dup2(p[1], 2);
      close(p[0]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(p[1]);
    c.out = p[0];
    fcntl(c.out, F_SETFL, O_NONBLOCK);
    return c;
  }
  void Drain() {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
  }
  bool WaitFor(const std::string& what, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      Drain();
      if (text.find(what) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Stop(int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    for (int i = 0; i < 200; ++i) {
      Drain();
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
    Drain();
    close(out);
  }
};

struct Figures {
  long sent = 0;
  long handed = 0;
  long failed = 0;
  double cpu = 0;
  double gbit = 0;
  double wall = 0;
};

// The emulator's pattern for a Mono16 frame.
void Pattern16(uint32_t frameid, std::vector<uint8_t>& out) {
  out.resize(kFrameBytes);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t v = (x + 7 * y + 13 * frameid) & 0xFFFF;
      out[2 * (y * kWidth + x)] = static_cast<uint8_t>(v);
      out[2 * (y * kWidth + x) + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

Figures RunSdk(double seconds) {
  Figures f;
  const std::string ip = "127.0.0.2";
  const std::string events = "/tmp/bench_gvsp_events_" + std::to_string(getpid()) + ".jsonl";
  std::remove(events.c_str());
  Child emulator = Child::Spawn(
      {"/usr/bin/python3", CAMERA_EMULATOR, "--ip", ip, "--lifetime", std::to_string(static_cast<int>(seconds) + 60),
       "--ignore-stdin", "--event-log", events, "--scenario",
       R"({"features": {"3003": 0, "3011": 0, "1510": 30}, "stream": {"formats": {"depth": "0x01100007"}}})"});
  if (!emulator.WaitFor("READY ", 20)) {
    std::fprintf(stderr, "emulator did not start: %s\n", emulator.text.c_str());
    emulator.Stop(SIGTERM);
    return f;
  }
  SqSetInfoOutput(2, false, "/tmp", 0);  // errors only: the per-frame lines are not what is measured
  SQAPI::DeviceGige device(0, 0);
  int port = 3956;
  if (device.open(ip, port, "127.0.0.1") != QZ_SUCCESS) {
    std::fprintf(stderr, "open failed\n");
    emulator.Stop(SIGTERM);
    return f;
  }
  // The checker: copies of the handed-over frames, compared on this thread (its CPU time is left out).
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::pair<uint32_t, std::vector<uint8_t>>> queue;
  bool done = false;
  std::atomic<long> failed{0};
  double checker_cpu = 0;
  std::thread checker([&] {
    std::vector<uint8_t> expected;
    for (;;) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return done || !queue.empty(); });
      if (queue.empty()) break;
      auto item = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      Pattern16(item.first, expected);
      if (item.second != expected) ++failed;
    }
    checker_cpu = ThreadCpu();
  });
  const double cpu0 = ProcessCpu();
  const auto t0 = Clock::now();
  if (device.start_stream() != QZ_SUCCESS) std::fprintf(stderr, "start_stream failed\n");
  long bytes = 0;
  double copy_cpu = 0;
  while (Seconds(t0, Clock::now()) < seconds) {
    const QZ_STATE r = device.get_one_frame(1000);
    SQAPI::Data d;
    if (r != QZ_SUCCESS || !device.get_img_data_ex(1, d)) {
      ++failed;
      continue;
    }
    ++f.handed;
    bytes += d.buf_size;
    // The copy for the checker is the benchmark's own work: its CPU time is left out too.
    const double copy0 = ThreadCpu();
    std::vector<uint8_t> copy(d.buffer.get(), d.buffer.get() + d.buf_size);
    {
      std::lock_guard<std::mutex> lock(m);
      queue.emplace_back(d.frameid, std::move(copy));
    }
    cv.notify_one();
    copy_cpu += ThreadCpu() - copy0;
  }
  device.stop_stream();
  const auto t1 = Clock::now();
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_one();
  checker.join();
  f.cpu = ProcessCpu() - cpu0 - checker_cpu - copy_cpu;
  f.wall = Seconds(t0, t1);
  device.close();
  emulator.Stop(SIGTERM);
  std::ifstream in(events);
  for (std::string line; std::getline(in, line);) f.sent += line.find("\"frame_sent\"") != std::string::npos;
  std::remove(events.c_str());
  f.failed = failed;
  f.gbit = bytes * 8.0 / 1e9;
  return f;
}

Figures RunAravis(double seconds) {
  Figures f;
  Child camera = Child::Spawn({"arv-fake-gv-camera-0.8", "-i", "127.0.0.1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Child client = Child::Spawn({"stdbuf", "-oL", "-eL", "arv-camera-test-0.8", "-n", "Aravis-Fake-GV01", "-f", "30",
                               "-w", "640", "-h", "480", "--features", "PixelFormat=Mono16", "-i", "1500"});
  // Measured from the first frames on: the start-up (device search, feature set-up) is left out.
  if (!client.WaitFor("frames/s", 20)) {
    std::fprintf(stderr, "aravis did not stream: %s\n", client.text.c_str());
  }
  const size_t mark = client.text.size();
  const double cpu0 = CpuOf(client.pid);
  const auto t0 = Clock::now();
  while (Seconds(t0, Clock::now()) < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.Drain();
  }
  f.cpu = CpuOf(client.pid) - cpu0;
  f.wall = Seconds(t0, Clock::now());
  client.Stop(SIGINT);
  camera.Stop(SIGTERM);
  // Per-second lines after the mark: frames and MiB per second.
  std::regex line(R"(\s*(\d+) frames/s -\s+([0-9.]+) MiB/s)");
  std::string rest = client.text.substr(mark);
  std::istringstream lines(rest);
  // The per-second lines do not line up with the measured window: their mean rate over the window.
  double mib = 0;
  long frames = 0;
  int seconds_seen = 0;
  for (std::string l; std::getline(lines, l);) {
    std::smatch s;
    if (std::regex_search(l, s, line)) {
      frames += std::atol(s[1].str().c_str());
      mib += std::atof(s[2].str().c_str());
      ++seconds_seen;
    }
  }
  if (seconds_seen > 0) {
    f.handed = static_cast<long>(frames * f.wall / seconds_seen + 0.5);
    f.gbit = mib / seconds_seen * f.wall * 1048576.0 * 8 / 1e9;
  }
  f.sent = f.handed;
  std::smatch s;
  if (std::regex_search(client.text, s, std::regex(R"(n_failures\s+=\s+(\d+))"))) f.failed = std::atol(s[1].str().c_str());
  if (std::regex_search(client.text, s, std::regex(R"(n_missing_frames\s+=\s+(\d+))"))) f.failed += std::atol(s[1].str().c_str());
  return f;
}

// The packets of one depth frame of block b, extended ids.
std::vector<std::string> FramePackets(uint64_t block) {
  std::vector<std::string> d;
  auto head = [&](uint8_t fmt, uint32_t packet) {
    std::string h(20, '\0');
    h[4] = static_cast<char>(0x80 | fmt);
    for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<char>(block >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i) h[16 + i] = static_cast<char>(packet >> (24 - 8 * i));
    return h;
  };
  std::string leader(36, '\0');
  leader[1] = 1;
  leader[3] = 1;
  const uint32_t fields[] = {0x01100007, kWidth, kHeight, static_cast<uint32_t>(block)};
  for (int f = 0; f < 4; ++f) {
    for (int i = 0; i < 4; ++i) leader[12 + 4 * f + i] = static_cast<char>(fields[f] >> (24 - 8 * i));
  }
  d.push_back(head(1, 0) + leader);
  uint32_t packet = 1;
  for (size_t at = 0; at < kFrameBytes; at += kPerPacket, ++packet) {
    d.push_back(head(3, packet) + std::string(std::min(kPerPacket, kFrameBytes - at), 'p'));
  }
  std::string trailer(8, '\0');
  trailer[3] = 1;
  d.push_back(head(2, packet) + trailer);
  return d;
}

// A sender process that sends frames to 127.0.0.1:port from 127.0.0.3:3959 until killed.
pid_t StartSender(uint16_t port) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_port = htons(3959);
  inet_pton(AF_INET, "127.0.0.3", &from.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
  std::vector<std::string> packets = FramePackets(1);
  std::vector<iovec> iov(packets.size());
  std::vector<mmsghdr> msgs(packets.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    iov[i] = {&packets[i][0], packets[i].size()};
    msgs[i] = {};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  for (uint64_t block = 1;; ++block) {
    for (std::string& p : packets) {
      for (int i = 0; i < 8; ++i) p[8 + i] = static_cast<char>(block >> (56 - 8 * i));
    }
    // A full receive queue refuses datagrams: the frame goes on with the next one.
    for (size_t at = 0; at < msgs.size();) {
      const int n = sendmmsg(s, msgs.data() + at, static_cast<unsigned>(std::min<size_t>(64, msgs.size() - at)), 0);
      at += n > 0 ? static_cast<size_t>(n) : 1;
    }
  }
}

// The stream channel of the device (poll and batched receive into the assembly), counting datagrams
// through the receiver's count of empty-wait resets is not possible, so the frames published tell it.
double PeakSdk(double seconds) {
  SQAPI::GvspReceiver receiver;
  receiver.set_name("bench");
  SQAPI::GvspChannel channel;
  int local = 0;
  if (!channel.Open("127.0.0.1", "127.0.0.3", local, 3959, 1000)) return 0;
  channel.Start(receiver, 50);
  const size_t per_frame = FramePackets(1).size();
  SQAPI::WaitSlot& slot = receiver.wait_slot(1);
  const auto frames = [&] {
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.published;
  };
  const pid_t sender = StartSender(static_cast<uint16_t>(local));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t f0 = frames();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const uint64_t f1 = frames();
  const double wall = Seconds(t0, Clock::now());
  kill(sender, SIGKILL);
  waitpid(sender, nullptr, 0);
  channel.Close();
  return static_cast<double>((f1 - f0) * per_frame) / wall;
}

double PeakRecvmmsg(double seconds) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  const int big = 26214400;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  timeval tv{0, 100000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const pid_t sender = StartSender(ntohs(a.sin_port));
  constexpr int kBatch = 64;
  std::vector<std::vector<char>> bufs(kBatch, std::vector<char>(1472));
  std::vector<iovec> iov(kBatch);
  std::vector<mmsghdr> msgs(kBatch);
  for (int i = 0; i < kBatch; ++i) {
    iov[i] = {bufs[i].data(), bufs[i].size()};
    msgs[i] = {};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  long packets = 0;
  auto t0 = Clock::now();
  bool counting = false;
  for (;;) {
    const int n = recvmmsg(s, msgs.data(), kBatch, 0, nullptr);
    if (!counting && Seconds(t0, Clock::now()) >= 0.3) {
      counting = true;
      packets = 0;
      t0 = Clock::now();
    }
    if (n > 0) packets += n;
    if (counting && Seconds(t0, Clock::now()) >= seconds) break;
  }
  const double wall = Seconds(t0, Clock::now());
  kill(sender, SIGKILL);
  waitpid(sender, nullptr, 0);
  close(s);
  return packets / wall;
}

void PrintRow(const char* name, const Figures& f) {
  const double per_gbit = f.gbit > 0 ? f.cpu / f.gbit : 0;
  std::printf("%-8s %8ld %8ld %8ld %10.3f %10.3f %12.3f\n", name, f.sent, f.handed, f.failed, f.cpu,
              f.gbit / (f.wall > 0 ? f.wall : 1), per_gbit);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  std::string parts = "sdk,aravis,peak";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--parts") == 0) parts = argv[i + 1];
  }
  if (!OnlyLoopback()) {
    std::fprintf(stderr, "run inside a private network namespace (scripts/netns-run.sh): only lo may exist\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Figures sdk, aravis;
  if (parts.find("sdk") != std::string::npos) sdk = RunSdk(seconds);
  if (parts.find("aravis") != std::string::npos) aravis = RunAravis(seconds);
  std::printf("640 x 480 Mono16 depth, 30 fps, 1500-byte packets, %.0f s\n", seconds);
  std::printf("%-8s %8s %8s %8s %10s %10s %12s\n", "", "sent", "handed", "failed", "cpu s", "Gbit/s", "core-s/Gbit");
  PrintRow("sdk", sdk);
  PrintRow("aravis", aravis);
  if (sdk.gbit > 0 && aravis.gbit > 0 && aravis.cpu > 0) {
    std::printf("sdk / aravis core-s per Gbit: %.2f (goal at most 0.5)\n", (sdk.cpu / sdk.gbit) / (aravis.cpu / aravis.gbit));
  }
  if (parts.find("peak") != std::string::npos) {
    const double sdk_pps = PeakSdk(seconds / 2);
    const double raw_pps = PeakRecvmmsg(seconds / 2);
    std::printf("peak packets/s: sdk receive loop %.0f, recvmmsg %.0f, ratio %.2f (goal at least 0.5)\n", sdk_pps,
                raw_pps, raw_pps > 0 ? sdk_pps / raw_pps : 0);
  }
  return 0;
}
