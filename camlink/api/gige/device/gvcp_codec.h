// The GVCP codec shared by the device layer and the device search: command codes, the command
// header with its process-wide request ids, and the pure, size-checked readers of acknowledges.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "wire_bytes.h"

// Command and acknowledge codes (an acknowledge is its command plus 1).
enum tagGVCP_CMD : uint16_t {
  DISCOVERY_CMD = 0x0002,
  DISCOVERY_ACK = 0x0003,
  FORCEIP_CMD = 0x0004,
  READREG_CMD = 0x0080,
  READREG_ACK = 0x0081,
  WRITEREG_CMD = 0x0082,
  WRITEREG_ACK = 0x0083,
  READMEM_CMD = 0x0084,
  READMEM_ACK = 0x0085,
  WRITEMEM_CMD = 0x0086,
  WRITEMEM_ACK = 0x0087,
};

// Request-id counter of every GVCP request of the process (all devices, search and force-IP);
// zero when the library is loaded.
extern std::atomic<uint16_t> gvcp_req_id;

// The 8-byte command header {0x42, flag, command, length, request id}, multi-byte fields big-endian,
// as one word whose memory image is the header: copy it to the front of the request. Draws one
// request id; 0 and 0xFFFF are drawn past, so ids run 1 .. 0xFFFE and wrap to 1. Any thread.
uint64_t make_gvcp_header(uint16_t command, uint16_t length, uint8_t flag);

namespace gvcp {

constexpr uint8_t kKey = 0x42;
constexpr uint8_t kFlagAckRequired = 0x01;
constexpr size_t kHeaderSize = 8;
// Offset of the request id in a command header and of the answered id in an acknowledge header.
constexpr size_t kRequestIdOffset = 6;

// A zero-filled request of size bytes that starts with a fresh header (flag: acknowledge required).
std::string NewRequest(uint16_t command, uint16_t length, size_t size);

// Request id carried by a request built with make_gvcp_header (0 for fewer than 8 bytes).
uint16_t RequestId(wire::Bytes request);

struct AckHeader {
  uint16_t status = 0;
  uint16_t acknowledge = 0;
  uint16_t length = 0;
  uint16_t ack_id = 0;
};

// Checks of an acknowledge, in the order every request path makes them.
enum AckCheck : int {
  kAckArrived = 0,  // a datagram came
  kAckSize,         // it holds a whole header
  kAckCode,         // the expected acknowledge code
  kAckId,           // it answers the request's id
  kAckStatus,       // status 0x0000 or 0x8001
  kAckChecks,       // every check passed
};

// False for fewer than 8 bytes; header is then unchanged.
bool ParseAckHeader(wire::Bytes reply, AckHeader& header);
bool StatusAccepted(uint16_t status);
// First check that reply fails (kAckChecks when it passes all); header holds what was decoded.
AckCheck CheckAck(wire::Bytes reply, uint16_t expected_ack, uint16_t request_id, AckHeader& header);

// "0x" and eight upper-case hexadecimal digits (0x8006 -> "0x00008006").
std::string StatusText(uint32_t status);

}  // namespace gvcp
