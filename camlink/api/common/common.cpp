/*
 * Shared helpers for timing, hex and byte-to-text conversion, netmask and IPv4 text checks, and
 * local adapter queries. The two adapter functions each take a fresh list from
 * platform::ListNetAdapters and render every address with platform::Ipv4ToText. ResolveIpv4 parses
 * dotted text itself once IsValidIpv4 accepts it, and hands any other text to
 * platform::ResolveHostIpv4. No function here keeps state between calls.
 */
#include "common.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "net_adapters.h"
#include "net_address.h"
#include "qz_log.h"
#include "threads.h"

namespace SQAPI {

void SetThreadName(std::thread& t, const std::string& name) {
  // A thread without a native handle (default-constructed, joined or detached) has nothing to
  // name, so the call does nothing.
  if (!t.joinable()) return;
  platform::SetNativeThreadName(t.native_handle(), name.empty() ? std::string("worker") : name);
}

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Integer division truncates: 2,500,000 ns since start gives 2.
int64_t ElapsedMsSince(const int64_t& start) { return (SteadyNowNs() - start) / 1000000; }

// Adds each digit, then shifts four bits after every position but the last, so "1g" with count 2
// gives 0x10 = 16. A non-hex character still takes a place, and more than 16 digits push the high
// ones out of the 64 bits.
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
    // The terminator stops the scan after the previous digit was already shifted, so "1" with
    // count 4 gives 0x10 = 16.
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
    // Only the leading number of a piece counts: strtol skips leading white space and stops at the
    // first non-digit, so an empty piece fails but "25x" reads as 25.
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

namespace {

std::string MacText(const std::vector<uint8_t>& hw) {
  if (hw.size() < 6) return {};
  // 17 characters plus the terminator. Only the first six bytes of a longer address are used.
  char buf[18] = {0};
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", hw[0], hw[1], hw[2], hw[3], hw[4], hw[5]);
  return buf;
}

}  // namespace

void getLocalIpList(std::vector<std::string>& ips) {
  ips.clear();
  std::vector<platform::NetAdapter> adapters;
  if (!platform::ListNetAdapters(adapters)) return;
  for (const platform::NetAdapter& adapter : adapters) {
    for (const platform::NetAdapterAddress& a : adapter.ipv4) {
      const std::string text = platform::Ipv4ToText(a.ip);
      QZLOG(INFO) << "SOCKET: local ip " << text;
      if (text != "127.0.0.1") ips.push_back(text);
    }
  }
}

void getLocalAdapterList(std::map<std::string, std::vector<std::string>>& mac_ips,
                         std::map<std::string, std::string>& ip_adapters) {
  std::vector<platform::NetAdapter> adapters;
  // Unlike getLocalIpList, the maps are not cleared, so a failed query leaves them as they were.
  if (!platform::ListNetAdapters(adapters)) return;
  for (const platform::NetAdapter& adapter : adapters) {
    std::vector<platform::NetAdapterAddress> addresses = adapter.ipv4;
    // The system lists an adapter without IPv4 address with 0.0.0.0; callers skip it.
    if (addresses.empty()) addresses.push_back(platform::NetAdapterAddress{});
    std::vector<std::string> texts;
    for (const platform::NetAdapterAddress& a : addresses) {
      const std::string ip = platform::Ipv4ToText(a.ip);
      // An address found on two adapters keeps the later adapter's entry here.
      ip_adapters[ip] = platform::Ipv4ToText(a.netmask) + "*" + adapter.name;
      texts.push_back(ip);
    }
    // Adapters with equal MAC text, including the empty text of a short hardware address,
    // overwrite each other, and the last one wins.
    mac_ips[MacText(adapter.hardware_address)] = texts;
  }
}

bool IsValidIpv4(const char* text) {
  if (text == nullptr) return false;
  int groups = 0;
  const char* p = text;
  for (;;) {
    // Each group must start with a digit, so an empty group, a sign, or a leading or trailing dot
    // fails. The value is checked after every digit: "0000000001" passes, while "256" fails at its
    // third digit.
    if (*p < '0' || *p > '9') return false;
    int value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
      if (value > 255) return false;
      ++p;
    }
    ++groups;
    if (*p == '\0') return groups == 4;
    // A fifth group is refused as soon as the dot after the fourth is seen.
    if (*p != '.' || groups == 4) return false;
    ++p;
  }
}

bool ResolveIpv4(const std::string& text, uint32_t& ip) {
  if (text.empty()) return false;
  if (IsValidIpv4(text.c_str())) {
    uint32_t value = 0;
    uint32_t group = 0;
    for (const char c : text) {
      if (c == '.') {
        value = (value << 8) | group;
        group = 0;
      } else {
        group = group * 10 + static_cast<uint32_t>(c - '0');
      }
    }
    ip = (value << 8) | group;
    return true;
  }
  // Any text that is not dotted IPv4, such as a host name, goes to the system resolver, and its
  // answer is the result.
  return platform::ResolveHostIpv4(text, ip);
}

}  // namespace SQAPI
