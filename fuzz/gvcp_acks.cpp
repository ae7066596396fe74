// GVCP acknowledges (READREG, WRITEREG, READMEM, WRITEMEM) as the device object reads them: a camera
// stand-in on loopback answers every request with the input's bytes. The first byte picks the
// request and the path (resending firmware or not); with its bit 7 clear the stand-in sets the
// acknowledge code and the request id, so that the checks behind them are reached.
#include <cstdlib>
#include <memory>
#include <vector>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  static fuzz::LoopbackAnswerer camera;
  static SQAPI::DeviceGige device(1005, 0);
  static const bool connected = SQAPI::DeviceGigeTestAccess::Connect(device, "127.0.0.1", camera.port());
  if (!connected) std::abort();
  if (size < 1) return 0;
  const uint8_t how = data[0];
  camera.set_reply(std::string(reinterpret_cast<const char*>(data + 1), size - 1), (how & 0x80) == 0);
  SQAPI::DeviceGigeTestAccess::SetResend(device, (how & 0x08) != 0);
  constexpr unsigned kAddress = 0x00000938;
  switch (how & 0x07) {
    case 0: {
      unsigned int value = 0;
      device.get_reg(kAddress, value, 300);
      break;
    }
    case 1: {
      float value = 0;
      device.get_reg(kAddress, value, 300);
      break;
    }
    case 2:
      device.set_reg<unsigned int>(kAddress, 7u, 300);
      break;
    case 3:
    case 4: {
      // A read of a block (exact size) or of up to 536 bytes.
      const unsigned short count = (how & 0x07) == 3 ? 1024 : 536;
      std::vector<uint8_t> out(count, 0);
      unsigned short received = 0;
      if (device.get_mem(0x10000000, count, out.data(), received, (how & 0x07) == 3) && received > count) std::abort();
      break;
    }
    default: {
      uint8_t bytes[64] = {1, 2, 3};
      device.set_mem(0x10000000, bytes, sizeof bytes);
      break;
    }
  }
  return 0;
}
