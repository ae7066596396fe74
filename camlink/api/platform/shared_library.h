// Run-time loading of shared libraries.
#pragma once

#include <string>

namespace SQAPI {
namespace platform {

// Loads "lib<name>.so" from the folder that holds Camlink itself, else from the normal library search
// path, never from the current directory. nullptr when the name is empty or nothing could be loaded.
void* LoadSharedLibrary(const std::string& name);
void FreeSharedLibrary(void* module);
void* FindSymbol(void* module, const std::string& symbol);

}  // namespace platform
}  // namespace SQAPI
