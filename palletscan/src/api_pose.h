#pragma once

#include "palletscan/pallet_locator.h"

namespace qzpl {

// A float truncated toward zero as an int32, saturated at the int range; NaN gives 0.
int32_t truncToInt(float value);

// height, leg_span and leg_num of the result record from a pallet pose. The leg span is the
// distance between the last and the first leg point used; 0 when the leg count is not 1 to 4.
void fillLegFields(const PalletLocator::Pallet_Pose& pose, QzPalletPose& record);

}  // namespace qzpl
