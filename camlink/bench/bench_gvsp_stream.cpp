// GVSP reception side by side, in one run: one paced sender (a process of its own in a camera network
// namespace, on a veth pair this program makes) feeds each receiver in turn with Mono12 depth frames of
// 1500-byte packets (extended ids) at a ladder of packet rates; the camera emulator in the same
// namespace answers the receivers' control channel, its own stream silent.
//   camlink        Camlink through its public interface: open, frame callback, stream statistics
//   aravis-udp     aravis 0.8 (ArvGvStream) through its UDP socket
//   aravis-ring    aravis through its packet ring: the kernel copies each packet into the ring in its
//                  receive path, outside the process's CPU time; the softirq column counts that side
//   recvmmsg       a plain recvmmsg loop (batches of 64), counting complete frames by block id
//   recvmmsg+pause the same loop with Camlink's pause after a batch shorter than 64
// For each: core-seconds per Gbit/s of image data at the line rate (process CPU, and process CPU plus
// the machine's softirq time), frames sent and completed and lost as the sender counts them and as
// the receiver counts them, and the peak packet rate without a lost frame.
// Run as root inside a private network namespace: scripts/netns-run.sh. Each rate step lasts --seconds.
// Usage: camlink_bench_gvsp_stream [--seconds S] [--sizes 640x480,1280x960] [--rates 40000,...]
//        [--receivers camlink,aravis-udp,...]
#include <arv.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gvsp_paced_sender.h"
#include "qz_camera_api.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHostIp = "192.0.2.1";
constexpr const char* kCameraIp = "192.0.2.2";
constexpr double kLineRate = 81274;  // 1 Gbit/s at MTU 1500: 1538 bytes on the wire per packet
constexpr double kImageBytesPerPacket = 1452;
constexpr int kBatch = 64;
constexpr int kPauseUs = 3000;  // Camlink's receive pause after a short batch


double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Softirq time of the whole machine, seconds (the kernel's receive path of every packet).
double SoftirqCpu() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  long long v[8] = {};
  in >> cpu >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6];
  return static_cast<double>(v[6]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The interfaces of this network namespace (/proc/net/dev follows the namespace).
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
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  }
  bool WaitFor(const std::string& what, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      Drain();
      if (text.find(what) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Waits for the end (bounded), then kills.
  void Finish(int sig, double seconds) {
    if (pid <= 0) return;
    if (sig != 0) kill(pid, sig);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && waitpid(pid, nullptr, WNOHANG) != pid) {
      Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (kill(pid, 0) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
    Drain();
    close(out);
  }
};

// The camera network: a named namespace joined to this one by a veth pair.
struct Network {
  std::string ns, host_if, camera_if;
  bool ok = false;
  Network() {
    const std::string tag = std::to_string(getpid());
    ns = "qzbench" + tag;
    host_if = "qzbh" + tag;
    camera_if = "qzbc" + tag;
    ok = Shell("ip netns add " + ns) && Shell("ip link add " + host_if + " type veth peer name " + camera_if +
                                              " netns " + ns) &&
         Shell("ip addr add " + std::string(kHostIp) + "/24 dev " + host_if) && Shell("ip link set " + host_if + " up") &&
         Shell("ip link set lo up") &&
         Shell("ip netns exec " + ns + " ip addr add " + kCameraIp + "/24 dev " + camera_if) &&
         Shell("ip netns exec " + ns + " ip link set " + camera_if + " up") &&
         Shell("ip netns exec " + ns + " ip link set lo up");
  }
  ~Network() {
    Shell("ip link del " + host_if);
    Shell("ip netns del " + ns);
  }
};

struct Size {
  uint32_t width, height;
};

// The control peer of every receiver: the emulator, its stream silent (the paced sender streams).
struct Camera {
  Child process;
  std::string events;
  bool ok = false;
  Camera(const Network& net, Size size, bool trigger) {
    events = "/tmp/qzbench_events_" + std::to_string(getpid()) + ".jsonl";
    std::remove(events.c_str());
    const std::string scenario = R"({"registers": {"0x0904": 1}, "features": {"3002": 1, "3003": 0, "3011": 0, "3104": 0,
        "1069": )" + std::string(trigger ? "1" : "0") + R"(, "1510": 200, "1021": )" + std::to_string(size.width) +
                                 R"(, "1022": )" + std::to_string(size.height) + R"(}, "stream": {"silent": true}})";
    process = Child::Spawn({"ip", "netns", "exec", net.ns, "python3", CAMERA_EMULATOR, "--netns-ok", "--ip", kCameraIp,
                            "--lifetime", "600", "--ignore-stdin", "--event-log", events, "--scenario", scenario});
    ok = process.WaitFor("READY", 30);
    if (!ok) std::fprintf(stderr, "emulator: %s\n", process.text.c_str());
  }
  ~Camera() {
    process.Finish(SIGTERM, 5);
    std::remove(events.c_str());
  }
  // The host port last written to the first stream channel's port register.
  int StreamPort() {
    std::ifstream in(events);
    int port = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.find("\"address\": \"0x00000D00\"") == std::string::npos) continue;
      const size_t at = line.find("\"value\": ");
      if (at != std::string::npos) port = std::atoi(line.c_str() + at + 9);
    }
    return port;
  }
};

struct Sent {
  uint64_t frames = 0;
  uint64_t refused = 0;
  double rate = 0;
};

// This program's own path (read here: in the child, /proc/self/exe would name the ip tool).
std::string SelfPath() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The paced sender, a process in the camera namespace; waits for its end.
Sent Send(const Network& net, int port, double rate, double seconds, Size size) {
  static const std::string self = SelfPath();
  Child sender = Child::Spawn({"ip", "netns", "exec", net.ns, self, "--send", std::to_string(port),
                               std::to_string(rate), std::to_string(seconds), std::to_string(size.width),
                               std::to_string(size.height)});
  sender.Finish(0, seconds + 10);
  Sent s;
  const size_t at = sender.text.find("SENT ");
  if (at == std::string::npos) {
    std::fprintf(stderr, "sender: %s\n", sender.text.c_str());
    return s;
  }
  std::istringstream in(sender.text.substr(at + 5));
  in >> s.frames >> s.refused >> s.rate;
  return s;
}

// One rate step of one receiver.
struct Step {
  double rate = 0;
  Sent sent;
  uint64_t completed = 0;
  uint64_t own_lost = 0;  // as the receiver counts them
  double cpu = 0;
  double softirq = 0;
  double gbit = 0;  // image data received, Gbit
  bool lossless() const { return sent.frames > 0 && completed >= sent.frames && own_lost == 0; }
};

// A receiver under test: open, then measure around the sender's run, then close.
struct Receiver {
  std::string name;
  // Sets up against the camera; the host port the sender must feed, or 0 on failure.
  std::function<int(Camera&, Size)> open;
  // Frames completed and lost (by its own count) so far.
  std::function<void(uint64_t&, uint64_t&)> counts;
  std::function<void()> close;
  bool trigger = true;  // the camera in trigger mode: a start waits for no frame
};

Step Measure(Receiver& r, const Network& net, Size size, double rate, double seconds) {
  Step step;
  step.rate = rate;
  Camera camera(net, size, r.trigger);
  if (!camera.ok) return step;
  const int port = r.open(camera, size);
  if (port <= 0) {
    std::fprintf(stderr, "%s: no stream port\n", r.name.c_str());
    r.close();
    return step;
  }
  uint64_t completed0 = 0, lost0 = 0;
  r.counts(completed0, lost0);
  const double cpu0 = ProcessCpu();
  const double soft0 = SoftirqCpu();
  step.sent = Send(net, port, rate, seconds, size);
  // The last frames on their way.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  step.cpu = ProcessCpu() - cpu0;
  step.softirq = SoftirqCpu() - soft0;
  uint64_t completed = 0, lost = 0;
  r.counts(completed, lost);
  step.completed = completed - completed0;
  step.own_lost = lost - lost0;
  step.gbit = static_cast<double>(step.completed) * 2.0 * size.width * size.height * 8 / 1e9;
  r.close();
  return step;
}

// ---- Camlink ----------------------------------------------------------------------------------

std::atomic<uint64_t> g_camlink_frames{0};
void CamlinkFrame(FrameInfo*, void*) { ++g_camlink_frames; }

Receiver Camlink() {
  static SqHandle handle = 0;
  Receiver r;
  r.name = "camlink";
  r.open = [](Camera& camera, Size) {
    QzDeviceInfo info{};
    const QZ_STATE opened = SqOpenDevice_(kCameraIp, 0, &handle, &info);
    if (opened != QZ_SUCCESS && opened != QZ_W_LOAD_DATAFUSELIB_ERROR) return 0;
    SqRegisterFrameCallback(handle, &CamlinkFrame, nullptr);
    if (SqStartStream(handle) != QZ_SUCCESS) return 0;
    return camera.StreamPort();
  };
  r.counts = [](uint64_t& completed, uint64_t& lost) {
    completed = g_camlink_frames;
    QzStreamStatistics s{};
    SqSpecialControl(handle, "GetStreamStatistics", &s);
    lost = s.depth.dropped;
  };
  r.close = [] {
    SqStopStream(handle);
    SqCloseDevice(handle);
  };
  return r;
}

// ---- aravis -----------------------------------------------------------------------------------

struct Aravis {
  ArvDevice* device = nullptr;
  ArvStream* stream = nullptr;
  std::thread popper;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> completed{0};
};

Receiver AravisReceiver(bool ring) {
  static Aravis a;
  Receiver r;
  r.name = ring ? "aravis-ring" : "aravis-udp";
  r.open = [ring](Camera&, Size size) {
    GError* error = nullptr;
    GInetAddress* host = g_inet_address_new_from_string(kHostIp);
    GInetAddress* camera = g_inet_address_new_from_string(kCameraIp);
    a.device = arv_gv_device_new(host, camera, &error);
    g_object_unref(host);
    g_object_unref(camera);
    if (a.device == nullptr) {
      std::fprintf(stderr, "aravis: %s\n", error ? error->message : "no device");
      g_clear_error(&error);
      return 0;
    }
    ArvGvDevice* gv = ARV_GV_DEVICE(a.device);
    arv_gv_device_set_packet_size_adjustment(gv, ARV_GV_PACKET_SIZE_ADJUSTMENT_NEVER);
    arv_gv_device_set_stream_options(gv, ring ? ARV_GV_STREAM_OPTION_NONE : ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED);
    a.stream = arv_device_create_stream(a.device, nullptr, nullptr, &error);
    if (a.stream == nullptr) {
      std::fprintf(stderr, "aravis stream: %s\n", error ? error->message : "none");
      g_clear_error(&error);
      return 0;
    }
    // Settings of the stream as arv-camera-test uses them: no resend (the sender never resends).
    g_object_set(a.stream, "packet-resend", ARV_GV_STREAM_PACKET_RESEND_NEVER, nullptr);
    const size_t payload = 2ull * size.width * size.height;
    for (int i = 0; i < 32; ++i) arv_stream_push_buffer(a.stream, arv_buffer_new(payload, nullptr));
    a.stop = false;
    a.completed = 0;
    a.popper = std::thread([] {
      while (!a.stop) {
        ArvBuffer* b = arv_stream_timeout_pop_buffer(a.stream, 100000);
        if (b == nullptr) continue;
        if (arv_buffer_get_status(b) == ARV_BUFFER_STATUS_SUCCESS) ++a.completed;
        arv_stream_push_buffer(a.stream, b);
      }
    });
    return static_cast<int>(arv_gv_stream_get_port(ARV_GV_STREAM(a.stream)));
  };
  r.counts = [](uint64_t& completed, uint64_t& lost) {
    completed = a.completed;
    guint64 done = 0, failures = 0, underruns = 0;
    if (a.stream != nullptr) arv_stream_get_statistics(a.stream, &done, &failures, &underruns);
    lost = failures + underruns;
  };
  r.close = [] {
    a.stop = true;
    if (a.popper.joinable()) a.popper.join();
    if (a.stream != nullptr) g_object_unref(a.stream);
    if (a.device != nullptr) g_object_unref(a.device);
    a.stream = nullptr;
    a.device = nullptr;
  };
  return r;
}

// ---- plain recvmmsg loop ----------------------------------------------------------------------

struct Plain {
  int socket = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> completed{0};
  std::atomic<uint64_t> incomplete{0};
};

Receiver RecvmmsgReceiver(bool pause) {
  static Plain p;
  Receiver r;
  r.name = pause ? "recvmmsg+pause" : "recvmmsg";
  r.open = [pause](Camera&, Size size) {
    p.socket = socket(AF_INET, SOCK_DGRAM, 0);
    const int big = 25 << 20;
    setsockopt(p.socket, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, kHostIp, &a.sin_addr);
    bind(p.socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(p.socket, reinterpret_cast<sockaddr*>(&a), &len);
    timeval tv{0, 100000};
    setsockopt(p.socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const uint64_t per_frame = (2ull * size.width * size.height + testutil::GvspPacedSender::kPerPacket - 1) /
                                   testutil::GvspPacedSender::kPerPacket + 2;
    p.stop = false;
    p.completed = 0;
    p.incomplete = 0;
    p.thread = std::thread([pause, per_frame] {
      std::vector<std::vector<char>> bufs(kBatch, std::vector<char>(9000));
      std::vector<iovec> iov(kBatch);
      std::vector<mmsghdr> msgs(kBatch);
      for (int i = 0; i < kBatch; ++i) {
        iov[i] = {bufs[i].data(), bufs[i].size()};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
      }
      uint64_t block = 0, packets = 0;
      const auto close_block = [&] {
        if (block == 0) return;
        if (packets == per_frame) ++p.completed; else ++p.incomplete;
      };
      while (!p.stop) {
        const int n = recvmmsg(p.socket, msgs.data(), kBatch, 0, nullptr);
        for (int i = 0; i < n; ++i) {
          if (msgs[i].msg_len < 20) continue;
          const auto* b = reinterpret_cast<const uint8_t*>(bufs[i].data());
          uint64_t id = 0;
          for (int k = 0; k < 8; ++k) id = (id << 8) | b[8 + k];
          if (id != block) {
            close_block();
            block = id;
            packets = 0;
          }
          ++packets;
        }
        if (pause && n > 0 && n < kBatch) std::this_thread::sleep_for(std::chrono::microseconds(kPauseUs));
      }
      close_block();
    });
    return static_cast<int>(ntohs(a.sin_port));
  };
  r.counts = [](uint64_t& completed, uint64_t& lost) {
    completed = p.completed;
    lost = p.incomplete;
  };
  r.close = [] {
    p.stop = true;
    if (p.thread.joinable()) p.thread.join();
    close(p.socket);
  };
  return r;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

int SendMain(char** argv) {
  const int port = std::atoi(argv[0]);
  const double rate = std::atof(argv[1]);
  const double seconds = std::atof(argv[2]);
  testutil::GvspPacedSender sender(kCameraIp, kHostIp, static_cast<uint16_t>(port),
                                   static_cast<uint32_t>(std::atoi(argv[3])), static_cast<uint32_t>(std::atoi(argv[4])));
  if (!sender.ok()) return 1;
  sender.Start(rate, seconds);
  sender.Join();
  std::printf("SENT %llu %llu %.0f\n", static_cast<unsigned long long>(sender.frames_sent()),
              static_cast<unsigned long long>(sender.packets_refused()), sender.packet_rate());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--send") == 0) return SendMain(argv + 2);
  double seconds = 5;
  std::string sizes = "640x480,1280x960";
  std::string rates = "40000,60000,81274,120000,160000";
  std::string receivers = "camlink,aravis-udp,aravis-ring,recvmmsg,recvmmsg+pause";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--sizes") == 0) sizes = argv[i + 1];
    if (std::strcmp(argv[i], "--rates") == 0) rates = argv[i + 1];
    if (std::strcmp(argv[i], "--receivers") == 0) receivers = argv[i + 1];
  }
  if (!OnlyLoopback()) {
    std::fprintf(stderr, "run inside a private network namespace (scripts/netns-run.sh): only lo may exist\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  SqSetInfoOutput(2, false, "/tmp/qzbench_log", 0);  // errors only: a line per frame is not what is measured
  Network net;
  if (!net.ok) {
    std::fprintf(stderr, "could not make the camera network (run as root)\n");
    return 2;
  }
  std::map<std::string, Receiver> all;
  for (Receiver r : {Camlink(), AravisReceiver(false), AravisReceiver(true), RecvmmsgReceiver(false),
                     RecvmmsgReceiver(true)}) {
    all[r.name] = r;
  }
  std::printf("Physical limit at MTU 1500 with extended ids: %.0f packets/s, %.1f MB/s of image data (1 Gbit/s)\n",
              kLineRate, kLineRate * kImageBytesPerPacket / 1e6);
  for (const std::string& size_text : Split(sizes)) {
    Size size{640, 480};
    std::sscanf(size_text.c_str(), "%ux%u", &size.width, &size.height);
    std::printf("\n%u x %u Mono12 depth frames, %.0f s per rate\n", size.width, size.height, seconds);
    std::printf("%-15s %8s %9s %8s %9s %8s %8s %10s %10s\n", "receiver", "pkt/s", "sent", "complete", "lost(snd)",
                "lost(rx)", "Gbit/s", "core-s/Gb", "+softirq");
    std::vector<std::pair<std::string, std::pair<double, Step>>> summary;
    for (const std::string& name : Split(receivers)) {
      if (all.count(name) == 0) continue;
      double peak = 0;
      Step at_line;
      for (const std::string& rate_text : Split(rates)) {
        const double rate = std::atof(rate_text.c_str());
        const Step s = Measure(all[name], net, size, rate, seconds);
        const long lost_sender = static_cast<long>(s.sent.frames) - static_cast<long>(s.completed);
        const double per_gbit = s.gbit > 0 ? s.cpu / (s.gbit / seconds) / seconds : 0;
        const double with_softirq = s.gbit > 0 ? (s.cpu + s.softirq) / (s.gbit / seconds) / seconds : 0;
        std::printf("%-15s %8.0f %9llu %8llu %9ld %8llu %8.3f %10.3f %10.3f\n", name.c_str(), s.sent.rate,
                    static_cast<unsigned long long>(s.sent.frames), static_cast<unsigned long long>(s.completed),
                    lost_sender, static_cast<unsigned long long>(s.own_lost), s.gbit / seconds, per_gbit, with_softirq);
        std::fflush(stdout);
        if (s.lossless() && rate > peak) peak = rate;
        if (rate == kLineRate) at_line = s;
      }
      summary.push_back({name, {peak, at_line}});
    }
    std::printf("\n%u x %u summary at the line rate (%.0f packets/s)\n", size.width, size.height, kLineRate);
    std::printf("%-15s %10s %10s %9s %8s %9s %8s %14s\n", "receiver", "core-s/Gb", "+softirq", "sent", "complete",
                "lost(snd)", "lost(rx)", "peak lossless");
    for (const auto& [name, figures] : summary) {
      const Step& s = figures.second;
      const double per_gbit = s.gbit > 0 ? s.cpu / s.gbit : 0;
      const double with_softirq = s.gbit > 0 ? (s.cpu + s.softirq) / s.gbit : 0;
      std::printf("%-15s %10.3f %10.3f %9llu %8llu %9ld %8llu %14.0f\n", name.c_str(), per_gbit, with_softirq,
                  static_cast<unsigned long long>(s.sent.frames), static_cast<unsigned long long>(s.completed),
                  static_cast<long>(s.sent.frames) - static_cast<long>(s.completed),
                  static_cast<unsigned long long>(s.own_lost), figures.first);
    }
  }
  return 0;
}
