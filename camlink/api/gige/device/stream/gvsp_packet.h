// The GVSP packets of the camera's streams, read from the bytes of one datagram: the header (standard
// or extended ids) and the leader layouts by payload type. Pure: bytes in, record (or failure) out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SQAPI {
namespace gvsp {

constexpr uint16_t kStatusResend = 0x0100;
constexpr uint8_t kFormatLeader = 1;
constexpr uint8_t kFormatTrailer = 2;
constexpr uint8_t kFormatPayload = 3;
constexpr size_t kStandardHeader = 8;
constexpr size_t kExtendedHeader = 20;
// The largest frame the camera can send (three bytes per pixel at 1920 x 1080): a leader that announces
// more is refused before anything is allocated.
constexpr uint64_t kMaxFrameBytes = 3ull * 1920 * 1080;
// Encoded-stream payloads begin with seconds and nanoseconds of the frame.
constexpr size_t kEncodedPrefix = 8;

struct Header {
  uint16_t status = 0;
  uint8_t format = 0;  // bits 0-3 of byte 4
  bool extended = false;
  uint64_t block_id = 0;
  uint64_t packet_id = 0;
  size_t length = 0;  // 8 or 20
};

// False when the datagram is too short for its header.
bool ParseHeader(const uint8_t* data, size_t len, Header& header);

enum class LeaderKind { kImage, kJpeg, kEncoded, kAlgorithm };

// Leader fields by kind; what a kind does not carry stays 0.
struct Leader {
  LeaderKind kind = LeaderKind::kImage;
  uint16_t payload_type = 0;
  uint16_t image_type = 0;
  uint64_t sensor_time = 0;  // microseconds
  uint64_t data_size = 0;    // JPEG, encoded and algorithm leaders
  uint32_t pixel_format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameid = 0;
  uint32_t interference = 0;
  bool has_time = false;
  bool has_frameid = false;
};

LeaderKind KindOfPayload(uint16_t payload_type);
bool IsEncodedPayload(uint16_t payload_type);
// The leader body after a header of header_len bytes; false when the datagram is too short for it.
bool ParseLeader(const uint8_t* data, size_t len, size_t header_len, Leader& leader);
// The end payload type of a trailer.
bool ParseTrailer(const uint8_t* data, size_t len, size_t header_len, uint16_t& payload_type);
// The frame time of an encoded payload's prefix (seconds at 0, nanoseconds at 4).
bool ParseEncodedTime(const uint8_t* data, size_t len, size_t header_len, uint64_t& sensor_time);

// Camera time in microseconds.
inline uint64_t CameraTimeUs(uint32_t seconds, uint32_t nanoseconds) {
  return static_cast<uint64_t>(seconds) * 1000000ull + nanoseconds / 1000u;
}

}  // namespace gvsp
}  // namespace SQAPI
