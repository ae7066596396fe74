// JPEG decoding of 2-D frames.
#pragma once

#include <atomic>

namespace SQAPI {

// 0 TurboJPEG, 1 the processing library, 2 MPP; any other value makes the decoder refuse images.
extern std::atomic<int> g_jpeg_decode_method;

}  // namespace SQAPI
