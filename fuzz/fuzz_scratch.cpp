/*
 * Gives each process one scratch folder in the system temp directory, named by its process id,
 * made on first use and removed at exit; WriteScratch overwrites a named file there and returns
 * its path.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"

namespace fuzz {

std::string ScratchFolder() {
  static const std::string folder = [] {
    const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("qz-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    // std::atexit takes a plain function pointer, so the lambda captures nothing and rebuilds the
    // path from the process id.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("qz-fuzz-" + std::to_string(::getpid())),
                                  ignored);
    });
    return p.string() + "/";
  }();
  return folder;
}

std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace fuzz
