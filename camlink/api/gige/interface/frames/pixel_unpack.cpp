#include "pixel_unpack.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace SQAPI {
namespace {

uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void UnpackMono12(const uint8_t* in, uint16_t* out, size_t pixels) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, in, 2 * pixels);  // the words are the host's own
#else
  for (size_t i = 0; i < pixels; ++i) out[i] = static_cast<uint16_t>(in[2 * i] | in[2 * i + 1] << 8);
#endif
}

// The two packed layouts differ in how the first pixel of a pair takes its bytes (b0, b1):
// Mono12Packed 16 b0 + (b1 & 0x0F), Mono12p b0 + 256 (b1 & 0x0F). The second takes 16 b2 + (b1 >> 4).
template <bool kLowFirst>
void UnpackPairsFrom(const uint8_t* in, uint16_t* out, size_t first_pair, size_t pixels) {
  const size_t pairs = pixels / 2;
  for (size_t k = first_pair; k < pairs; ++k) {
    const uint8_t b0 = in[3 * k], b1 = in[3 * k + 1], b2 = in[3 * k + 2];
    out[2 * k] = kLowFirst ? static_cast<uint16_t>(b0 | (b1 & 0x0F) << 8) : static_cast<uint16_t>(b0 << 4 | (b1 & 0x0F));
    out[2 * k + 1] = static_cast<uint16_t>(b2 << 4 | b1 >> 4);
  }
  if (pixels % 2 != 0) {
    const uint8_t b0 = in[3 * pairs], b1 = in[3 * pairs + 1];
    out[pixels - 1] = kLowFirst ? static_cast<uint16_t>(b0 | (b1 & 0x0F) << 8) : static_cast<uint16_t>(b0 << 4 | (b1 & 0x0F));
  }
}

#if defined(__x86_64__)
// Eight pixels (twelve bytes) per step: every 16-bit lane gets the two bytes its pixel draws on,
// (b0, b1) for the first of a pair and (b1, b2) for the second. Reads 16 bytes per step, so the
// steps stop where fewer than 16 input bytes remain; the rest goes the scalar way. Answers the
// pairs done.
template <bool kLowFirst>
__attribute__((target("ssse3"))) size_t UnpackPairsSsse3(const uint8_t* in, uint16_t* out, size_t pixels) {
  const size_t bytes = 3 * (pixels / 2);
  const __m128i lanes = _mm_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11);
  const __m128i second = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));  // the odd lanes
  size_t k = 0;
  for (; 12 * k + 16 <= bytes; ++k) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * k)), lanes);
    const __m128i odd = _mm_and_si128(_mm_srli_epi16(v, 4), second);
    __m128i even;
    if (kLowFirst) {
      even = _mm_and_si128(v, _mm_set1_epi32(0x00000FFF));
    } else {
      even = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 4), _mm_set1_epi32(0x00000FF0)),
                          _mm_and_si128(_mm_srli_epi16(v, 8), _mm_set1_epi32(0x0000000F)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), _mm_or_si128(even, odd));
  }
  return 4 * k;
}

// The same sixteen pixels (24 bytes) per step, twelve bytes in each half of the register.
template <bool kLowFirst>
__attribute__((target("avx2"))) size_t UnpackPairsAvx2(const uint8_t* in, uint16_t* out, size_t pixels) {
  const size_t bytes = 3 * (pixels / 2);
  const __m256i lanes = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11, 0, 1, 1, 2, 3, 4, 4, 5, 6,
                                         7, 7, 8, 9, 10, 10, 11);
  const __m256i second = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
  size_t k = 0;
  for (; 24 * k + 28 <= bytes; ++k) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 24 * k));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 24 * k + 12));
    const __m256i v = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), lanes);
    const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(v, 4), second);
    const __m256i even =
        kLowFirst ? _mm256_and_si256(v, _mm256_set1_epi32(0x00000FFF))
                  : _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 4), _mm256_set1_epi32(0x00000FF0)),
                                    _mm256_and_si256(_mm256_srli_epi16(v, 8), _mm256_set1_epi32(0x0000000F)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * k), _mm256_or_si256(even, odd));
  }
  return 8 * k;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <bool kLowFirst>
void UnpackPairs(const uint8_t* in, uint16_t* out, size_t pixels) {
  size_t done = 0;
#if defined(__x86_64__)
  const UnpackPath path = ActiveUnpackPath();
  if (path == UnpackPath::kAvx2) {
    done = UnpackPairsAvx2<kLowFirst>(in, out, pixels);
  } else if (path == UnpackPath::kSsse3) {
    done = UnpackPairsSsse3<kLowFirst>(in, out, pixels);
  }
#endif
  UnpackPairsFrom<kLowFirst>(in, out, done, pixels);
}

std::atomic<int> g_path_limit{static_cast<int>(UnpackPath::kAvx2)};

}  // namespace

void LimitUnpackPath(UnpackPath limit) { g_path_limit = static_cast<int>(limit); }

UnpackPath ActiveUnpackPath() {
  int best = static_cast<int>(UnpackPath::kScalar);
#if defined(__x86_64__)
  best = HasAvx2() ? static_cast<int>(UnpackPath::kAvx2) : HasSsse3() ? static_cast<int>(UnpackPath::kSsse3) : best;
#endif
  return static_cast<UnpackPath>(std::min(best, g_path_limit.load(std::memory_order_relaxed)));
}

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
