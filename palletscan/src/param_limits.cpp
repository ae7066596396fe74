#include "param_limits.h"

#include <climits>

namespace qzpl {

namespace {

// Lengths in mm are kept within +-1 km, so that sums and differences of a few of them never
// overflow an int; the switches, counts and percentages take any value.
constexpr int kMm = 1000000;

const ParamLimit kLimits[] = {
    {"ground_y", -kMm, kMm},
    {"min_leg", -kMm, kMm},
    {"max_leg", -kMm, kMm},
    {"thickness", -kMm, kMm},
    {"min_z", -kMm, kMm},
    {"max_z", -kMm, kMm},
    {"min_x", -kMm, kMm},
    {"max_x", -kMm, kMm},
    // Rows and columns are stepped through and divided by it.
    {"scan_step", 1, kMm},
    {"scan_range", -kMm, kMm},
    {"cutting_height", -kMm, kMm},
    {"space_dist", -kMm, kMm},
    {"max_legwidth_diff", -kMm, kMm},
    {"min_hole", -kMm, kMm},
    {"max_hole", -kMm, kMm},
    {"leg_dist_min", -kMm, kMm},
    {"leg_dist_max", -kMm, kMm},
    {"denoise_search_radius", -kMm, kMm},
    {"bar_check_dist", -kMm, kMm},
    {"bar_search_y", -kMm, kMm},
    {"max_hole_diff", -kMm, kMm},
    // The pocket search's front projection has search_height / 5 + 96 rows and needs at least
    // 80 for the 32-row crop of its half-size image.
    {"search_height", -84, kMm},
};

}  // namespace

const ParamLimit* findParamLimit(const std::string& name)
{
    for (const ParamLimit& limit : kLimits)
        if (name == limit.name)
            return &limit;
    return nullptr;
}

}  // namespace qzpl
