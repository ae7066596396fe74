/*
 * Decodes the bytes of one GVSP datagram into a header record, a leader record, a trailer's end
 * payload type or an encoded payload's frame time. Every field is read big-endian through
 * bounds-checked wire::Bytes getters, and each parser returns false as soon as a read falls
 * outside the datagram, leaving its output untouched. ParseHeader runs first: the header length it
 * reports (8 or 20) is the offset h the other parsers read their fields from.
 */
#include "gvsp_packet.h"

#include "wire_bytes.h"

namespace SQAPI {
namespace gvsp {

bool ParseHeader(const uint8_t* data, size_t len, Header& header) {
  const wire::Bytes in(data, len);
  uint8_t flags = 0;
  uint16_t status = 0;
  // Status and the flags byte are read first because bit 7 of byte 4 decides which layout the ids
  // follow.
  if (!wire::GetBe16(in, 0, status) || !wire::GetU8(in, 4, flags)) return false;
  Header h;
  h.status = status;
  h.extended = (flags & 0x80) != 0;
  h.format = flags & 0x0F;
  if (h.extended) {
    uint32_t packet_id = 0;
    // Extended: a 64-bit block id at 8 and a 32-bit packet id at 16.
    if (!wire::GetBe64(in, 8, h.block_id) || !wire::GetBe32(in, 16, packet_id)) return false;
    h.packet_id = packet_id;
    h.length = kExtendedHeader;
  } else {
    uint16_t block_id = 0;
    uint32_t word = 0;
    // Standard: a 16-bit block id at 2, and the packet id is the low 24 bits of the word at 4,
    // whose top byte is the flags, e.g. 0x03000005 gives packet id 5.
    if (!wire::GetBe16(in, 2, block_id) || !wire::GetBe32(in, 4, word)) return false;
    h.block_id = block_id;
    h.packet_id = word & 0x00FFFFFFu;
    h.length = kStandardHeader;
  }
  header = h;
  return true;
}

bool IsEncodedPayload(uint16_t t) { return t == 0x0008 || t == 0x4008 || t == 0x8000 || t == 0x8001; }

LeaderKind KindOfPayload(uint16_t t) {
  // The JPEG and encoded types are checked before the range test because 0x8000 and 0x8001 are
  // encoded, so only 0x8002 and above are algorithm payloads.
  if (t == 0x0006 || t == 0x0007 || t == 0x4006 || t == 0x4007) return LeaderKind::kJpeg;
  if (IsEncodedPayload(t)) return LeaderKind::kEncoded;
  if (t >= 0x8002) return LeaderKind::kAlgorithm;
  return LeaderKind::kImage;
}

bool ParseLeader(const uint8_t* data, size_t len, size_t h, Leader& leader) {
  const wire::Bytes in(data, len);
  Leader l;
  // The payload type sits at h+2 in every leader kind; it alone picks the layout of the rest.
  if (!wire::GetBe16(in, h + 2, l.payload_type)) return false;
  l.kind = KindOfPayload(l.payload_type);
  uint32_t seconds = 0;
  uint32_t nanoseconds = 0;
  bool ok = true;
  switch (l.kind) {
    case LeaderKind::kJpeg:
      // JPEG: seconds at h+4, nanoseconds at h+8, a 64-bit size at h+12 and the frame id at h+20.
      ok = wire::GetBe32(in, h + 4, seconds) && wire::GetBe32(in, h + 8, nanoseconds) &&
           wire::GetBe64(in, h + 12, l.data_size) && wire::GetBe32(in, h + 20, l.frameid);
      l.has_time = l.has_frameid = true;
      break;
    case LeaderKind::kEncoded:
      // Encoded leaders carry only a size, so their time stays 0 and has_time false.
      ok = wire::GetBe64(in, h + 4, l.data_size);
      break;
    case LeaderKind::kAlgorithm: {
      uint32_t size = 0;
      ok = wire::GetBe32(in, h + 4, seconds) && wire::GetBe32(in, h + 8, nanoseconds) &&
           wire::GetBe32(in, h + 12, size);
      l.data_size = size;
      l.has_time = true;
      break;
    }
    case LeaderKind::kImage:
      // Image leaders start with the image type at h itself and need 32 bytes after the header, up
      // to the interference word at h+28.
      ok = wire::GetBe16(in, h, l.image_type) && wire::GetBe32(in, h + 4, seconds) &&
           wire::GetBe32(in, h + 8, nanoseconds) && wire::GetBe32(in, h + 12, l.pixel_format) &&
           wire::GetBe32(in, h + 16, l.width) && wire::GetBe32(in, h + 20, l.height) &&
           wire::GetBe32(in, h + 24, l.frameid) && wire::GetBe32(in, h + 28, l.interference);
      l.has_time = l.has_frameid = true;
      break;
  }
  if (!ok) return false;
  // Computed for every kind; with no time read, seconds and nanoseconds stay 0 and so does
  // sensor_time.
  l.sensor_time = CameraTimeUs(seconds, nanoseconds);
  leader = l;
  return true;
}

bool ParseTrailer(const uint8_t* data, size_t len, size_t h, uint16_t& payload_type) {
  return wire::GetBe16(wire::Bytes(data, len), h + 2, payload_type);
}

bool ParseEncodedTime(const uint8_t* data, size_t len, size_t h, uint64_t& sensor_time) {
  const wire::Bytes in(data, len);
  uint32_t seconds = 0;
  uint32_t nanoseconds = 0;
  // The prefix starts right after the header, so no payload-type offset applies here.
  if (!wire::GetBe32(in, h, seconds) || !wire::GetBe32(in, h + 4, nanoseconds)) return false;
  sensor_time = CameraTimeUs(seconds, nanoseconds);
  return true;
}

}  // namespace gvsp
}  // namespace SQAPI
