#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace brevane {
namespace detail {

// Settings of the file logger; the defaults hold until "logconfig.json" says otherwise.
struct LogConfig {
    int filesize = 12;  // mebibytes per file
    int maxfiles = 5;   // rotated files kept
    std::string filename;
};

// Takes "filesize", "maxfiles" and "filename", in that order, from a JSON object over the
// values already in config. The first JSON error (no text, malformed text, a value of the
// wrong type) ends the reading quietly; what was taken before it stays.
void readLogConfig(std::istream& in, LogConfig& config);

// Size limit of one file in bytes, computed wide enough for any positive filesize.
std::size_t logFileBytes(const LogConfig& config);

}  // namespace detail
}  // namespace brevane
