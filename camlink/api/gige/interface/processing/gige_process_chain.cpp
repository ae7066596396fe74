// The processing chains of the GigE interface in their plain form: no host step runs; each chain
// hands out the split images of its side (null for a stream whose error state is not 0).
#include "interface_gige.h"

namespace SQAPI {

QZ_STATE InterfaceGige::ProcessImage() {
  frames_.PublishDepthAmp(streaming_.stream_process_error(IMAGE_TYPE_DEPTH) == 0,
                          streaming_.stream_process_error(IMAGE_TYPE_AMP) == 0);
  frames_.PublishRgb(streaming_.stream_process_error(IMAGE_TYPE_RGB) == 0);
  return QZ_SUCCESS;
}

QZ_STATE InterfaceGige::ProcessImage3D() {
  frames_.PublishDepthAmp(streaming_.stream_process_error(IMAGE_TYPE_DEPTH) == 0,
                          streaming_.stream_process_error(IMAGE_TYPE_AMP) == 0);
  frames_.ClearRgb();
  return QZ_SUCCESS;
}

QZ_STATE InterfaceGige::ProcessImage2D() {
  frames_.PublishRgb(streaming_.stream_process_error(IMAGE_TYPE_RGB) == 0);
  frames_.ClearDepthAmp();
  return QZ_SUCCESS;
}

QZ_STATE InterfaceGige::ProcessW5Image() {
  frames_.PublishDepthAmp(streaming_.stream_process_error(IMAGE_TYPE_DEPTH) == 0,
                          streaming_.stream_process_error(IMAGE_TYPE_AMP) == 0);
  return QZ_SUCCESS;
}

}  // namespace SQAPI
