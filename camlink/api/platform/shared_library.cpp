#include "shared_library.h"

#include <dlfcn.h>

namespace SQAPI {
namespace platform {
namespace {

std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void* LoadSharedLibrary(const std::string& name) {
  if (name.empty()) return nullptr;
  const std::string file = "lib" + name + ".so";
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const std::string folder = OwnFolder();
    if (!folder.empty()) module = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return module;
}

void FreeSharedLibrary(void* module) {
  if (module != nullptr) dlclose(module);
}

void* FindSymbol(void* module, const std::string& symbol) {
  if (module == nullptr) return nullptr;
  return dlsym(module, symbol.c_str());
}

}  // namespace platform
}  // namespace SQAPI
