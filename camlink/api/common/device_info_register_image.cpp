// Parsing of the register-image search reply.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common.h"
#include "device_info.h"
#include "wire_bytes.h"

namespace SQAPI {
namespace {

// The first 256 bytes carry half-swapped 32-bit words; the optional extension starts at byte 512;
// the 8 identifier bytes start at byte 254.
constexpr size_t kSwappedBytes = 256;
constexpr size_t kExtensionOffset = 512;
constexpr size_t kIdentifierOffset = 254;

}  // namespace

void DeviceInfo::FromRegisterImage(DeviceInfo& out, uint8_t* image, size_t len) {
  // The swap works in place on the caller's buffer, so bytes AB CD become CD AB. A trailing
  // partial word is left as it is.
  for (size_t w = 0; w + 4 <= kSwappedBytes && w + 4 <= len; w += 4) {
    uint8_t a = image[w], b = image[w + 1];
    image[w] = image[w + 2];
    image[w + 1] = image[w + 3];
    image[w + 2] = a;
    image[w + 3] = b;
  }
  // Bytes past the datagram read as zero; every fixed field below lies inside this copy.
  std::vector<uint8_t> buf(std::max<size_t>(len, kExtensionOffset + 8), 0);
  if (len > 0) std::memcpy(buf.data(), image, len);
  const uint8_t* m = buf.data();
  // Fixed fields are read through this padded view of at least 520 bytes, while the extension
  // below uses only the real len bytes.
  const wire::Bytes padded(buf.data(), buf.size());

  // Resetting first keeps nothing from an earlier record, and leaves the default port when the
  // read below is refused.
  out = DeviceInfo();
  out.mac = BytesToText(m, 0, 6, true, ':');
  out.remoteip = BytesToText(m, 6, 10, false, '.');
  uint16_t port = 0;
  if (wire::GetBe16(padded, 14, port)) out.port = port;
  out.serial_number = TextField(m + 32, 16);
  // The raw float bytes are copied at offsets 48, 120 and 192; tof_intr and rgb_intr take 72 bytes
  // each, and tof_rgb_extr takes only 6 floats, keeping the rest zero.
  std::memcpy(out.tof_intr, m + 48, sizeof out.tof_intr);
  std::memcpy(out.rgb_intr, m + 48 + 72, sizeof out.rgb_intr);
  std::memcpy(out.tof_rgb_extr, m + 48 + 144, 6 * sizeof(float));
  out.image_values.resize(16);
  std::memcpy(out.image_values.data(), m + 216, 64);
  // 8 bytes become 16 hex digits, so cameraid always has 16 characters, which the id[4] and substr
  // calls below rely on.
  out.cameraid = BytesToText(m, kIdentifierOffset, kIdentifierOffset + 8, true, 0);

  // The extension counts as a whole: it is taken only when every field of it lies inside the datagram.
  const wire::Bytes datagram(buf.data(), len);
  if (len >= kExtensionOffset + 6 && std::memcmp(m + kExtensionOffset, "dycb", 4) == 0) {
    // The two counts are signed bytes, and a negative count refuses the extension.
    const int a = static_cast<int8_t>(m[kExtensionOffset + 4]);
    const int b = static_cast<int8_t>(m[kExtensionOffset + 5]);
    size_t at = kExtensionOffset + 6;
    bool ok = a >= 0 && b >= 0;
    std::vector<int16_t> values;
    // The layout is 3*a big-endian 16-bit values, then 3*b bytes, then a 24-byte tail. With a=1
    // and b=2 it ends at 512+6+6+6+24 = 554, so len must be at least 554.
    for (int i = 0; ok && i < 3 * a; ++i, at += 2) {
      uint16_t v = 0;
      ok = wire::GetBe16(datagram, at, v);
      values.push_back(static_cast<int16_t>(v));
    }
    std::vector<uint8_t> bytes(ok ? 3u * static_cast<size_t>(b) : 0u);
    ok = ok && wire::GetBytes(datagram, at, bytes.data(), bytes.size());
    at += bytes.size();
    uint8_t tail[sizeof out.ext_tail] = {0};
    ok = ok && wire::GetBytes(datagram, at, tail, sizeof tail);
    // On any refused read, none of the extension fields change, including the two counts.
    if (ok) {
      out.forceip_req_id = a;
      out.forceip_acked = b;
      out.ext_values = std::move(values);
      out.ext_bytes = std::move(bytes);
      std::memcpy(out.ext_tail, tail, sizeof tail);
    }
  }

  const std::string& id = out.cameraid;  // 16 hexadecimal digits
  // The fifth hex digit picks the type: an identifier like "0000a..." gives 4001, and an unknown
  // digit gives 0.
  switch (id[4]) {
    case '3': out.device_type = 1002; break;
    case '2': out.device_type = 1001; break;
    case 'a': out.device_type = 4001; break;
    default: out.device_type = 0; break;
  }
  out.legacy_code = id.substr(4, 4);
  out.firmware_ver = id.substr(8, 4);
  // The last four hex digits become the handle, so "00ff" gives 255.
  out.handle = static_cast<uint64_t>(HexTextToInt(id.c_str() + 12, 4));
}

}  // namespace SQAPI
