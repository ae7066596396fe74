/*
 * Wraps libzip to pack several files into one archive and to unpack a received one. Packing first
 * checks that each input opens, and removes the archive on any later failure. Unpacking tests
 * every entry in turn: its name must resolve to a path inside the folder, it must not be a Unix
 * link entry, and no existing link may lie on its way. Refused names are returned, directories are
 * created and files are written. UniqueSiblingName gives the temporary names under which callers
 * build files before renaming them.
 */
#include "zip_archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace SQAPI {
namespace {

namespace fs = std::filesystem;

// Either separator counts: "dir\a.txt" and "dir/a.txt" both give "a.txt".
std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The entry's path below the folder with "." and ".." resolved; false when it is absolute or leaves it.
bool EntryPathInside(const std::string& name, std::string& relative) {
  std::string n = name;
  for (char& c : n) {
    if (c == '\\') c = '/';
  }
  // A leading '/' or a drive letter such as "C:" marks the name as absolute.
  if (n.empty() || n[0] == '/' || (n.size() >= 2 && n[1] == ':')) return false;
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets the last segment after the final '/' be read, and empty segments from "//" or a
  // trailing '/' are skipped. Example: "a/./b/../c" gives "a/c", "../x" fails, and "a/.." fails
  // because nothing is left.
  while (start <= n.size()) {
    size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    const std::string part = n.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return false;
  relative.clear();
  for (const std::string& p : parts) relative += (relative.empty() ? "" : "/") + p;
  return true;
}

bool IsLinkEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  // Unix zip tools keep the file mode in the upper 16 bits; entries from other systems, or with
  // unreadable attributes, count as not links.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// No part of the way from folder to target is an existing link (which would lead elsewhere).
bool NoLinkOnTheWay(const fs::path& folder, const std::string& relative) {
  fs::path at = folder;
  for (const fs::path& part : fs::path(relative)) {
    at /= part;
    std::error_code ec;
    // symlink_status does not follow the link; a path that does not exist yet is not a link, and
    // the walk goes on.
    if (fs::is_symlink(fs::symlink_status(at, ec))) return false;
  }
  return true;
}

bool WriteEntry(zip_t* archive, zip_uint64_t index, const fs::path& target) {
  // zip_fclose runs on every return.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive, index, 0), zip_fclose);
  if (!file) return false;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    // A read error leaves a partly written target.
    if (n < 0) return false;
    if (n == 0) break;
    out.write(buffer, n);
  }
  return static_cast<bool>(out.flush());
}

}  // namespace

std::string UniqueSiblingName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  // The process id separates processes and the atomic counter separates calls within one, e.g.
  // "./tmp.json.<pid>-1.part".
  return path + "." + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".part";
}

bool CreateZipArchive(const std::string& archive, const std::vector<std::string>& files, std::string& error) {
  for (const std::string& f : files) {
    // Every input is opened before the archive is created, so a missing file leaves nothing
    // behind.
    if (!std::ifstream(f, std::ios::binary)) {
      error = "can't open " + f;
      return false;
    }
  }
  const std::string& part = archive;
  int code = 0;
  zip_t* zip = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip == nullptr) {
    error = "zip_open error " + std::to_string(code);
    return false;
  }
  for (const std::string& f : files) {
    zip_source_t* source = zip_source_file(zip, f.c_str(), 0, -1);
    // ZIP_FL_OVERWRITE lets a later file with the same base name replace an earlier entry.
    if (source == nullptr || zip_file_add(zip, BaseName(f).c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      // A failed zip_file_add does not take the source, so it is freed here.
      if (source != nullptr) zip_source_free(source);
      error = std::string("zip_file_add error: ") + zip_strerror(zip);
      zip_discard(zip);
      std::remove(part.c_str());
      return false;
    }
  }
  // The archive is written to disk only here.
  if (zip_close(zip) != 0) {
    error = std::string("zip_close error: ") + zip_strerror(zip);
    zip_discard(zip);
    std::remove(part.c_str());
    return false;
  }
  return true;
}

int ExtractZipArchive(const std::string& archive, const std::string& folder, std::vector<std::string>& refused) {
  int code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  // Gives -1 when libzip reports no code.
  if (zip == nullptr) return code != 0 ? code : -1;
  int result = 0;
  const fs::path root(folder);
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_GUESS);
    const std::string name = raw != nullptr ? raw : "";
    std::string relative;
    // A null name becomes empty, and EntryPathInside refuses it.
    if (!EntryPathInside(name, relative) || IsLinkEntry(zip, index) || !NoLinkOnTheWay(root, relative)) {
      refused.push_back(name);
      continue;
    }
    // name is not empty here, since EntryPathInside refuses an empty name.
    if (name.back() == '/' || name.back() == '\\') {
      std::error_code ec;
      fs::create_directories(root / relative, ec);
      continue;
    }
    // A failed entry marks the result, but the remaining entries are still extracted.
    if (!WriteEntry(zip, index, root / relative)) result = -1;
  }
  // The archive was opened read-only, so discarding just frees the handle.
  zip_discard(zip);
  return result;
}

}  // namespace SQAPI
