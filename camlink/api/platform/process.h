// Facts about the host process.
#pragma once

#include <string>

namespace SQAPI {
namespace platform {

// Full path of the running executable; empty when unknown.
std::string ExecutablePath();
// True when the process runs with administrator (root) rights.
bool IsPrivilegedUser();

}  // namespace platform
}  // namespace SQAPI
