#pragma once

namespace brevane {
namespace detail {

// Degrees to radians the way the library's interface defines it: the quotient in float, the
// product with pi in double.
inline float degreesToRadians(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees / 180.f) * 3.141592653589793);
}

}  // namespace detail
}  // namespace brevane
