/*
 * Turns a pallet pose into the integer height, leg span and leg count of the flat result record,
 * truncating toward zero with saturation.
 */
#include "api_pose.h"

#include <cmath>

#include "saturating_cast.h"

namespace qzpl {

int32_t truncToInt(float value)
{
    return truncSaturated<int32_t>(value);
}

void fillLegFields(const PalletLocator::Pallet_Pose& pose, QzPalletPose& record)
{
    const int n = pose.leg_num;
    record.height = truncToInt(pose.height);
    record.leg_span = 0;
    // The span runs from legs[0] to legs[n-1]; legs at x 0 and 1200 with equal y and z give 1200.
    if (n >= 1 && n <= 4) {
        const float* first = pose.legs[0];
        const float* last = pose.legs[n - 1];
        const float dx = last[0] - first[0], dy = last[1] - first[1], dz = last[2] - first[2];
        record.leg_span = truncToInt(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    record.leg_num = n;
}

}  // namespace qzpl
