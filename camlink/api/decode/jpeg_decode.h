// JPEG decoding of 2-D frames: TurboJPEG (default and fall-back), the processing library, MPP.
#pragma once

#include <atomic>

#include "datafuse_types.h"

namespace SQAPI {

enum JpegDecodeMethod {
  JPEG_DECODE_TURBOJPEG = 0,
  JPEG_DECODE_DF = 1,     // the processing library's JpegToImage
  JPEG_DECODE_RKMPP = 2,  // the MPP hardware decoder
};

// 0 TurboJPEG, 1 the processing library, 2 MPP; any other value makes the decoder refuse images.
// A failed decode by the library or MPP sets it back to 0.
extern std::atomic<int> g_jpeg_decode_method;

// Decodes one JPEG into out->data (caller-allocated, rows x cols x channels bytes) with the chosen
// decoder, falling back to TurboJPEG; 0 on success, -1 otherwise. Called from every device's frame thread.
int JpegDecode(unsigned char* jpeg, int size, QzMat* out);

// TurboJPEG: BGR for a 3-channel destination, grey for a 1-channel one; the decoded byte count must
// equal the destination's. 0 or -1; no field of out changes.
int tj_JpegToRgb(unsigned char* jpeg, int size, QzMat* out);

// MPP (RGB888 output): -1 without calling anything while one of its entry points is missing.
int rkmpp_JpegToRgb(unsigned char* jpeg, int size, QzMat* out);

}  // namespace SQAPI
