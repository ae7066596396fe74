/*
 * Reads log settings from a JSON stream into a LogConfig and turns its file size into bytes.
 */
#include "log_config.h"

#include <nlohmann/json.hpp>

namespace brevane {
namespace detail {

void readLogConfig(std::istream& in, LogConfig& config)
{
    try {
        const nlohmann::json doc = nlohmann::json::parse(in);
        if (!doc.is_object())
            return;
        // A value that is absent, not positive or empty leaves the existing setting. Unparsable
        // input or a value of the wrong JSON type throws, which stops reading and keeps the fields
        // already taken.
        if (doc.contains("filesize") && doc.at("filesize").get<int>() > 0)
            config.filesize = doc.at("filesize").get<int>();
        if (doc.contains("maxfiles") && doc.at("maxfiles").get<int>() > 0)
            config.maxfiles = doc.at("maxfiles").get<int>();
        if (doc.contains("filename") && !doc.at("filename").get<std::string>().empty())
            config.filename = doc.at("filename").get<std::string>();
    } catch (const nlohmann::json::exception&) {
        // Keep what was taken so far; the rest stays at its default.
    }
}

std::size_t logFileBytes(const LogConfig& config)
{
    // For example, a filesize of 5 gives 5 * 1048576 = 5242880 bytes.
    return static_cast<std::size_t>(config.filesize) * 1048576u;
}

}  // namespace detail
}  // namespace brevane
