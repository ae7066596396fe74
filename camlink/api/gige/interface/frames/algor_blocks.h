// The result blocks of the algorithm stream as the frame record hands them out. Each new block
// replaces the previous one; a reader that holds the previous block keeps it alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz_camera_types.h"

namespace SQAPI {

static_assert(sizeof(QzAvoidanceOutputN) == 4144, "the mode-4 result record is 4144 bytes");

// The mode-4 result: the record and the two arrays it points into.
struct AvoidanceBlock {
  QzAvoidanceOutputN record{};
  std::unique_ptr<uint8_t[]> points;
  std::unique_ptr<uint8_t[]> boxes;
};

// Any other algorithm payload: data holds the byte count as its first int, then the bytes; size is
// the byte count.
struct GenericData {
  int* data = nullptr;
  int size = 0;

  GenericData() = default;
  GenericData(const GenericData&) = delete;
  GenericData& operator=(const GenericData&) = delete;
  ~GenericData() { delete[] data; }
};

// The payload of modes 2 and 3. bytes is at least as long as the block the mode's readers take
// (zero-filled beyond the payload); length is the payload's own byte count.
struct RawResultBlock {
  std::vector<uint8_t> bytes;
  size_t length = 0;
};

// Bytes the readers of a mode-2 (pallet) and a mode-3 (vision-location) block take.
constexpr size_t kPalletResultBytes = 32784;
constexpr size_t kLocationResultBytes = 32792;

}  // namespace SQAPI
