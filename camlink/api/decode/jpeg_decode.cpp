#include "jpeg_decode.h"

namespace SQAPI {

std::atomic<int> g_jpeg_decode_method{0};

}  // namespace SQAPI
