#pragma once

#include <algorithm>
#include <cmath>

namespace brevane {
namespace detail {

// The mean distance to the k nearest fellows, from the squared distances of the k + 1 nearest
// points (the point itself among them) in any order: to the bit the mean of the square roots
// of the last k once sorted, summed nearest first. They are summed as they come; only when the
// order could change the float that the sum rounds to are they sorted and summed again.
inline float meanOfNearest(float* squared, int k)
{
    std::iter_swap(squared, std::min_element(squared, squared + k + 1));  // the point itself
    double sum = 0.;
    for (int h = 1; h <= k; ++h)
        sum += std::sqrt(static_cast<double>(squared[h]));
    // Summed in any order, k positive terms come within (k - 1) * 2^-53 of their exact sum,
    // relative to it, so two orders differ by less than k * 2^-52 of it; the margin is four
    // times that. Division and conversion keep the order of their operands: equal ends of the
    // interval give the float of every order.
    const double margin = sum * k * 0x1p-50;
    const auto low = static_cast<float>((sum - margin) / k);
    if (low == static_cast<float>((sum + margin) / k))
        return low;
    std::sort(squared + 1, squared + k + 1);
    sum = 0.;
    for (int h = 1; h <= k; ++h)
        sum += std::sqrt(static_cast<double>(squared[h]));
    return static_cast<float>(sum / k);
}

}  // namespace detail
}  // namespace brevane
