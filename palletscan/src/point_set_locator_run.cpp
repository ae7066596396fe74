#include "palletscan/point_set_locator.h"

#include "log.h"

// The leg and pocket searches are not part of the library yet: a run only tells a frame from
// no frame, and no frame ever holds a leg candidate.
void PointSetLocator::run()
{
    if (xyz_.empty()) {
        qzpl::log(qzpl::kInfo, "Invalid input xyz PALLET_ERROR_NODATA!");
        status_ = -1;
        return;
    }
    status_ = -2;
}
