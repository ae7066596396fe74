// The device search's parsers: DISCOVERY acknowledges, register images of the force-IP search and
// "VRGET" replies of the second family. The first byte picks the parser, the rest is the datagram.
#include <cstdlib>
#include <vector>

#include "device_manager.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  if (size < 1) return 0;
  const uint8_t* d = data + 1;
  const int len = static_cast<int>(size - 1);
  SQAPI::DeviceInfo info;
  switch (data[0] % 3) {
    case 0:
      if (SQAPI::DeviceManager::deal_dev_search_result_gige(d, len, info, "192.0.2.1", 1005)) {
        // The texts of the acknowledge are copied within their fields.
        if (info.firmware_ver.size() > 32 || info.cameraid.size() > 48 || info.serial_number.size() > 16) std::abort();
      }
      break;
    case 1:
      {
        std::vector<uint8_t> image(d, d + len);  // restored in place
        SQAPI::DeviceInfo::FromRegisterImage(info, image.data(), image.size());
      }
      break;
    default:
      SQAPI::DeviceManager::ParseVarrikReply(d, len, info);
      break;
  }
  return 0;
}
