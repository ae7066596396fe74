/*
 * Checks the bounds checks and byte order of the wire accessors. A parameterized suite builds one
 * buffer per BoundCase and checks that Fits agrees with the expected inside flag. It then runs the
 * Get and Put accessors that match the width and expects each to succeed exactly when the access
 * is inside. A refused read must leave its output at the sentinel, and a refused write must leave
 * the buffer byte for byte unchanged. A second test reads and writes fixed bytes to pin down big-
 * and little-endian order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "wire_bytes.h"

namespace {

// Offsets and sizes near this value make offset + width wrap around size_t, and those cases expect
// the accessors to refuse rather than accept the wrapped sum.
constexpr size_t kHuge = std::numeric_limits<size_t>::max();

struct BoundCase {
  const char* name;
  size_t length;  // buffer length (0 with null: no buffer at all)
  size_t offset;
  size_t width;   // 1, 2, 4 or 8 bytes, or a GetBytes/PutBytes size
  // True when the whole access lies within the buffer, so Fits, the read and the write must all
  // succeed.
  bool inside;
  // In and Out then pass nullptr with the case's length, while the test gives Fits a length of 0.
  bool null_buffer = false;
};

class WireBounds : public ::testing::TestWithParam<BoundCase> {
 protected:
  // A buffer of the case's length filled with 0x11 0x22 0x33 ...
  void SetUp() override {
    // The pattern wraps every 15 bytes (i = 14 gives 0xFF, i = 15 gives 0x11 again) and never
    // contains 0x5A, so any byte written by Put shows up in the comparison.
    for (size_t i = 0; i < GetParam().length; ++i) bytes_.push_back(static_cast<char>(0x11 * (i % 15 + 1)));
  }
  wire::Bytes In() const { return {GetParam().null_buffer ? nullptr : bytes_.data(), GetParam().length}; }
  wire::MutableBytes Out() { return {GetParam().null_buffer ? nullptr : &bytes_[0], GetParam().length}; }
  // Widths other than 1, 2, 4 and 8 (here 0, 32 and kHuge) go to GetBytes; the outputs start at
  // sentinel values so that Unchanged can detect a refused read that still wrote.
  bool Get() const {
    const wire::Bytes in = In();
    const size_t at = GetParam().offset;
    switch (GetParam().width) {
      case 1: {
        uint8_t v = 0xAB;
        const bool ok = wire::GetU8(in, at, v);
        return Unchanged(ok, v, uint8_t{0xAB});
      }
      case 2: {
        uint16_t v = 0xABCD;
        const bool ok = wire::GetBe16(in, at, v);
        return Unchanged(ok, v, uint16_t{0xABCD});
      }
      case 4: {
        uint32_t v = 0xABCDEF01, le = 0xABCDEF01;
        const bool ok = wire::GetBe32(in, at, v);
        // Width 4 covers both byte orders, and the little-endian read must refuse or accept
        // exactly as the big-endian one does.
        EXPECT_EQ(wire::GetLe32(in, at, le), ok);
        return Unchanged(ok, v, uint32_t{0xABCDEF01}) && Unchanged(ok, le, uint32_t{0xABCDEF01});
      }
      case 8: {
        uint64_t v = 7;
        const bool ok = wire::GetBe64(in, at, v);
        return Unchanged(ok, v, uint64_t{7});
      }
      default: {
        // The vector is capped at 64 bytes so that the kHuge case allocates nothing large, but
        // GetBytes still receives the real width and so must refuse before copying.
        std::vector<uint8_t> out(GetParam().width < 64 ? GetParam().width : 64, 0xAB);
        const bool ok = wire::GetBytes(in, at, out.data(), GetParam().width);
        return Unchanged(ok, out, std::vector<uint8_t>(out.size(), 0xAB));
      }
    }
  }
  bool Put() {
    // This snapshot is what a refused write is compared against.
    const std::string before = bytes_;
    const wire::MutableBytes out = Out();
    const size_t at = GetParam().offset;
    bool ok = false;
    switch (GetParam().width) {
      case 1: ok = wire::PutU8(out, at, 0x5A); break;
      case 2: ok = wire::PutBe16(out, at, 0x5A5A); break;
      // The && runs PutLe32 only after PutBe32 succeeded; 0x5A5A5A5A has the same bytes in both
      // orders, so the final buffer does not depend on which write ran last.
      case 4: ok = wire::PutBe32(out, at, 0x5A5A5A5A) && wire::PutLe32(out, at, 0x5A5A5A5A); break;
      case 8: ok = wire::PutBe64(out, at, 0x5A5A5A5A5A5A5A5AULL); break;
      default: {
        const std::vector<uint8_t> in(GetParam().width < 64 ? GetParam().width : 64, 0x5A);
        ok = wire::PutBytes(out, at, in.data(), GetParam().width);
      }
    }
    if (!ok) {
      EXPECT_EQ(bytes_, before) << "a refused write touched the buffer";
    }
    return ok;
  }
  template <typename T>
  static bool Unchanged(bool ok, const T& value, const T& initial) {
    if (!ok) {
      EXPECT_EQ(value, initial) << "a refused read changed its output";
    }
    return ok;
  }
  std::string bytes_;
};

TEST_P(WireBounds, ReadAndWriteOnlyInside) {
  // With length 0 for a null buffer, null_buffer_zero_bytes (offset 0, width 0) fits while
  // null_buffer (width 4) does not.
  EXPECT_EQ(wire::Fits(GetParam().null_buffer ? 0 : GetParam().length, GetParam().offset, GetParam().width),
            GetParam().inside);
  EXPECT_EQ(Get(), GetParam().inside);
  EXPECT_EQ(Put(), GetParam().inside);
}

// A zero-width access at offset == length counts as inside (bytes_zero_at_end), but one offset
// past the end is outside even with zero width (bytes_zero_past_end).
INSTANTIATE_TEST_SUITE_P(
    Cases, WireBounds,
    ::testing::Values(BoundCase{"empty_u8", 0, 0, 1, false}, BoundCase{"empty_be16", 0, 0, 2, false},
                      BoundCase{"null_buffer", 8, 0, 4, false, true},
                      BoundCase{"null_buffer_zero_bytes", 8, 0, 0, true, true},
                      BoundCase{"empty_zero_bytes", 0, 0, 0, true}, BoundCase{"u8_last_byte", 8, 7, 1, true},
                      BoundCase{"u8_at_end", 8, 8, 1, false}, BoundCase{"be16_exact", 2, 0, 2, true},
                      BoundCase{"be16_one_short", 1, 0, 2, false}, BoundCase{"be16_straddles_end", 8, 7, 2, false},
                      BoundCase{"be32_exact_tail", 12, 8, 4, true}, BoundCase{"be32_one_short", 11, 8, 4, false},
                      BoundCase{"be32_at_end", 12, 12, 4, false}, BoundCase{"be32_past_end", 12, 100, 4, false},
                      BoundCase{"be64_exact", 8, 0, 8, true}, BoundCase{"be64_one_short", 7, 0, 8, false},
                      BoundCase{"offset_overflows", 16, kHuge, 4, false},
                      BoundCase{"offset_plus_size_wraps", 16, kHuge - 1, 4, false},
                      BoundCase{"bytes_whole_buffer", 32, 0, 32, true},
                      BoundCase{"bytes_zero_at_end", 32, 32, 0, true},
                      BoundCase{"bytes_zero_past_end", 32, 33, 0, false},
                      BoundCase{"bytes_one_too_many", 32, 1, 32, false},
                      BoundCase{"bytes_size_overflows", 32, 1, kHuge, false}),
    [](const ::testing::TestParamInfo<BoundCase>& i) { return std::string(i.param.name); });

TEST(WireBytes, ByteOrderOfEachAccessor) {
  const uint8_t d[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint8_t u8 = 0;
  uint16_t be16 = 0;
  uint32_t be32 = 0;
  uint32_t le32 = 0;
  uint64_t be64 = 0;
  // Offsets are chosen so that each accessor reads a different run of the eight bytes; GetU8 at 7
  // reads the last byte.
  ASSERT_TRUE(wire::GetU8(d, 7, u8) && wire::GetBe16(d, 1, be16) && wire::GetBe32(d, 4, be32) &&
              wire::GetLe32(d, 4, le32) && wire::GetBe64(d, 0, be64));
  EXPECT_EQ(u8, 0x08);
  EXPECT_EQ(be16, 0x0203);
  EXPECT_EQ(be32, 0x05060708u);
  // The same bytes 05 06 07 08 at offset 4, read little-endian, give 0x08070605.
  EXPECT_EQ(le32, 0x08070605u);
  EXPECT_EQ(be64, 0x0102030405060708ull);

  std::string s(8, '\0');
  ASSERT_TRUE(wire::PutBe16(s, 0, 0xA1B2) && wire::PutLe32(s, 2, 0xC1C2C3C4) && wire::PutU8(s, 7, 0xFF));
  // PutBe16 at 0 gives A1 B2, PutLe32 at 2 gives C4 C3 C2 C1, byte 6 keeps its 0 and PutU8 at 7
  // gives FF; the explicit length 8 keeps the embedded zero byte.
  EXPECT_EQ(s, std::string("\xA1\xB2\xC4\xC3\xC2\xC1\x00\xFF", 8));
  std::string s64(8, '\0');
  ASSERT_TRUE(wire::PutBe64(s64, 0, 0x1122334455667788ull));
  EXPECT_EQ(s64, "\x11\x22\x33\x44\x55\x66\x77\x88");
}

}  // namespace
