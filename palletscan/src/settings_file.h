#pragma once

#include <string>

namespace qzpl {

// The whole text of a settings file; empty when it is missing or unreadable, which the JSON
// parser then refuses as an empty input. A text nested too deeply throws the JSON library's
// parse error (json_depth.h) before anything parses it.
std::string readSettingsFile(const std::string& path);

}  // namespace qzpl
