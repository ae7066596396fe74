// The largest single allocation through operator new since the last reset (the test program replaces
// the global operator new in largest_allocation.cpp).
#pragma once

#include <cstddef>

namespace testutil {

void ResetLargestAllocation();
size_t LargestAllocation();

}  // namespace testutil
