/*
 * Truncates to 64 characters before replacing bytes, so a long name keeps its first 64; "../x"
 * becomes "_._x".
 */
#include "client_name.h"

namespace qzpl {

namespace {
constexpr std::size_t kMaxLength = 64;

bool allowed(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}
}  // namespace

std::string safeClientName(const std::string& client)
{
    std::string name = client.substr(0, kMaxLength);
    for (char& c : name)
        if (!allowed(c))
            c = '_';
    // No hidden files and no "." or ".." path components.
    if (!name.empty() && name.front() == '.')
        name.front() = '_';
    // Only an empty input gives "none"; "/" gives "_".
    return name.empty() ? "none" : name;
}

}  // namespace qzpl
