#include "shared_library.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace SQAPI {
namespace platform {
namespace {

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool IsFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// The folder of the object that holds this code (libcamlink.so, or the program that links Camlink's
// objects), as an absolute path ending in '/'; empty when it cannot be told.
std::string OwnFolder() {
  Dl_info info{};
  struct link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnFolder), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
    return {};
  }
  // The main program's link map has an empty name.
  std::string path = (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') ? map->l_name : "/proc/self/exe";
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return {};
  path = resolved;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The loader's search folders for objects opened from this code (LD_LIBRARY_PATH, run path, system
// folders); the loader's cache is not among them.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  Dl_info info{};
  struct link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnFolder), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return folders;
  }
  Dl_serinfo size{};
  if (dlinfo(map, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return folders;
  std::unique_ptr<char[]> buffer(new char[size.dls_size]);
  auto* list = reinterpret_cast<Dl_serinfo*>(buffer.get());
  *list = size;
  if (dlinfo(map, RTLD_DI_SERINFO, list) != 0) return folders;
  for (unsigned i = 0; i < list->dls_cnt; ++i) {
    folders.emplace_back(list->dls_serpath[i].dls_name != nullptr ? list->dls_serpath[i].dls_name : "");
  }
  return folders;
}

void* Open(const std::string& file) { return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

void* LoadSharedLibrary(const std::string& name) {
  if (name.empty()) return nullptr;
  const std::string file = "lib" + name + ".so";
  const std::string own = OwnFolder();
  if (!own.empty() && IsFile(own + file)) {
    if (void* module = Open(own + file)) return module;
  }
  // The normal search path, never the current directory: while the path holds a relative (or empty)
  // entry, only its absolute folders are tried, each by full path.
  const std::vector<std::string> folders = SearchFolders();
  bool relative = false;
  for (const std::string& f : folders) relative = relative || !IsAbsolute(f);
  if (!relative) return Open(file);
  for (std::string folder : folders) {
    if (!IsAbsolute(folder)) continue;
    if (folder.back() != '/') folder += '/';
    if (IsFile(folder + file)) {
      if (void* module = Open(folder + file)) return module;
    }
  }
  return nullptr;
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
