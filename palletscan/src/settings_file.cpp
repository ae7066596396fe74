/*
 * Reads a whole file as binary text, empty when it cannot be opened, and checks JSON nesting depth
 * before returning.
 */
#include "settings_file.h"

#include <fstream>
#include <sstream>

#include "json_depth.h"

namespace qzpl {

std::string readSettingsFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    std::string content = text.str();
    checkJsonDepth(content);
    return content;
}

}  // namespace qzpl
