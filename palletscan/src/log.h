#pragma once

#include <sstream>
#include <string>

namespace qzpl {

// Log levels of the shared file logger.
enum LogLevel { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3, kCritical = 4 };

// Writes one line through Cloudops's shared logger. Never throws: a logger that cannot be set
// up drops the text.
void logLine(int level, const std::string& text);

// The pieces streamed one after another with the default stream format (six significant
// digits for floating values).
template <typename... Parts>
void log(int level, const Parts&... parts)
{
    std::ostringstream text;
    (text << ... << parts);
    logLine(level, text.str());
}

// Observer of every line handed to the logger (tests); null for none. Called on the thread
// that logs.
using LogTap = void (*)(int level, const std::string& text);
void setLogTap(LogTap tap);

}  // namespace qzpl
