// Reference digests from coreutils' md5sum, the independent peer of Camlink's MD5.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "log_test_util.h"

namespace testutil {

// Runs md5sum on the file through a pipe and keeps the first 32 characters of its output, the hex
// digest; when popen fails the answer is a text holding a space, so it never equals a digest.
inline std::string Md5sumOfFile(const std::string& path) {
  std::FILE* p = popen(("md5sum '" + path + "'").c_str(), "r");
  if (p == nullptr) return "popen failed";
  char out[33] = {};
  const size_t n = std::fread(out, 1, 32, p);
  pclose(p);
  return std::string(out, n);
}

inline void WriteBytes(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}

// md5sum reads files, so the bytes go to a file in a temporary folder first; the folder is removed
// only after the digest is read.
inline std::string Md5sumOf(const std::string& bytes) {
  TempDir dir;
  const std::string path = dir.path() + "/bytes";
  WriteBytes(path, bytes);
  return Md5sumOfFile(path);
}

}  // namespace testutil
