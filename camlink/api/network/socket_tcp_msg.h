// Messages of the file-transfer protocol with a camera: packed, little-endian records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace file_msg {

// msg_type values.
constexpr uint32_t kTypeBegin = 0;     // begin of an upload (host), head of a download (camera)
constexpr uint32_t kTypeData = 1;
constexpr uint32_t kTypeEnd = 2;
constexpr uint32_t kTypeDownload = 6;  // begin that requests a download

constexpr size_t kBeginSize = 88;
constexpr size_t kHeadSize = 88;
constexpr size_t kDataHeadSize = 16;
constexpr size_t kEndSize = 12;
constexpr size_t kRspSize = 16;
constexpr size_t kMd5FieldSize = 64;
constexpr size_t kMaxUploadChunk = 1048576;

// The 88-byte record that opens a transfer: file_msg_begin from the host, file_msg_head from the camera.
struct FileHead {
  uint32_t reqid = 0;
  uint32_t type = 0;
  uint32_t index = 0;
  uint32_t file_type = 0;
  uint64_t file_length = 0;
  std::string md5;  // hex text; at most the 64 bytes of the field
};
// file_msg_begin: the length is an ordinary little-endian u64; the digest field is padded with NUL.
std::array<uint8_t, kBeginSize> EncodeBegin(const FileHead& m);
// file_msg_head: the length travels as two u32 words, the HIGH word first; the digest is the field up
// to its first NUL. False when fewer than 88 bytes are given.
bool DecodeHead(const uint8_t* bytes, size_t size, FileHead& m);

// Head of file_msg_data: msg_reqid, msg_type, msg_index, msg_len.
struct DataHead {
  uint32_t reqid = 0;
  uint32_t type = 0;
  uint32_t index = 0;
  uint32_t len = 0;
};
void EncodeDataHead(const DataHead& m, uint8_t out[kDataHeadSize]);
bool DecodeDataHead(const uint8_t* bytes, size_t size, DataHead& m);

std::array<uint8_t, kEndSize> EncodeEnd(uint32_t reqid);

// file_msg_rsp: the answer to one message; msg_errcode 0 means accepted.
struct Rsp {
  uint32_t reqid = 0;
  uint32_t type = 0;
  uint32_t index = 0;
  int32_t errcode = 0;
};
std::array<uint8_t, kRspSize> EncodeRsp(const Rsp& m);
// Decodes the first 16 bytes; a shorter answer decodes as far as it goes (the rest reads 0) and gives false.
bool DecodeRsp(const std::string& bytes, Rsp& m);

}  // namespace file_msg
