// The process-wide last-error text of the list, open and save paths (read with handle 0).
#pragma once

#include <string>

namespace SQAPI {

void SetGlobalLastError(const std::string& text);
std::string GetGlobalLastError();
// A copy that stays valid on the calling thread until its next call.
const char* GlobalLastErrorCStr();

}  // namespace SQAPI
