// The image and matrix record Camlink, the processing library and the interface's geometry exchange.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Image or matrix record. type is an OpenCV depth code (0 8-bit unsigned, 2 16-bit unsigned, 5 float,
// 6 double); the JPEG decoders count any non-zero type as 2 bytes per element.
typedef struct QzMat {
  int rows;
  int cols;
  int type;
  int channels;
  void* data;
  int reserved;  // 0 in every record a caller builds
} QzMat;

#ifdef __cplusplus
}
#endif
