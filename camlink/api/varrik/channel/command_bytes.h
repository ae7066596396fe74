// How a command code of the second camera family goes on the wire: codes 0 to 207 as one byte (the
// code plus 48, so 0 is "0" and 34 is "R"), codes above 255 as their low two bytes, low byte first.
// The camera tells the two forms apart by the segment they arrive in, so both bytes of a code above
// 255 are always sent, also when the low one is zero (1024 is 00 04).
#pragma once

#include <cstddef>
#include <cstdint>

namespace SQAPI {
namespace varrik {

struct CommandBytes {
  uint8_t bytes[2] = {0, 0};
  size_t size = 0;  // 0: the code has no encoding (negative, or 208 to 255, whose byte would overflow)
};

CommandBytes EncodeCommand(int code);

}  // namespace varrik
}  // namespace SQAPI
