#include "gvcp_codec.h"

#include <cstdio>
#include <cstring>

std::atomic<uint16_t> gvcp_req_id{0};

namespace {

uint16_t DrawRequestId() {
  uint16_t id = gvcp_req_id.fetch_add(1);
  if (id == 0xFFFF) id = gvcp_req_id.fetch_add(1);
  if (id == 0) id = gvcp_req_id.fetch_add(1);
  return id;
}

}  // namespace

uint64_t make_gvcp_header(uint16_t command, uint16_t length, uint8_t flag) {
  const uint16_t id = DrawRequestId();
  const unsigned char bytes[gvcp::kHeaderSize] = {
      gvcp::kKey,
      flag,
      static_cast<unsigned char>(command >> 8),
      static_cast<unsigned char>(command & 0xFF),
      static_cast<unsigned char>(length >> 8),
      static_cast<unsigned char>(length & 0xFF),
      static_cast<unsigned char>(id >> 8),
      static_cast<unsigned char>(id & 0xFF),
  };
  uint64_t header = 0;
  std::memcpy(&header, bytes, sizeof header);
  return header;
}

namespace gvcp {

std::string NewRequest(uint16_t command, uint16_t length, size_t size) {
  std::string request(size < kHeaderSize ? kHeaderSize : size, '\0');
  const uint64_t header = make_gvcp_header(command, length, kFlagAckRequired);
  std::memcpy(&request[0], &header, sizeof header);
  return request;
}

void PutBe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value & 0xFF);
}

void PutBe32(uint8_t* p, uint32_t value) {
  PutBe16(p, static_cast<uint16_t>(value >> 16));
  PutBe16(p + 2, static_cast<uint16_t>(value & 0xFFFF));
}

uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t GetBe32(const uint8_t* p) { return (static_cast<uint32_t>(GetBe16(p)) << 16) | GetBe16(p + 2); }

void PutBe16(std::string& bytes, size_t offset, uint16_t value) {
  PutBe16(reinterpret_cast<uint8_t*>(&bytes[offset]), value);
}

void PutBe32(std::string& bytes, size_t offset, uint32_t value) {
  PutBe32(reinterpret_cast<uint8_t*>(&bytes[offset]), value);
}

uint16_t GetBe16(const std::string& bytes, size_t offset) {
  return GetBe16(reinterpret_cast<const uint8_t*>(bytes.data() + offset));
}

uint32_t GetBe32(const std::string& bytes, size_t offset) {
  return GetBe32(reinterpret_cast<const uint8_t*>(bytes.data() + offset));
}

uint16_t RequestId(const std::string& request) {
  return request.size() < kHeaderSize ? 0 : GetBe16(request, kRequestIdOffset);
}

bool ParseAckHeader(const std::string& reply, AckHeader& header) {
  if (reply.size() < kHeaderSize) return false;
  header.status = GetBe16(reply, 0);
  header.acknowledge = GetBe16(reply, 2);
  header.length = GetBe16(reply, 4);
  header.ack_id = GetBe16(reply, kRequestIdOffset);
  return true;
}

bool StatusAccepted(uint16_t status) { return status == 0x0000 || status == 0x8001; }

AckCheck CheckAck(const std::string& reply, uint16_t expected_ack, uint16_t request_id, AckHeader& header) {
  if (reply.empty()) return kAckArrived;
  if (!ParseAckHeader(reply, header)) return kAckSize;
  if (header.acknowledge != expected_ack) return kAckCode;
  if (header.ack_id != request_id) return kAckId;
  if (!StatusAccepted(header.status)) return kAckStatus;
  return kAckChecks;
}

std::string StatusText(uint32_t status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", status);
  return text;
}

}  // namespace gvcp
