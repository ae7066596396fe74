// The small data streams: IMU datagrams and MSOP datagrams as their receive threads hand them over,
// and laser scans (the record from the input) with the camera's acknowledgements, which a stand-in on
// 127.0.0.1:9700 answers with the input's remaining bytes. The first byte picks the stream.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "fuzz_support.h"

namespace {

void OnImu(QzImuData* /*data*/, void* /*user*/) {}
void OnMsop(MsopData* /*data*/, void* /*user*/) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  static fuzz::LoopbackAnswerer camera(9700);
  static SQAPI::DeviceGige device(1005, 0);
  static const bool ready = [] {
    SQAPI::DeviceGigeTestAccess::Info(device).remoteip = "127.0.0.1";
    SQAPI::DeviceGigeTestAccess::SetOpened(device, true);
    device.set_imu_callback(OnImu, nullptr);
    device.set_msop_callback(OnMsop, nullptr);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const char* d = reinterpret_cast<const char*>(data + 1);
  int len = static_cast<int>(size - 1);
  switch (data[0] % 4) {
    case 0:
      device.deal_imu_data("127.0.0.1", d, len, nullptr, nullptr);
      break;
    case 1:
      device.deal_msop_data("127.0.0.1", d, len, nullptr, nullptr);
      break;
    default: {
      // The scan record (without its ranges reference), its ranges, then the acknowledgement.
      QzLaser scan;
      std::memset(&scan, 0, sizeof scan);
      const size_t head = offsetof(QzLaser, ranges);
      std::memcpy(&scan, d, std::min(head, static_cast<size_t>(len)));
      std::vector<float> ranges(16384 + 1, 1.0f);
      scan.ranges = (data[0] % 4) == 3 ? nullptr : ranges.data();
      const size_t rest = static_cast<size_t>(len) > head ? static_cast<size_t>(len) - head : 0;
      camera.set_reply(rest > 0 ? std::string(d + head, rest) : std::string(), false);
      device.send_laser_info(&scan, sizeof scan);
      break;
    }
  }
  return 0;
}
