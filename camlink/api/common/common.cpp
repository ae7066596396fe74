#include "common.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "threads.h"

namespace SQAPI {

void SetThreadName(std::thread& t, const std::string& name) {
  if (!t.joinable()) return;
  platform::SetNativeThreadName(t.native_handle(), name.empty() ? std::string("worker") : name);
}

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t ElapsedMsSince(const int64_t& start) { return (SteadyNowNs() - start) / 1000000; }

int64_t HexTextToInt(const char* text, int count) {
  if (count < 0 || text == nullptr) return -1;
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      value += static_cast<uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value += static_cast<uint64_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value += static_cast<uint64_t>(c - 'A' + 10);
    }
    if (c == '\0') break;
    if (i < count - 1) value <<= 4;
  }
  return static_cast<int64_t>(value);
}

bool IsValidNetmask(const std::string& mask) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t dot = mask.find('.', start);
    pieces.push_back(mask.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (pieces.size() != 4) return false;
  uint32_t bits = 0;
  for (const std::string& piece : pieces) {
    const char* begin = piece.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
    if (v < 0 || v > 255) return false;
    bits = (bits << 8) | static_cast<uint32_t>(v);
  }
  const uint32_t inv = ~bits;
  return (inv & (inv + 1u)) == 0;
}

std::string BytesToText(const uint8_t* bytes, int first, int end, bool hex, char separator) {
  std::string text;
  if (bytes == nullptr) return text;
  char buf[8];
  for (int i = first; i < end; ++i) {
    std::snprintf(buf, sizeof buf, hex ? "%02x" : "%d", bytes[i]);
    text += buf;
    if (separator != 0) text.push_back(separator);
  }
  if (separator != 0 && !text.empty()) text.pop_back();
  return text;
}

}  // namespace SQAPI
