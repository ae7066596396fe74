// The messages of the UDP update protocol of device type 4002 (camera port 8889): start, 962-byte data
// blocks, the remainder and the end, big-endian, with the byte-wise ones'-complement checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SQAPI {
namespace w5update {

constexpr size_t kBlockBytes = 960;
constexpr uint16_t kFirmwareVersion = 0x0030;
// More full blocks than the 16-bit index numbers (with the remainder after them).
constexpr uint64_t kMaxDataBytes = 65535ull * kBlockBytes + kBlockBytes - 1;

// ".bin", ".zip", ".bit" or ".hex" after the last '.' (case-sensitive).
bool NameAccepted(const std::string& name);
// The hexadecimal digits of a firmware text paired into bytes, high digit first; an odd count pads
// the last byte with a low nibble of 0. digits counts the digits taken.
std::vector<uint8_t> FirmwareBytes(const std::string& text, size_t& digits);
// The version of a parameter file: its second byte read as signed and widened to 16 bits.
uint16_t ParamVersion(const std::vector<uint8_t>& data);
uint16_t Checksum(const std::vector<uint8_t>& data);

struct Messages {
  std::string start;
  std::vector<std::string> blocks;
  std::string remainder;
  std::string end;
};
// The whole update; data must not exceed kMaxDataBytes.
Messages BuildMessages(const std::vector<uint8_t>& data, bool is_param, uint16_t version);

}  // namespace w5update
}  // namespace SQAPI
