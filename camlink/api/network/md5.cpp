/*
 * Computes an MD5 digest incrementally. update gathers bytes into buffer_ and runs transform on
 * each full 64-byte block, while bit_count_ keeps the total input length. finalize pads the input,
 * appends that length and lays the four state words out as the 16-byte digest. hexdigest finalizes
 * on first use and formats the digest as hex. After finalize, update ignores any further input, so
 * the digest is fixed from then on.
 */
#include "md5.h"

#include <cstdio>
#include <cstring>

namespace {

// Per-step sine constants and rotations of the four rounds.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// One row per round, indexed by step i / 16; the column is i % 4.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Chunk size of each fread in update_file; it is independent of the 64-byte hash block.
constexpr size_t kFileBlock = 1024;
constexpr unsigned char kZipSignature[4] = {0x50, 0x4B, 0x03, 0x04};

// Callers pass n between 4 and 23 (the kShift values), so both shift counts stay below 32.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Little-endian load, for example bytes 01 02 03 04 give 0x04030201.
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

MD5::MD5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

MD5::MD5(const std::string& input, Input kind) : MD5() {
  if (kind == Input::kFile) {
    update_file(input);
  } else {
    update_text(input);
  }
}

void MD5::transform(const uint8_t block[kBlockSize]) {
  uint32_t x[16];
  // The 64 input bytes become sixteen little-endian words; k below picks one per step.
  for (int i = 0; i < 16; ++i) x[i] = LoadLe32(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      // The word order is permuted per round, for example step 17 takes word (85 + 1) % 16 = 6 and
      // step 33 in the next round takes (99 + 5) % 16 = 8.
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    const uint32_t next = b + RotateLeft(a + f + kSine[i] + x[k], kShift[round][i % 4]);
    // The four registers rotate one place per step, so after 64 steps each one has been the target
    // 16 times.
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added onto the previous state rather than replacing it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void MD5::update(const void* bytes, size_t length) {
  if (finalized_ || bytes == nullptr || length == 0) return;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // The number of bytes already waiting in buffer_ is read before bit_count_ grows by this call.
  size_t used = static_cast<size_t>((bit_count_ / 8) % kBlockSize);
  bit_count_ += static_cast<uint64_t>(length) * 8;
  if (used > 0) {
    // For example, with 10 bytes buffered and 100 new bytes, 54 complete the block, it is
    // transformed, and the remaining 46 are kept for later.
    const size_t take = length < kBlockSize - used ? length : kBlockSize - used;
    std::memcpy(buffer_ + used, in, take);
    in += take;
    length -= take;
    used += take;
    // The partial block stays in buffer_; a later call or finalize completes it.
    if (used < kBlockSize) return;
    transform(buffer_);
  }
  for (; length >= kBlockSize; in += kBlockSize, length -= kBlockSize) transform(in);
  // Any tail shorter than 64 bytes goes to the start of buffer_, where the next call's used count
  // expects it.
  std::memcpy(buffer_, in, length);
}

void MD5::update_bytes(const unsigned char* bytes, size_t length) { update(bytes, length); }

void MD5::update_text(const std::string& text) { update(text.data(), text.size()); }

void MD5::update_file(const std::string& path) {
  if (path.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  unsigned char block[kFileBlock];
  bool first = true;
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, file);
    if (n == 0) break;
    // Only the first chunk of a file sets is_zip_. file_size_ keeps growing across several
    // update_file calls.
    if (first) is_zip_ = n >= sizeof kZipSignature && std::memcmp(block, kZipSignature, sizeof kZipSignature) == 0;
    first = false;
    file_size_ += n;
    update(block, n);
    if (n < sizeof block) break;  // end of file or a read error
  }
  std::fclose(file);
}

void MD5::finalize() {
  static const uint8_t kPadding[kBlockSize] = {0x80};
  uint8_t length_bytes[8];
  // The length is captured before padding, because the padding update itself raises bit_count_.
  for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<uint8_t>(bit_count_ >> (8 * i));
  const size_t used = static_cast<size_t>((bit_count_ / 8) % kBlockSize);
  // Padding is 0x80 and then zeros, up to 56 bytes into a block. With 10 bytes used, 46 pad bytes
  // are added. With 60 used, 60 pad bytes reach byte 56 of the next block, leaving room for the 8
  // length bytes.
  update(kPadding, used < 56 ? 56 - used : 120 - used);
  update(length_bytes, sizeof length_bytes);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest_[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
  }
  // The flag is set only after the padding and length updates, since update refuses input once it
  // is set.
  finalized_ = true;
}

std::string MD5::hexdigest() {
  if (!finalized_) finalize();
  static const char kHex[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    // High nibble first, so byte 0xa5 prints as "a5".
    text[2 * i] = kHex[digest_[i] >> 4];
    text[2 * i + 1] = kHex[digest_[i] & 0x0f];
  }
  return text;
}
