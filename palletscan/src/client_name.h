#pragma once

#include <string>

namespace qzpl {

// The client name ("x-client") made safe for use inside a file name: only letters, digits,
// '_', '-' and '.', no leading dot, at most 64 characters; every other byte becomes '_'. An
// empty name gives "none".
std::string safeClientName(const std::string& client);

}  // namespace qzpl
