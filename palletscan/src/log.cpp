#include "log.h"

#include <atomic>

#include "brevane/logger.h"

namespace qzpl {

namespace {
std::atomic<LogTap> g_tap{nullptr};
}

void logLine(int level, const std::string& text)
{
    if (const LogTap tap = g_tap.load())
        tap(level, text);
    try {
        brevane::BrevaneLogger::log(1, level, text);
    } catch (...) {
        // A log file that cannot be opened loses the line, not the caller's operation.
    }
}

void setLogTap(LogTap tap)
{
    g_tap.store(tap);
}

}  // namespace qzpl
