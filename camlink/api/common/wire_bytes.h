// Size-checked access to fixed-width fields of wire data (datagrams, device memory, TCP messages).
// Every accessor takes the buffer with its length and the field's offset, and fails, touching
// nothing, when the field does not lie wholly inside: a short datagram is refused by the read itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace wire {

// Read-only view of bytes that arrived (a std::string or a byte array converts to it); a null
// pointer is an empty buffer.
class Bytes {
 public:
  Bytes(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data != nullptr ? size : 0) {}
  Bytes(const std::string& bytes) : Bytes(bytes.data(), bytes.size()) {}
  template <size_t N>
  Bytes(const uint8_t (&bytes)[N]) : Bytes(bytes, N) {}
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Writable view of a message being built (a std::string or a byte array converts to it); a null
// pointer is an empty buffer.
class MutableBytes {
 public:
  MutableBytes(void* data, size_t size) : data_(static_cast<uint8_t*>(data)), size_(data != nullptr ? size : 0) {}
  MutableBytes(std::string& bytes) : MutableBytes(&bytes[0], bytes.size()) {}
  template <size_t N>
  MutableBytes(uint8_t (&bytes)[N]) : MutableBytes(bytes, N) {}
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
};

// True when size bytes at offset lie inside length bytes; never overflows.
constexpr bool Fits(size_t length, size_t offset, size_t size) { return offset <= length && size <= length - offset; }

namespace detail {

template <typename T, bool kBigEndian>
bool Get(Bytes in, size_t offset, T& value) {
  static_assert(std::is_unsigned<T>::value, "unsigned fields only");
  if (!Fits(in.size(), offset, sizeof(T))) return false;
  const uint8_t* p = in.data() + offset;
  T v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    const size_t shift = 8 * (kBigEndian ? sizeof(T) - 1 - i : i);
    v = static_cast<T>(v | static_cast<T>(static_cast<T>(p[i]) << shift));
  }
  value = v;
  return true;
}

template <typename T, bool kBigEndian>
bool Put(MutableBytes out, size_t offset, T value) {
  static_assert(std::is_unsigned<T>::value, "unsigned fields only");
  if (!Fits(out.size(), offset, sizeof(T))) return false;
  uint8_t* p = out.data() + offset;
  for (size_t i = 0; i < sizeof(T); ++i) {
    const size_t shift = 8 * (kBigEndian ? sizeof(T) - 1 - i : i);
    p[i] = static_cast<uint8_t>(value >> shift);
  }
  return true;
}

}  // namespace detail

// Readers: true and the field's value, or false with value unchanged.
[[nodiscard]] inline bool GetU8(Bytes in, size_t offset, uint8_t& value) {
  return detail::Get<uint8_t, true>(in, offset, value);
}
[[nodiscard]] inline bool GetBe16(Bytes in, size_t offset, uint16_t& value) {
  return detail::Get<uint16_t, true>(in, offset, value);
}
[[nodiscard]] inline bool GetBe32(Bytes in, size_t offset, uint32_t& value) {
  return detail::Get<uint32_t, true>(in, offset, value);
}
[[nodiscard]] inline bool GetBe64(Bytes in, size_t offset, uint64_t& value) {
  return detail::Get<uint64_t, true>(in, offset, value);
}
[[nodiscard]] inline bool GetLe32(Bytes in, size_t offset, uint32_t& value) {
  return detail::Get<uint32_t, false>(in, offset, value);
}
// size raw bytes (a text field, a block of host-order values) into out.
[[nodiscard]] inline bool GetBytes(Bytes in, size_t offset, void* out, size_t size) {
  if (!Fits(in.size(), offset, size) || (size > 0 && out == nullptr)) return false;
  if (size > 0) std::memcpy(out, in.data() + offset, size);
  return true;
}

// Writers: true when the field was written, false (nothing written) when it does not fit.
inline bool PutU8(MutableBytes out, size_t offset, uint8_t value) {
  return detail::Put<uint8_t, true>(out, offset, value);
}
inline bool PutBe16(MutableBytes out, size_t offset, uint16_t value) {
  return detail::Put<uint16_t, true>(out, offset, value);
}
inline bool PutBe32(MutableBytes out, size_t offset, uint32_t value) {
  return detail::Put<uint32_t, true>(out, offset, value);
}
inline bool PutBe64(MutableBytes out, size_t offset, uint64_t value) {
  return detail::Put<uint64_t, true>(out, offset, value);
}
inline bool PutLe32(MutableBytes out, size_t offset, uint32_t value) {
  return detail::Put<uint32_t, false>(out, offset, value);
}
inline bool PutBytes(MutableBytes out, size_t offset, const void* in, size_t size) {
  if (!Fits(out.size(), offset, size) || (size > 0 && in == nullptr)) return false;
  if (size > 0) std::memcpy(out.data() + offset, in, size);
  return true;
}

}  // namespace wire
