// GVSP datagrams as the camera sends them, built by the tests' own byte code (shared with nothing of
// Camlink): extended-id headers, the leaders by payload type, payloads and trailers, whole frames, and
// the pixel pattern the camera emulator draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

constexpr size_t kGvspExtendedHeader = 20;

inline void PutBe(std::string& s, size_t at, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) s[at + i] = static_cast<char>((v >> (8 * (width - 1 - i))) & 0xFF);
}

inline std::string GvspHeader(uint8_t format, uint64_t block, uint32_t packet, uint16_t status = 0) {
  std::string h(kGvspExtendedHeader, '\0');
  PutBe(h, 0, status, 2);
  h[4] = static_cast<char>(0x80 | format);
  PutBe(h, 8, block, 8);
  PutBe(h, 16, packet, 4);
  return h;
}

struct ImageLeaderFields {
  uint16_t image_type = 1;
  uint16_t payload_type = 1;
  uint32_t seconds = 100;
  uint32_t nanoseconds = 5000;
  uint32_t pixel_format = 0x01100005;
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t frameid = 1;
  uint32_t interference = 0;
  uint16_t status = 0;
};

inline std::string ImageLeader(uint64_t block, const ImageLeaderFields& f) {
  std::string b(36, '\0');
  PutBe(b, 0, f.image_type, 2);
  PutBe(b, 2, f.payload_type, 2);
  PutBe(b, 4, f.seconds, 4);
  PutBe(b, 8, f.nanoseconds, 4);
  PutBe(b, 12, f.pixel_format, 4);
  PutBe(b, 16, f.width, 4);
  PutBe(b, 20, f.height, 4);
  PutBe(b, 24, f.frameid, 4);
  PutBe(b, 28, f.interference, 4);
  return GvspHeader(1, block, 0, f.status) + b;
}

inline std::string JpegLeader(uint64_t block, uint64_t size, uint32_t frameid, uint16_t payload_type = 0x0006) {
  std::string b(32, '\0');
  PutBe(b, 2, payload_type, 2);
  PutBe(b, 4, 7, 4);
  PutBe(b, 8, 0, 4);
  PutBe(b, 12, size, 8);
  PutBe(b, 20, frameid, 4);
  return GvspHeader(1, block, 0) + b;
}

inline std::string EncodedLeader(uint64_t block, uint64_t size, uint16_t payload_type = 0x0008) {
  std::string b(12, '\0');
  PutBe(b, 2, payload_type, 2);
  PutBe(b, 4, size, 8);
  return GvspHeader(1, block, 0) + b;
}

inline std::string Trailer(uint64_t block, uint32_t packet, uint16_t payload_type) {
  std::string b(8, '\0');
  PutBe(b, 2, payload_type, 2);
  return GvspHeader(2, block, packet) + b;
}

// A whole frame: leader (packet 0), payloads of at most per_packet bytes each (packet 1 on), trailer;
// prefix goes in front of every payload (the encoded streams' time).
inline std::vector<std::string> Frame(const std::string& leader, uint64_t block, const std::string& bytes,
                                      uint16_t payload_type, size_t per_packet, const std::string& prefix = {}) {
  std::vector<std::string> d{leader};
  uint32_t packet = 1;
  for (size_t at = 0; at < bytes.size(); at += per_packet, ++packet) {
    d.push_back(GvspHeader(3, block, packet) + prefix + bytes.substr(at, per_packet));
  }
  d.push_back(Trailer(block, packet, payload_type));
  return d;
}

// The emulator's pixel at (x, y) of frame frameid: 16-bit samples little-endian, masked to the bits of
// the format (12 or 16); 8-bit samples the low byte.
inline uint32_t PatternValue(uint32_t x, uint32_t y, uint32_t frameid) { return x + 7u * y + 13u * frameid; }

inline std::string Pattern16(uint32_t w, uint32_t h, uint32_t frameid, uint32_t mask) {
  std::string s(2ull * w * h, '\0');
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = PatternValue(x, y, frameid) & mask;
      const size_t at = 2ull * (y * w + x);
      s[at] = static_cast<char>(v & 0xFF);
      s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
  }
  return s;
}

}  // namespace testutil
