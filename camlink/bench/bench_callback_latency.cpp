// Frames through the public interface to the frame callback: the camera emulator (quick-start
// camera: Mono12 depth and amplitude at 30 fps) on a veth pair of a private network, 640 x 480 and
// 1280 x 960, with the host chain off and on (depth filter and 3-D undistortion). For each run:
// callbacks per second beside the frames the camera sent, depth frame ids lost, and the time from a
// frame's receive_timestamp to its callback (median, 99th percentile, largest). Run as root under
// scripts/netns-run.sh with the processing library on the library path:
//   LD_LIBRARY_PATH=build/lib scripts/netns-run.sh build/bin/camlink_bench_callback_latency [seconds]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "qz_camera_api.h"
#include "test_network.h"

namespace {

using namespace std::chrono_literals;

struct Collector {
  std::mutex lock;
  std::vector<double> latency_ms;
  uint32_t last_id = 0;
  uint32_t lost = 0;
  int calls = 0;
};

uint64_t NowMicroseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

void OnFrame(FrameInfo* frame, void* user) {
  const uint64_t now = NowMicroseconds();
  auto* c = static_cast<Collector*>(user);
  std::lock_guard<std::mutex> lock(c->lock);
  ++c->calls;
  const uint64_t received = frame->depth_data.receive_timestamp;
  if (received != 0 && now >= received) c->latency_ms.push_back(double(now - received) / 1000.0);
  if (frame->ext_info != nullptr) {
    const uint32_t id = frame->ext_info->depth_frame_id;
    if (c->last_id != 0 && id > c->last_id + 1) c->lost += id - c->last_id - 1;
    c->last_id = id;
  }
}

// Frames of the depth stream the camera reports sent when its stream stopped; -1 when not found.
long SentFrames(const std::string& events) {
  std::ifstream in(events);
  std::string line;
  long sent = -1;
  while (std::getline(in, line)) {
    if (line.find("\"stream_stopped\"") == std::string::npos) continue;
    const size_t at = line.find("\"depth\": ");
    if (at != std::string::npos) sent = std::atol(line.c_str() + at + 9);
  }
  return sent;
}

bool Run(int width, int height, bool chain, int seconds) {
  testutil::TestNetwork net({"198.51.100.1", 24, ""}, {"198.51.100.10", 24, ""});
  if (!net.ok()) {
    std::fprintf(stderr, "network: %s\n", net.error().c_str());
    return false;
  }
  // 8192-byte packets (jumbo frames on the pair): the emulator is a Python program.
  testutil::Shell("ip link set " + net.host_if() + " mtu 9000");
  testutil::Shell("ip netns exec " + net.camera_ns() + " ip link set " + net.camera_if() + " mtu 9000");
  const std::string folder = "/tmp/camlink-bench-callback-" + std::to_string(::getpid());
  testutil::Shell("mkdir -p " + folder);
  const std::string events = folder + "/events.jsonl";
  std::remove(events.c_str());
  std::ostringstream scenario;
  scenario << R"({"profile": "quick_start", "features": {"1021": )" << width << R"(, "1022": )" << height
           << R"(, "1512": )" << width << R"(, "1513": )" << height << R"(, "3007": )" << (chain ? 1 : 0)
           << R"(}, "stream": {"size_answer": 8192}, "memory": {"FILTER_MEM_ADDR": {"json": )"
           << (chain ? R"({"filter_mode": 1, "filter_simple": {"filter_level": 1}})" : R"({"filter_mode": 0})")
           << "}}}";
  testutil::ChildProcess emulator({"ip", "netns", "exec", net.camera_ns(), "python3", CAMERA_EMULATOR, "--netns-ok",
                                   "--broadcast", "--lifetime", std::to_string(seconds + 60), "--ip", "198.51.100.10",
                                   "--event-log", events, "--scenario", scenario.str()});
  if (!emulator.WaitForText("READY", 30s)) {
    std::fprintf(stderr, "the emulator did not start\n");
    return false;
  }
  QzDeviceInfo* list = nullptr;
  int count = 0;
  if (SqGetDeviceList(&list, &count) != QZ_SUCCESS || count != 1) {
    std::fprintf(stderr, "camera not found\n");
    return false;
  }
  SqHandle handle = 0;
  QzDeviceInfo info{};
  const QZ_STATE opened = SqOpenDevice(0, "0", &handle, &info);
  if (opened != QZ_SUCCESS && opened != QZ_W_LOAD_DATAFUSELIB_ERROR) {
    std::fprintf(stderr, "open: %d\n", int(opened));
    return false;
  }
  Collector collector;
  SqRegisterFrameCallback(handle, &OnFrame, &collector);
  const QZ_STATE started = SqStartStream(handle);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  int calls = 0;
  {
    std::lock_guard<std::mutex> lock(collector.lock);
    calls = collector.calls;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SqStopStream(handle);
  SqUnregisterFrameCallback(handle);
  SqCloseDevice(handle);
  emulator.Stop();

  std::lock_guard<std::mutex> lock(collector.lock);
  std::vector<double>& ms = collector.latency_ms;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * ms.size()))]; };
  const long sent = SentFrames(events);
  std::printf("| %d×%d | %s | %s | %.1f | %ld | %u | %.2f ms | %.2f ms | %.2f ms |\n", width, height,
              chain ? "on" : "off", opened == QZ_SUCCESS ? "yes" : "no", calls / elapsed, sent, collector.lost,
              at(0.5), at(0.99), ms.empty() ? 0.0 : ms.back());
  if (started != QZ_SUCCESS) std::printf("  (start answered %d)\n", int(started));
  testutil::Shell("rm -rf " + folder);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::string error;
  if (!testutil::EnterPrivateNetwork(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  SqSetInfoOutput(3, false, nullptr, 0);
  std::printf("Mono12 depth and amplitude at 30 fps, %d s a run; goal: 30 callbacks/s, none lost\n", seconds);
  std::printf("| size | chain | library | callbacks/s | frames sent | lost | median | p99 | max |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  bool ok = true;
  for (const auto& size : {std::make_pair(640, 480), std::make_pair(1280, 960)}) {
    for (bool chain : {false, true}) ok = Run(size.first, size.second, chain, seconds) && ok;
  }
  return ok ? 0 : 1;
}
