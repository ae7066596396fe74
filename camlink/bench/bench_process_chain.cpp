// The host processing chain's own time per frame: ProcessImage with the depth filter and the 3-D
// undistortion in the processing library, on 640 x 480 and 1280 x 960 depth and amplitude images
// placed as the frame split leaves them, behind a scripted device object. Prints the first frame's
// time and the median, 99th percentile and largest time of the others beside the frame time of 30 fps.
// Run by hand with the processing library on the library path:
//   LD_LIBRARY_PATH=build/lib build/bin/camlink_bench_process_chain [frames per size, default 300]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fake_device_gige.h"
#include "gige_registers.h"
#include "interface_gige_test_access.h"
#include "log_test_util.h"
#include "processing/gige_processing.h"
#include "qz_camera_api.h"

namespace {

using Access = SQAPI::InterfaceGigeTestAccess;

struct Figures {
  double first, median, p99, max;  // the first frame (the library builds its maps) and the rest
  QZ_STATE answer;
};

Figures Run(int width, int height, int frames) {
  testutil::FakeDeviceFactory factory;
  factory.script = [&](testutil::FakeDeviceGige& fake) {
    fake.version_flags.support_preget_imagesize = true;
    fake.image_size.tof_width = fake.image_size.rgb_width = width;
    fake.image_size.tof_height = fake.image_size.rgb_height = height;
    const float intrinsics[18] = {width * 0.8f, width * 0.8f, width / 2.0f - 0.5f, height / 2.0f - 0.5f, -0.12f,
                                  0.03f, 0.001f, -0.002f};
    std::copy(intrinsics, intrinsics + 18, fake.info.tof_intr);
    std::copy(intrinsics, intrinsics + 18, fake.info.rgb_intr);
    fake.memory[SQAPI::reg::FILTER_MEM_ADDR] = R"({"filter_simple":{"filter_level":1}})";
    fake.params = {{3002, 1}, {3003, 1}, {3011, 0}, {3007, 1}, {1077, 0}, {3104, 0}, {3015, 0}, {1045, 0}};
  };
  SQAPI::InterfaceGige iface(factory.Make());
  std::string ip = "192.0.2.10", local = "127.0.0.1";
  int port = 3956;
  QZ_DEVICE_TYPE type = 0;
  iface.OpenDevice(ip, port, type, local, false, 0);
  Access::SetMask(iface, 0x104);
  iface.UpdateParams(true, 1);

  Access::Split split;
  split.width = width;
  split.height = height;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> depth(500, 4000);
  for (int i = 0; i < width * height; ++i) {
    split.depth.push_back(static_cast<uint16_t>(depth(random)));
    split.amplitude.push_back(static_cast<uint16_t>(depth(random) / 4));
  }
  Access::PlaceSplit(iface, split);

  std::vector<double> ms;
  Figures f{0, 0, 0, 0, QZ_SUCCESS};
  for (int i = 0; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const QZ_STATE answer = iface.ProcessImage();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (answer != QZ_SUCCESS) f.answer = answer;
  }
  iface.Close();
  f.first = ms.front();
  if (ms.size() > 1) ms.erase(ms.begin());
  std::sort(ms.begin(), ms.end());
  f.median = ms[ms.size() / 2];
  f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  f.max = ms.back();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  testutil::TempDir log_dir;
  SqSetInfoOutput(2, false, log_dir.path().c_str(), 0);
  if (!SQAPI::GigeProcessing::LibraryLoaded()) {
    std::printf("the processing library is not on the library path\n");
    return 1;
  }
  std::printf("ProcessImage, depth filter and 3-D undistortion, %d frames per size; frame time at 30 fps 33.3 ms\n",
              frames);
  std::printf("%-10s %10s %10s %10s %10s %8s\n", "size", "first ms", "median ms", "p99 ms", "max ms", "answer");
  for (const auto& size : {std::make_pair(640, 480), std::make_pair(1280, 960)}) {
    const Figures f = Run(size.first, size.second, frames);
    std::printf("%4dx%-5d %10.2f %10.2f %10.2f %10.2f %8d\n", size.first, size.second, f.first, f.median, f.p99, f.max,
                f.answer);
  }
  return 0;
}
