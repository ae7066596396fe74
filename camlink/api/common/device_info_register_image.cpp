// Parsing of the register-image search reply.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common.h"
#include "device_info.h"

namespace SQAPI {
namespace {

constexpr size_t kSwappedBytes = 256;
constexpr size_t kExtensionOffset = 512;
constexpr size_t kIdentifierOffset = 254;

}  // namespace

void DeviceInfo::FromRegisterImage(DeviceInfo& out, uint8_t* image, size_t len) {
  for (size_t w = 0; w + 4 <= kSwappedBytes && w + 4 <= len; w += 4) {
    uint8_t a = image[w], b = image[w + 1];
    image[w] = image[w + 2];
    image[w + 1] = image[w + 3];
    image[w + 2] = a;
    image[w + 3] = b;
  }
  // Bytes past the datagram read as zero.
  std::vector<uint8_t> buf(std::max<size_t>(len, kExtensionOffset + 8), 0);
  std::memcpy(buf.data(), image, len);
  const uint8_t* m = buf.data();

  out = DeviceInfo();
  out.mac = BytesToText(m, 0, 6, true, ':');
  out.remoteip = BytesToText(m, 6, 10, false, '.');
  out.port = (m[14] << 8) | m[15];
  out.serial_number = TextField(m + 32, 16);
  std::memcpy(out.tof_intr, m + 48, sizeof out.tof_intr);
  std::memcpy(out.rgb_intr, m + 48 + 72, sizeof out.rgb_intr);
  std::memcpy(out.tof_rgb_extr, m + 48 + 144, 6 * sizeof(float));
  out.image_values.resize(16);
  std::memcpy(out.image_values.data(), m + 216, 64);
  out.cameraid = BytesToText(m, kIdentifierOffset, kIdentifierOffset + 8, true, 0);

  if (len >= kExtensionOffset + 6 && std::memcmp(m + kExtensionOffset, "dycb", 4) == 0) {
    const int a = static_cast<int8_t>(m[kExtensionOffset + 4]);
    const int b = static_cast<int8_t>(m[kExtensionOffset + 5]);
    const size_t start = kExtensionOffset + 6;
    if (a >= 0 && b >= 0 && start + 6u * a + 3u * b + 24u <= len) {
      out.forceip_req_id = a;
      out.forceip_acked = b;
      const uint8_t* p = m + start;
      for (int i = 0; i < 3 * a; ++i, p += 2) out.ext_values.push_back(static_cast<int16_t>((p[0] << 8) | p[1]));
      out.ext_bytes.assign(p, p + 3 * b);
      p += 3 * b;
      std::memcpy(out.ext_tail, p, sizeof out.ext_tail);
    }
  }

  const std::string& id = out.cameraid;  // 16 hexadecimal digits
  switch (id[4]) {
    case '3': out.device_type = 1002; break;
    case '2': out.device_type = 1001; break;
    case 'a': out.device_type = 4001; break;
    default: out.device_type = 0; break;
  }
  out.legacy_code = id.substr(4, 4);
  out.firmware_ver = id.substr(8, 4);
  out.handle = static_cast<uint64_t>(HexTextToInt(id.c_str() + 12, 4));
}

}  // namespace SQAPI
