#include "boundary_guard.h"

#include <string>

#include "log.h"

namespace qzpl {

void reportFailure(const char* function, const char* what) noexcept
{
    try {
        logLine(kError, std::string(function) + " failed: " + what);
    } catch (...) {
        // Out of memory even for the message: nothing more can be done.
    }
}

}  // namespace qzpl
