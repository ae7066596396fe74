#include "socket_tcp_msg.h"

#include <algorithm>
#include <cstring>

namespace file_msg {

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::array<uint8_t, kBeginSize> EncodeBegin(const FileHead& m) {
  std::array<uint8_t, kBeginSize> out{};
  PutU32(&out[0], m.reqid);
  PutU32(&out[4], m.type);
  PutU32(&out[8], m.index);
  PutU32(&out[12], m.file_type);
  PutU32(&out[16], static_cast<uint32_t>(m.file_length));
  PutU32(&out[20], static_cast<uint32_t>(m.file_length >> 32));
  std::memcpy(&out[24], m.md5.data(), std::min(m.md5.size(), kMd5FieldSize));
  return out;
}

bool DecodeHead(const uint8_t* bytes, size_t size, FileHead& m) {
  if (bytes == nullptr || size < kHeadSize) return false;
  m.reqid = GetU32(bytes);
  m.type = GetU32(bytes + 4);
  m.index = GetU32(bytes + 8);
  m.file_type = GetU32(bytes + 12);
  m.file_length = static_cast<uint64_t>(GetU32(bytes + 16)) << 32 | GetU32(bytes + 20);
  const uint8_t* md5 = bytes + 24;
  const uint8_t* end = std::find(md5, md5 + kMd5FieldSize, 0);
  m.md5.assign(reinterpret_cast<const char*>(md5), static_cast<size_t>(end - md5));
  return true;
}

void EncodeDataHead(const DataHead& m, uint8_t out[kDataHeadSize]) {
  PutU32(out, m.reqid);
  PutU32(out + 4, m.type);
  PutU32(out + 8, m.index);
  PutU32(out + 12, m.len);
}

bool DecodeDataHead(const uint8_t* bytes, size_t size, DataHead& m) {
  if (bytes == nullptr || size < kDataHeadSize) return false;
  m.reqid = GetU32(bytes);
  m.type = GetU32(bytes + 4);
  m.index = GetU32(bytes + 8);
  m.len = GetU32(bytes + 12);
  return true;
}

std::array<uint8_t, kEndSize> EncodeEnd(uint32_t reqid) {
  std::array<uint8_t, kEndSize> out{};
  PutU32(&out[0], reqid);
  PutU32(&out[4], kTypeEnd);
  PutU32(&out[8], 0);
  return out;
}

std::array<uint8_t, kRspSize> EncodeRsp(const Rsp& m) {
  std::array<uint8_t, kRspSize> out{};
  PutU32(&out[0], m.reqid);
  PutU32(&out[4], m.type);
  PutU32(&out[8], m.index);
  PutU32(&out[12], static_cast<uint32_t>(m.errcode));
  return out;
}

bool DecodeRsp(const std::string& bytes, Rsp& m) {
  uint8_t padded[kRspSize] = {};
  std::memcpy(padded, bytes.data(), std::min(bytes.size(), kRspSize));
  m.reqid = GetU32(padded);
  m.type = GetU32(padded + 4);
  m.index = GetU32(padded + 8);
  m.errcode = static_cast<int32_t>(GetU32(padded + 12));
  return bytes.size() >= kRspSize;
}

}  // namespace file_msg
