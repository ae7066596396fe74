/*
 * Builds the byte messages of the 4002 update protocol, along with the helpers that prepare their
 * data: the file-name check, hex parsing of firmware text, the parameter version and the checksum.
 * BuildMessages lays out the start, the indexed blocks, the remainder and the end, with every
 * number written big-endian through PutBig.
 */
#include "w5_update.h"

namespace SQAPI {
namespace w5update {
namespace {

constexpr char kMagic[] = {'\xEF', '\xEF', '\xFE'};
constexpr uint8_t kStartFirmware = 2;
constexpr uint8_t kStartParam = 6;
constexpr uint8_t kEndFirmware = 4;
constexpr uint8_t kEndParam = 8;

// Writes the most significant byte first: 0x0102 with 2 bytes appends 0x01 and then 0x02. Bits
// above the given byte count are dropped.
void PutBig(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Other characters give -1 and FirmwareBytes skips them, so spaces and line breaks in the text do
// no harm.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool NameAccepted(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot);
  return ext == ".bin" || ext == ".zip" || ext == ".bit" || ext == ".hex";
}

// Example: "a1 b" gives the bytes 0xA1 and 0xB0 with digits 3, and the space is skipped.
std::vector<uint8_t> FirmwareBytes(const std::string& text, size_t& digits) {
  std::vector<uint8_t> out;
  digits = 0;
  for (char c : text) {
    const int v = HexValue(c);
    if (v < 0) continue;
    if (digits % 2 == 0) {
      out.push_back(static_cast<uint8_t>(v << 4));
    } else {
      out.back() = static_cast<uint8_t>(out.back() | v);
    }
    ++digits;
  }
  return out;
}

uint16_t ParamVersion(const std::vector<uint8_t>& data) {
  if (data.size() < 2) return 0;
  // Example: a second byte of 0x80 reads as -128 and widens to 0xFF80.
  return static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(data[1])));
}

uint16_t Checksum(const std::vector<uint8_t>& data) {
  uint32_t sum = 0;
  for (uint8_t b : data) {
    // The carry is folded back in: 0xFFFF plus a byte 0x01 gives 0x10000, which folds to 0x0001.
    sum += b;
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<uint16_t>(sum);
}

// Example: 2000 bytes give a 14-byte start (magic 3, kind 1, size 4, version 2, checksum 4),
// blocks 0 and 1 of 962 bytes each, and a remainder with index 2 and 80 bytes.
Messages BuildMessages(const std::vector<uint8_t>& data, bool is_param, uint16_t version) {
  Messages m;
  m.start.assign(kMagic, sizeof kMagic);
  m.start.push_back(static_cast<char>(is_param ? kStartParam : kStartFirmware));
  PutBig(m.start, data.size(), 4);
  PutBig(m.start, version, 2);
  // The 16-bit checksum fills four bytes, the top two of them zero.
  PutBig(m.start, Checksum(data), 4);
  const size_t full = data.size() / kBlockBytes;
  m.blocks.reserve(full);
  for (size_t i = 0; i < full; ++i) {
    std::string block;
    block.reserve(2 + kBlockBytes);
    PutBig(block, i, 2);
    block.append(reinterpret_cast<const char*>(data.data()) + i * kBlockBytes, kBlockBytes);
    m.blocks.push_back(std::move(block));
  }
  PutBig(m.remainder, full, 2);
  m.remainder.append(reinterpret_cast<const char*>(data.data()) + full * kBlockBytes, data.size() % kBlockBytes);
  m.end.assign(kMagic, sizeof kMagic);
  m.end.push_back(static_cast<char>(is_param ? kEndParam : kEndFirmware));
  return m;
}

}  // namespace w5update
}  // namespace SQAPI
