/*
 * Builds GVCP command headers and decodes acknowledges. make_gvcp_header draws a process-wide
 * request id and lays out the eight header bytes in wire order. NewRequest puts such a header at
 * the front of a zero-filled buffer. RequestId reads the id back so it can be matched against the
 * acknowledge, which CheckAck tests field by field in a fixed order.
 */
#include "gvcp_codec.h"

#include <cstdio>
#include <cstring>

// Every sending thread shares this counter; fetch_add gives each draw its own value until the
// 16-bit counter wraps.
std::atomic<uint16_t> gvcp_req_id{0};

namespace {

// Drawing 0xFFFF takes the next value, which wraps to 0, and a 0 takes one more. So draws of
// 0xFFFE, 0xFFFF, 0, 1 yield the ids 0xFFFE and then 1, and the very first call of the process
// returns 1.
uint16_t DrawRequestId() {
  uint16_t id = gvcp_req_id.fetch_add(1);
  if (id == 0xFFFF) id = gvcp_req_id.fetch_add(1);
  if (id == 0) id = gvcp_req_id.fetch_add(1);
  return id;
}

}  // namespace

uint64_t make_gvcp_header(uint16_t command, uint16_t length, uint8_t flag) {
  const uint16_t id = DrawRequestId();
  // The bytes are written in wire order and copied into the word unchanged, so the word's memory
  // image is the header whatever the host byte order.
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
  // A size under 8 still gets a full header. The length field is taken as given and not derived
  // from size.
  std::string request(size < kHeaderSize ? kHeaderSize : size, '\0');
  const uint64_t header = make_gvcp_header(command, length, kFlagAckRequired);
  std::memcpy(&request[0], &header, sizeof header);
  return request;
}

uint16_t RequestId(wire::Bytes request) {
  uint16_t id = 0;
  // 0 also serves as "no id", a value make_gvcp_header never issues.
  if (request.size() < kHeaderSize || !wire::GetBe16(request, kRequestIdOffset, id)) return 0;
  return id;
}

bool ParseAckHeader(wire::Bytes reply, AckHeader& header) {
  AckHeader h;
  // The acknowledge holds status at 0, acknowledge code at 2, length at 4 and the answered id at
  // 6, all big-endian. Decoding into a local leaves header untouched when any read fails.
  if (reply.size() < kHeaderSize || !wire::GetBe16(reply, 0, h.status) || !wire::GetBe16(reply, 2, h.acknowledge) ||
      !wire::GetBe16(reply, 4, h.length) || !wire::GetBe16(reply, kRequestIdOffset, h.ack_id)) {
    return false;
  }
  header = h;
  return true;
}

bool StatusAccepted(uint16_t status) { return status == 0x0000 || status == 0x8001; }

AckCheck CheckAck(wire::Bytes reply, uint16_t expected_ack, uint16_t request_id, AckHeader& header) {
  // An empty reply means no datagram came, while any other short reply fails the size check.
  // Fields decoded before a later failure stay in header, so the caller can log them.
  if (reply.size() == 0) return kAckArrived;
  if (!ParseAckHeader(reply, header)) return kAckSize;
  if (header.acknowledge != expected_ack) return kAckCode;
  if (header.ack_id != request_id) return kAckId;
  if (!StatusAccepted(header.status)) return kAckStatus;
  return kAckChecks;
}

std::string StatusText(uint32_t status) {
  char text[16];
  // Sixteen bytes hold "0x", eight digits and the terminator.
  std::snprintf(text, sizeof text, "0x%08X", status);
  return text;
}

}  // namespace gvcp
