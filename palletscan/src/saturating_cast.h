#pragma once

#include <cmath>
#include <limits>

namespace qzpl {

// A value truncated toward zero into an integer type, saturated at its range; NaN gives 0.
// (A plain cast of a value outside the range would be undefined.)
template <typename Int>
Int truncSaturated(double value)
{
    if (std::isnan(value))
        return 0;
    const double v = std::trunc(value);
    // The limits as doubles: max() + 1 and lowest() are exact powers of two.
    const double above = -2.0 * static_cast<double>(std::numeric_limits<Int>::lowest() / 2);
    if (v >= above)
        return std::numeric_limits<Int>::max();
    if (v <= static_cast<double>(std::numeric_limits<Int>::lowest()))
        return std::numeric_limits<Int>::lowest();
    return static_cast<Int>(v);
}

}  // namespace qzpl
