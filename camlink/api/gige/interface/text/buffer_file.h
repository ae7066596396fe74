// A byte buffer into a host file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SQAPI {

// Creates or truncates path and writes the buffer's bytes untranslated. False, with an error line,
// for an empty buffer (no file touched) or when the file cannot be opened, written or closed.
bool writeBufferToFile(const std::vector<uint8_t>& buffer, const std::string& path);

}  // namespace SQAPI
