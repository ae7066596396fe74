// The decoding steps of the frame split: JPEG decoding and the library's rotation.
#include "datafuse_api.h"
#include "gige_processing.h"
#include "jpeg_decode.h"

namespace SQAPI {

int GigeProcessing::DecodeJpeg(unsigned char* jpeg, int size, QzMat* out) { return JpegDecode(jpeg, size, out); }

bool GigeProcessing::RotateImage(QzMat* image, bool clockwise) {
  if (!datafuse::RotateImage) return false;
  datafuse::RotateImage(image, clockwise);
  return true;
}

}  // namespace SQAPI
