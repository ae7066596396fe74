// Membership in a fixed set of feature ids.
#pragma once

#include <cstddef>

namespace SQAPI {

template <size_t N>
constexpr bool InIds(const int (&ids)[N], int id) {
  for (int v : ids) {
    if (v == id) return true;
  }
  return false;
}

}  // namespace SQAPI
