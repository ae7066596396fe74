// Unpacking of depth and amplitude frames into 16-bit pixels, and the parser of the obstacle-result
// payload: bytes in, pixels or a record out, every read checked against the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qz_camera_types.h"

namespace SQAPI {

// GigE Vision pixel format codes of the 3-D streams (Mono16 is a 2-D format).
enum PixelFormatCode : uint32_t {
  kPixelMono8 = 0x01080001,
  kPixelMono8s = 0x01080002,  // handled as Mono8
  kPixelMono12 = 0x01100005,
  kPixelMono12Packed = 0x010C0006,
  kPixelMono12p = 0x010C0047,
  kPixelMono16 = 0x01100007,
};

// Input bytes that pixels pixels of format take: 2 each for Mono12, 1 for Mono8, 3 per pair for the
// packed formats (an odd last pixel takes the first two bytes of a pair). 0: format not supported.
size_t UnpackedInputBytes(uint32_t format, size_t pixels);

// One pass over in, pixels values into out: Mono12 as little-endian words unmasked; Mono12Packed
// pixel pair (16 b0 + (b1 & 0x0F), 16 b2 + (b1 >> 4)); Mono12p (b0 + 256 (b1 & 0x0F),
// 16 b2 + (b1 >> 4)); Mono8 widened. False (out untouched) for an unsupported format or when in
// holds fewer than UnpackedInputBytes bytes.
bool UnpackPixels(const uint8_t* in, size_t in_bytes, uint32_t format, uint16_t* out, size_t pixels);

// How the packed formats are unpacked: the widest vector path the processor offers, or a narrower
// one where a limit is set (tests and benchmarks compare the paths; the default is no limit).
// kAvx512 takes AVX-512 with its byte and word instructions and the byte permutation (VBMI).
enum class UnpackPath { kScalar = 0, kSsse3 = 1, kAvx2 = 2, kAvx512 = 3 };
void LimitUnpackPath(UnpackPath limit);
UnpackPath ActiveUnpackPath();

// The mode-4 payload layout: first word, 16-byte header, n, n points of 16 bytes, m, m boxes of
// 1688 bytes, a 4096-byte tail.
constexpr size_t kAvoidHeaderBytes = 16;
constexpr size_t kAvoidPointBytes = 16;
constexpr size_t kAvoidBoxBytes = 1688;
constexpr size_t kAvoidTailBytes = 4096;

// Where the parts of a mode-4 payload lie, from its counts.
struct AvoidanceLayout {
  uint32_t first_word = 0;
  uint32_t number_3d = 0;
  uint32_t number_box = 0;
  size_t points_at = 24;
  size_t boxes_at = 0;
  size_t tail_at = 0;
};

enum class AvoidanceParse {
  kFirstWordOnly,  // the first word is non-zero: nothing else is read
  kComplete,       // header, both counts and the tail fit the payload
  kTooShort,       // the payload ends before a part its counts announce
};

// Reads the first word and the counts of a payload of len bytes, each before it is used.
AvoidanceParse ParseAvoidanceLayout(const uint8_t* payload, size_t len, AvoidanceLayout& out);

}  // namespace SQAPI
