// Palletscan's depth files: loadPgmFile with intrinsics from the input's first 24 bytes (width and
// height as 16-bit numbers, fx, fy, cx, cy as floats) and the rest as the file, and loadTextFile with
// the whole input as the text file ("xyz <width> <height>" and the values). Images declared beyond the
// bound come back empty, nothing of their size allocated.
#include <cstdint>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>

#include "fuzz_support.h"
#include "palletscan/image_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::WriteScratch("depth.txt", data, size);
  loadTextFile(text);
  if (size < 24) return 0;
  TalvaneIntrins intrinsics{};
  uint16_t width = 0, height = 0;
  std::memcpy(&width, data, 2);
  std::memcpy(&height, data + 2, 2);
  intrinsics.width = width;
  intrinsics.height = height;
  float f[4];
  std::memcpy(f, data + 8, sizeof f);
  intrinsics.fx = f[0];
  intrinsics.fy = f[1];
  intrinsics.cx = f[2];
  intrinsics.cy = f[3];
  const std::string pgm = fuzz::WriteScratch("depth.pgm", data + 24, size - 24);
  loadPgmFile(pgm, intrinsics);
  return 0;
}
