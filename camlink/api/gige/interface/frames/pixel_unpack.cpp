#include "pixel_unpack.h"

namespace SQAPI {
namespace {

uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void UnpackMono12(const uint8_t* in, uint16_t* out, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) out[i] = static_cast<uint16_t>(in[2 * i] | in[2 * i + 1] << 8);
}

// The two packed layouts differ in how the first pixel of a pair takes its bytes.
template <bool kLowFirst>
void UnpackPairs(const uint8_t* in, uint16_t* out, size_t pixels) {
  const size_t pairs = pixels / 2;
  for (size_t k = 0; k < pairs; ++k) {
    const uint8_t b0 = in[3 * k], b1 = in[3 * k + 1], b2 = in[3 * k + 2];
    out[2 * k] = kLowFirst ? static_cast<uint16_t>(b0 | (b1 & 0x0F) << 8) : static_cast<uint16_t>(b0 << 4 | (b1 & 0x0F));
    out[2 * k + 1] = static_cast<uint16_t>(b2 << 4 | b1 >> 4);
  }
  if (pixels % 2 != 0) {
    const uint8_t b0 = in[3 * pairs], b1 = in[3 * pairs + 1];
    out[pixels - 1] = kLowFirst ? static_cast<uint16_t>(b0 | (b1 & 0x0F) << 8) : static_cast<uint16_t>(b0 << 4 | (b1 & 0x0F));
  }
}

}  // namespace

size_t UnpackedInputBytes(uint32_t format, size_t pixels) {
  switch (format) {
    case kPixelMono12:
      return 2 * pixels;
    case kPixelMono12Packed:
    case kPixelMono12p:
      return 3 * (pixels / 2) + (pixels % 2 != 0 ? 2 : 0);
    case kPixelMono8:
    case kPixelMono8s:
      return pixels;
    default:
      return 0;
  }
}

bool UnpackPixels(const uint8_t* in, size_t in_bytes, uint32_t format, uint16_t* out, size_t pixels) {
  const size_t need = UnpackedInputBytes(format, pixels);
  if (need == 0 || in_bytes < need || in == nullptr || out == nullptr) return false;
  switch (format) {
    case kPixelMono12:
      UnpackMono12(in, out, pixels);
      break;
    case kPixelMono12Packed:
      UnpackPairs<false>(in, out, pixels);
      break;
    case kPixelMono12p:
      UnpackPairs<true>(in, out, pixels);
      break;
    default:  // Mono8 and signed Mono8
      for (size_t i = 0; i < pixels; ++i) out[i] = in[i];
      break;
  }
  return true;
}

AvoidanceParse ParseAvoidanceLayout(const uint8_t* payload, size_t len, AvoidanceLayout& out) {
  out = AvoidanceLayout{};
  if (payload == nullptr || len < 4) return AvoidanceParse::kTooShort;
  out.first_word = ReadWord(payload);
  if (out.first_word != 0) return AvoidanceParse::kFirstWordOnly;
  if (len < out.points_at) return AvoidanceParse::kTooShort;
  out.number_3d = ReadWord(payload + 20);
  // In 64 bits: counts from the camera cannot wrap the offsets.
  const uint64_t count_at = out.points_at + static_cast<uint64_t>(out.number_3d) * kAvoidPointBytes;
  if (count_at + 4 > len) return AvoidanceParse::kTooShort;
  out.number_box = ReadWord(payload + count_at);
  const uint64_t boxes_at = count_at + 4;
  const uint64_t tail_at = boxes_at + static_cast<uint64_t>(out.number_box) * kAvoidBoxBytes;
  if (tail_at + kAvoidTailBytes > len) return AvoidanceParse::kTooShort;
  out.boxes_at = static_cast<size_t>(boxes_at);
  out.tail_at = static_cast<size_t>(tail_at);
  return AvoidanceParse::kComplete;
}

}  // namespace SQAPI
