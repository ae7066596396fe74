/*
 * Gives the consumer the ring's current frame while holding the ring's mutex. Each taker refuses
 * unless the frame is flagged new and has a buffer. Each reports a non-image payload, or a width
 * of 0, as one row of buf_size bytes. Each clears the new flag, so one hand-over is taken once.
 */
#include "tool_gige.h"

#include "qz_log.h"

namespace SQAPI {
namespace {

constexpr uint16_t kPayloadImage = 0x0001;
constexpr uint16_t kPayloadImageExtended = 0x4001;

bool TakeCurrent(TImgData& ring) {
  if (ring.is_new_data && ring.current.buffer) return true;
  QZLOG(INFO) << "is_new_data: " << ring.is_new_data.load();
  return false;
}

}  // namespace

bool get_data_ex(TImgData& ring, Data& out) {
  std::lock_guard<std::mutex> lock(ring.mutex);
  if (!TakeCurrent(ring)) return false;
  out = ring.current;
  // Only types 0x0001 and 0x4001 with a nonzero width keep their own size; e.g. a 0x4001 frame
  // with width 0 and buf_size 4096 reads as 4096 by 1.
  if ((out.payload_type != kPayloadImage && out.payload_type != kPayloadImageExtended) || out.width == 0) {
    out.width = out.buf_size;
    out.height = 1;
  }
  ring.is_new_data = false;
  return true;
}

bool get_data_ptr(TImgData& ring, uint8_t** data, int& width, int& height, uint32_t& pixel_format,
                  uint16_t& payload_type) {
  std::lock_guard<std::mutex> lock(ring.mutex);
  if (!TakeCurrent(ring)) return false;
  const Data& c = ring.current;
  *data = c.buffer.get();
  width = static_cast<int>(c.width);
  height = static_cast<int>(c.height);
  if ((c.payload_type != kPayloadImage && c.payload_type != kPayloadImageExtended) || c.width == 0) {
    width = static_cast<int>(c.buf_size);
    height = 1;
  }
  pixel_format = c.pixel_format;
  payload_type = c.payload_type;
  ring.is_new_data = false;
  return true;
}

}  // namespace SQAPI
