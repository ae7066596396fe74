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
// Vector steps. Every 16-bit lane gets the two bytes its pixel draws on, so that one shift by 4 and
// two masks give the pixel: the second of a pair from (b1, b2) as (lane >> 4); the first from
// (b0, b1) as lane & 0x0FFF for Mono12p, from (b1, b0) as (lane >> 4) & 0x0FF0 | lane & 0x000F for
// Mono12Packed. Per 32 bits (one pair): the byte order of the lanes, the mask of lane >> 4, the
// mask of the lane itself.
template <bool kLowFirst>
struct PairLanes {
  static constexpr char kFirst0 = kLowFirst ? 0 : 1;
  static constexpr char kFirst1 = kLowFirst ? 1 : 0;
  static constexpr int kShiftedMask = kLowFirst ? static_cast<int>(0xFFFF0000u) : static_cast<int>(0xFFFF0FF0u);
  static constexpr int kLaneMask = kLowFirst ? 0x00000FFF : 0x0000000F;
};

// Eight pixels (twelve bytes) per step; reads 16 bytes per step, so the steps stop where fewer than
// 16 input bytes remain and the rest goes the scalar way. Answers the pairs done.
template <bool kLowFirst>
__attribute__((target("ssse3"))) size_t UnpackPairsSsse3(const uint8_t* in, uint16_t* out, size_t pixels) {
  using L = PairLanes<kLowFirst>;
  const size_t bytes = 3 * (pixels / 2);
  const __m128i lanes = _mm_setr_epi8(L::kFirst0, L::kFirst1, 1, 2, 3 + L::kFirst0, 3 + L::kFirst1, 4, 5,
                                      6 + L::kFirst0, 6 + L::kFirst1, 7, 8, 9 + L::kFirst0, 9 + L::kFirst1, 10, 11);
  const __m128i shifted_mask = _mm_set1_epi32(L::kShiftedMask);
  const __m128i lane_mask = _mm_set1_epi32(L::kLaneMask);
  size_t k = 0;
  for (; 12 * k + 16 <= bytes; ++k) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * k)), lanes);
    const __m128i pixel =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 4), shifted_mask), _mm_and_si128(v, lane_mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), pixel);
  }
  return 4 * k;
}

// Sixteen pixels (24 bytes) per step from one 32-byte load that starts 4 bytes before the step: its
// low half holds the step's first twelve bytes at 4 to 15, its high half the next twelve at 0 to 11,
// so one in-lane shuffle places both (no lane crossing). The first step has no 4 bytes before it and
// goes the 128-bit way. Reads end at the step's 28th byte, as the steps stop where fewer remain.
// Sixteen pixels of 32 bytes whose 16-bit lanes already hold their pixel's bytes in shuffle order.
__attribute__((target("avx2"), always_inline)) inline __m256i PixelsAvx2(__m256i v, __m256i lanes, __m256i shifted_mask,
                                                                         __m256i lane_mask) {
  v = _mm256_shuffle_epi8(v, lanes);
  return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 4), shifted_mask), _mm256_and_si256(v, lane_mask));
}

template <bool kLowFirst>
__attribute__((target("avx2"))) size_t UnpackPairsAvx2(const uint8_t* in, uint16_t* out, size_t pixels) {
  using L = PairLanes<kLowFirst>;
  const size_t bytes = 3 * (pixels / 2);
  if (bytes < 28) return 0;
  const __m256i lanes = _mm256_setr_epi8(
      4 + L::kFirst0, 4 + L::kFirst1, 5, 6, 7 + L::kFirst0, 7 + L::kFirst1, 8, 9, 10 + L::kFirst0, 10 + L::kFirst1, 11,
      12, 13 + L::kFirst0, 13 + L::kFirst1, 14, 15, L::kFirst0, L::kFirst1, 1, 2, 3 + L::kFirst0, 3 + L::kFirst1, 4, 5,
      6 + L::kFirst0, 6 + L::kFirst1, 7, 8, 9 + L::kFirst0, 9 + L::kFirst1, 10, 11);
  const __m256i shifted_mask = _mm256_set1_epi32(L::kShiftedMask);
  const __m256i lane_mask = _mm256_set1_epi32(L::kLaneMask);
  // The first step: its two halves loaded apart, the low one placed where the shuffle expects it.
  const __m128i low = _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), 4);
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      PixelsAvx2(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), lanes, shifted_mask,
                                 lane_mask));
  size_t k = 1;
#pragma GCC unroll 4
  for (; 24 * k + 28 <= bytes; ++k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 24 * k - 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * k), PixelsAvx2(v, lanes, shifted_mask, lane_mask));
  }
  return 8 * k;
}

// Thirty-two pixels (48 bytes) per step: one byte permutation across the 64-byte register places
// every pixel's two bytes in its lane, and one bit select per bit takes the pixel from lane >> 4 or
// from the lane itself (the bits above a first pixel come from lane >> 4, whose top nibble is zero).
// Reads 64 bytes per step, so the steps stop where fewer than 64 input bytes remain.
template <bool kLowFirst>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t UnpackPairsAvx512(const uint8_t* in, uint16_t* out,
                                                                                size_t pixels) {
  using L = PairLanes<kLowFirst>;
  const size_t bytes = 3 * (pixels / 2);
  alignas(64) char order[64];
  for (int p = 0; p < 16; ++p) {
    order[4 * p] = static_cast<char>(3 * p + L::kFirst0);
    order[4 * p + 1] = static_cast<char>(3 * p + L::kFirst1);
    order[4 * p + 2] = static_cast<char>(3 * p + 1);
    order[4 * p + 3] = static_cast<char>(3 * p + 2);
  }
  const __m512i lanes = _mm512_load_si512(order);
  // Set bits take lane >> 4: all of the second pixel, and of the first all but its low twelve bits
  // (Mono12p) or its low nibble (Mono12Packed).
  const __m512i shifted = _mm512_set1_epi32(kLowFirst ? static_cast<int>(0xFFFFF000u) : static_cast<int>(0xFFFFFFF0u));
  size_t k = 0;
#pragma GCC unroll 2
  for (; 48 * k + 64 <= bytes; ++k) {
    // The zero-masking form with every byte kept: GCC 12's plain form trips its own uninitialised warning.
    const __m512i v = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, lanes, _mm512_loadu_si512(in + 48 * k));
    // 0xCA: the first operand's bit chooses between the second's (set) and the third's.
    _mm512_storeu_si512(out + 32 * k, _mm512_ternarylogic_epi32(shifted, _mm512_srli_epi16(v, 4), v, 0xCA));
  }
  return 16 * k;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}
#endif

template <bool kLowFirst>
void UnpackPairs(const uint8_t* in, uint16_t* out, size_t pixels) {
  size_t done = 0;
#if defined(__x86_64__)
  const UnpackPath path = ActiveUnpackPath();
  if (path == UnpackPath::kAvx512) {
    done = UnpackPairsAvx512<kLowFirst>(in, out, pixels);
  } else if (path == UnpackPath::kAvx2) {
    done = UnpackPairsAvx2<kLowFirst>(in, out, pixels);
  } else if (path == UnpackPath::kSsse3) {
    done = UnpackPairsSsse3<kLowFirst>(in, out, pixels);
  }
#endif
  UnpackPairsFrom<kLowFirst>(in, out, done, pixels);
}

std::atomic<int> g_path_limit{static_cast<int>(UnpackPath::kAvx512)};

}  // namespace

void LimitUnpackPath(UnpackPath limit) { g_path_limit = static_cast<int>(limit); }

UnpackPath ActiveUnpackPath() {
  int best = static_cast<int>(UnpackPath::kScalar);
#if defined(__x86_64__)
  best = HasAvx512() ? static_cast<int>(UnpackPath::kAvx512)
         : HasAvx2() ? static_cast<int>(UnpackPath::kAvx2)
         : HasSsse3() ? static_cast<int>(UnpackPath::kSsse3)
                      : best;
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
