#include "command_bytes.h"

namespace SQAPI {
namespace varrik {

CommandBytes EncodeCommand(int code) {
  constexpr int kOneByteLimit = 255 - '0';  // 207: the largest code whose byte fits
  CommandBytes out;
  if (code < 0) return out;
  if (code <= kOneByteLimit) {
    out.bytes[0] = static_cast<uint8_t>(code + '0');
    out.size = 1;
  } else if (code > 255) {
    out.bytes[0] = static_cast<uint8_t>(code & 0xFF);
    out.bytes[1] = static_cast<uint8_t>((code >> 8) & 0xFF);
    out.size = 2;
  }
  return out;
}

}  // namespace varrik
}  // namespace SQAPI
