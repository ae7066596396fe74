// Takes the frame handed over into a ring's current record, once: the next take fails until the next
// hand-over. Consumer thread only.
#pragma once

#include <cstdint>

#include "frame_ring.h"

namespace SQAPI {

// out shares current's buffer; frames other than uncompressed images report width buf_size, height 1.
bool get_data_ex(TImgData& ring, Data& out);
bool get_data_ptr(TImgData& ring, uint8_t** data, int& width, int& height, uint32_t& pixel_format,
                  uint16_t& payload_type);

}  // namespace SQAPI
