// Downloaded map archives as the type-12 download unpacks them: the input is the archive. Nothing may
// be written outside the unpacking folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  namespace fs = std::filesystem;
  const std::string archive = fuzz::WriteScratch("map.zip", data, size);
  const fs::path folder = fs::path(fuzz::ScratchFolder()) / "maps";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<std::string> refused;
  SQAPI::ExtractZipArchive(archive, folder.string(), refused);
  // Only the archive and the folder are in the scratch folder.
  for (const auto& entry : fs::directory_iterator(fuzz::ScratchFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "map.zip" && name != "maps") std::abort();
  }
  fs::remove_all(folder, ec);
  return 0;
}
