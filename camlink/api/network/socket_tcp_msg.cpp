/*
 * Converts the file-transfer messages to and from bytes: each is a run of little-endian 32-bit
 * fields, and the begin and head messages add a zero-padded MD5 text at offset 24. The encoders
 * write into zero-filled fixed-size arrays. DecodeHead and DecodeDataHead fill a temporary and
 * copy it to the output only on success; DecodeRsp writes its output directly.
 */
#include "socket_tcp_msg.h"

#include <algorithm>

#include "wire_bytes.h"

namespace file_msg {

namespace {

// Consecutive little-endian u32 fields from offset on; false when one does not lie inside.
template <typename... Fields>
bool GetFields(wire::Bytes in, size_t offset, Fields&... fields) {
  size_t at = offset;
  bool ok = true;
  ((ok = ok && wire::GetLe32(in, at, fields), at += 4), ...);
  return ok;
}

template <typename... Values>
void PutFields(wire::MutableBytes out, size_t offset, Values... values) {
  size_t at = offset;
  ((wire::PutLe32(out, at, static_cast<uint32_t>(values)), at += 4), ...);
}

}  // namespace

std::array<uint8_t, kBeginSize> EncodeBegin(const FileHead& m) {
  std::array<uint8_t, kBeginSize> out{};
  PutFields({out.data(), out.size()}, 0, m.reqid, m.type, m.index, m.file_type, static_cast<uint32_t>(m.file_length),
            static_cast<uint32_t>(m.file_length >> 32));
  // A digest longer than the field is cut; a shorter one leaves zero bytes after it.
  wire::PutBytes({out.data(), out.size()}, 24, m.md5.data(), std::min(m.md5.size(), kMd5FieldSize));
  return out;
}

bool DecodeHead(const uint8_t* bytes, size_t size, FileHead& m) {
  const wire::Bytes in(bytes, size);
  if (in.size() < kHeadSize) return false;
  FileHead h;
  uint32_t high = 0;
  uint32_t low = 0;
  if (!GetFields(in, 0, h.reqid, h.type, h.index, h.file_type, high, low)) return false;
  h.file_length = static_cast<uint64_t>(high) << 32 | low;
  const uint8_t* md5 = in.data() + 24;
  // The digest text ends at the first zero byte or at the field's end.
  const uint8_t* end = std::find(md5, md5 + kMd5FieldSize, 0);
  h.md5.assign(reinterpret_cast<const char*>(md5), static_cast<size_t>(end - md5));
  m = h;
  return true;
}

void EncodeDataHead(const DataHead& m, uint8_t out[kDataHeadSize]) {
  PutFields({out, kDataHeadSize}, 0, m.reqid, m.type, m.index, m.len);
}

bool DecodeDataHead(const uint8_t* bytes, size_t size, DataHead& m) {
  DataHead h;
  if (!GetFields(wire::Bytes(bytes, size), 0, h.reqid, h.type, h.index, h.len)) return false;
  m = h;
  return true;
}

std::array<uint8_t, kEndSize> EncodeEnd(uint32_t reqid) {
  std::array<uint8_t, kEndSize> out{};
  PutFields({out.data(), out.size()}, 0, reqid, kTypeEnd, 0u);
  return out;
}

std::array<uint8_t, kRspSize> EncodeRsp(const Rsp& m) {
  std::array<uint8_t, kRspSize> out{};
  PutFields({out.data(), out.size()}, 0, m.reqid, m.type, m.index, m.errcode);
  return out;
}

bool DecodeRsp(const std::string& bytes, Rsp& m) {
  // A short answer decodes as far as it goes: the missing fields read 0.
  uint8_t padded[kRspSize] = {};
  wire::PutBytes(padded, 0, bytes.data(), std::min(bytes.size(), kRspSize));
  uint32_t errcode = 0;
  if (!GetFields(padded, 0, m.reqid, m.type, m.index, errcode)) return false;
  m.errcode = static_cast<int32_t>(errcode);
  // m is filled even when the answer is short; only the return value tells. Example: an 8-byte
  // answer gives reqid and type, leaves index and errcode 0, and returns false.
  return bytes.size() >= kRspSize;
}

}  // namespace file_msg
