#pragma once

#include <chrono>

namespace qzpl {

// Milliseconds from start to now.
inline double elapsedMs(std::chrono::steady_clock::time_point start)
{
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
           1e6;
}

}  // namespace qzpl
