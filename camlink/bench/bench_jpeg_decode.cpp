// JPEG decoding speed: the SDK's JpegDecode (TurboJPEG choice, log at warning level) against TurboJPEG
// called directly with the same per-frame sequence, TurboJPEG with one reused handle, and cv::imdecode.
// Interleaved on one core; the median of every method and size, with the ratio to direct TurboJPEG.
// Run by hand: camlink_bench_jpeg_decode [decodes per method, default 300].
#include <sched.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "jpeg_decode.h"
#include "jpeg_fixture.h"
#include "log_test_util.h"
#include "qz_camera_api.h"

namespace {

// The first core this process may run on becomes its only one.
int PinToOneCore() {
  // Scans every possible core number and pins the process to the first one in its allowed set. For
  // an allowed set of {2, 3} it pins to core 2 and returns 2. It returns -1 if reading or setting
  // the affinity fails or no core is allowed, and main then prints "cpu -1".
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof(one), &one) == 0 ? cpu : -1;
  }
  return -1;
}

// Takes the vector by value, so sorting leaves the caller's vector in its original order. An even
// count averages the two middle values, so {1, 2, 3, 4} gives 2.5. Every ms vector here holds at
// least 200 entries.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// pixels is this method's own output buffer, which is compared against the direct TurboJPEG output
// after timing. ms holds one time per measured round.
struct Method {
  const char* name;
  std::function<bool(std::vector<uint8_t>& jpeg, uint8_t* out, int width, int height)> decode;
  std::vector<uint8_t> pixels;
  std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  // An argument below 200, or one that is not a number (atoi gives 0), is raised to 200. For
  // example, "50" gives 200 and "1000" stays 1000.
  const int rounds = argc > 1 ? std::max(200, std::atoi(argv[1])) : 300;
  const int cpu = PinToOneCore();
  testutil::TempDir logs;
  SqSetInfoOutput(1, false, logs.path().c_str(), 0);  // warnings and errors only
  // Chooses TurboJPEG inside the SDK, so the first row measures the SDK's path against direct
  // TurboJPEG calls.
  SqSetJpegDecodeMethod(0);
  // This single handle serves every size and round and is destroyed only after all sizes are done.
  tjhandle reused = tjInitDecompress();

  std::printf("JPEG decoding, median of %d decodes per method, interleaved on cpu %d\n", rounds, cpu);
  std::printf("%-10s %-26s %10s %8s %10s\n", "size", "method", "median ms", "ratio", "max diff");
  const int sizes[][2] = {{640, 480}, {1280, 720}, {1920, 1080}};
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1];
    std::vector<uint8_t> jpeg = testutil::Jpeg(testutil::CameraPicture(width, height), 90);
    std::vector<Method> methods;
    methods.push_back({"JpegDecode (SDK)", [](std::vector<uint8_t>& j, uint8_t* out, int w, int h) {
                         // The matrix carries out, so the SDK decodes into this method's pixel
                         // buffer.
                         QzMat m{h, w, 0, 3, out, 0};
                         return SQAPI::JpegDecode(j.data(), static_cast<int>(j.size()), &m) == 0;
                       }, {}, {}});
    methods.push_back({"TurboJPEG per frame", [](std::vector<uint8_t>& j, uint8_t* out, int, int) {
                         // Creates a fresh handle on every call. The width and height come from
                         // the JPEG header, not from the arguments. Pitch 0 packs the rows tightly
                         // as width times 3 BGR bytes.
                         tjhandle t = tjInitDecompress();
                         int w = 0, h = 0, s = 0, c = 0;
                         bool ok = t != nullptr &&
                                   tjDecompressHeader3(t, j.data(), j.size(), &w, &h, &s, &c) == 0 &&
                                   tjDecompress2(t, j.data(), j.size(), out, w, 0, h, TJPF_BGR, 0) == 0;
                         // The handle is destroyed even when the header read or the decode failed.
                         if (t != nullptr) tjDestroy(t);
                         return ok;
                       }, {}, {}});
    // Makes the same two calls without creating or destroying a handle, so its gap to the
    // per-frame row shows the cost of handle setup.
    methods.push_back({"TurboJPEG reused handle", [reused](std::vector<uint8_t>& j, uint8_t* out, int, int) {
                         int w = 0, h = 0, s = 0, c = 0;
                         return tjDecompressHeader3(reused, j.data(), j.size(), &w, &h, &s, &c) == 0 &&
                                tjDecompress2(reused, j.data(), j.size(), out, w, 0, h, TJPF_BGR, 0) == 0;
                       }, {}, {}});
    methods.push_back({"cv::imdecode", [](std::vector<uint8_t>& j, uint8_t* out, int w, int h) {
                         // dst wraps out without allocating. Comparing decoded.data with out
                         // confirms that imdecode wrote into that buffer and did not allocate a
                         // new one, so the pixel comparison reads what was actually decoded.
                         cv::Mat dst(h, w, CV_8UC3, out);
                         const cv::Mat decoded = cv::imdecode(j, cv::IMREAD_COLOR, &dst);
                         return !decoded.empty() && decoded.data == out;
                       }, {}, {}});
    for (Method& m : methods) m.pixels.assign(static_cast<size_t>(width) * height * 3, 0);

    // Rounds -20 to -1 decode and check for failure but add no time to ms.
    for (int round = -20; round < rounds; ++round) {  // 20 warm-up rounds
      for (size_t k = 0; k < methods.size(); ++k) {
        // The starting method shifts by one each round. With 4 methods, round 1 (offset 21) runs
        // them in the order 1, 2, 3, 0, so each method takes each position equally often.
        Method& m = methods[(k + static_cast<size_t>(round + 20)) % methods.size()];  // rotating order
        const auto start = std::chrono::steady_clock::now();
        const bool ok = m.decode(jpeg, m.pixels.data(), width, height);
        const auto end = std::chrono::steady_clock::now();
        if (!ok) {
          std::fprintf(stderr, "%s failed at %dx%d\n", m.name, width, height);
          return 1;
        }
        if (round >= 0) m.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      }
    }
    // methods[1] is TurboJPEG per frame, the reference for both the ratio and the pixel
    // difference, so its own row shows ratio 1 and difference 0.
    const double direct = Median(methods[1].ms);
    for (const Method& m : methods) {
      int diff = 0;
      // The uint8_t values are promoted to int before subtracting, so the difference can be
      // negative before std::abs.
      for (size_t i = 0; i < m.pixels.size(); ++i) diff = std::max(diff, std::abs(m.pixels[i] - methods[1].pixels[i]));
      std::printf("%4dx%-5d %-26s %10.3f %8.3f %10d\n", width, height, m.name, Median(m.ms), Median(m.ms) / direct,
                  diff);
    }
  }
  tjDestroy(reused);
  std::printf("goal: JpegDecode (SDK) within 1.05 x TurboJPEG per frame at each size\n");
  return 0;
}
