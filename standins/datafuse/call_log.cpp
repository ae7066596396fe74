#include "call_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace standin {
namespace {

std::mutex g_file_mutex;  // one line at a time in the call log

// A variable set to an empty value counts as unset.
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return (v != nullptr && v[0] != '\0') ? v : nullptr;
}

}  // namespace

void Put(std::ostream& os, int v) { os << v; }
void Put(std::ostream& os, bool v) { os << (v ? "true" : "false"); }
void Put(std::ostream& os, float v) { os << v; }
void Put(std::ostream& os, const char* v) {
  if (v == nullptr) {
    os << "null";
    return;
  }
  os << '"';
  for (const char* p = v; *p != '\0'; ++p) {
    // Newline and carriage return are escaped so that each call stays on one log line.
    if (*p == '\n') {
      os << "\\n";
    } else if (*p == '\r') {
      os << "\\r";
    } else {
      os << *p;
    }
  }
  os << '"';
}
void Put(std::ostream& os, const void* v) {
  if (v == nullptr) {
    os << "null";
  } else {
    os << v;
  }
}
void Put(std::ostream& os, const QzMat& m) {
  os << "{" << m.rows << " " << m.cols << " " << m.type << " " << m.channels << " " << (m.data ? "data" : "null")
     << "}";
}
void Put(std::ostream& os, const QzMat* m) {
  if (m == nullptr) {
    os << "null";
  } else {
    Put(os, *m);
  }
}
void Put(std::ostream& os, IMAGE_SELECT v) { os << static_cast<int>(v); }
void Put(std::ostream& os, INIT_W5ALGO_PARAMS v) { os << "{" << v.tof_width << " " << v.tof_height << "}"; }
void Put(std::ostream& os, REALTIME_W5ALGO_PARAMS v) { os << "{" << v.distance_to_z << " " << v.attribute << "}"; }
void Put(std::ostream& os, DatafuseLogCallback v) { os << (v != nullptr ? "callback" : "null"); }

bool CallLogOn() { return Env("DATAFUSE_STANDIN_CALL_LOG") != nullptr; }

void Append(const std::string& line) {
  const char* path = Env("DATAFUSE_STANDIN_CALL_LOG");
  if (path == nullptr) return;
  std::lock_guard<std::mutex> lock(g_file_mutex);
  // The file is opened in append mode for each line; if it cannot be opened, the line is dropped
  // without notice.
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

bool ForcedAnswer(const char* name, int* code) {
  const char* answers = Env("DATAFUSE_STANDIN_ANSWER");
  if (answers == nullptr) return false;
  const std::string text = answers;
  const std::string key = std::string(name) + "=";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    // The key includes '=', so "Apply=" does not match "ApplyRgbD=1". Example: for
    // "ApplyRgbD=-3,GetDstImage=2" and GetDstImage, the first entry ends at 12, at becomes 13, the
    // key matches there, and the code is 2.
    if (text.compare(at, key.size(), key) == 0) {
      *code = std::atoi(text.substr(at + key.size(), end - at - key.size()).c_str());
      return true;
    }
    // Skips the comma; after the last entry end equals the text size, so at passes it and the loop
    // stops.
    at = end + 1;
  }
  return false;
}

}  // namespace standin
