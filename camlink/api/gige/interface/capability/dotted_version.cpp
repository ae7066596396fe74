/*
 * Parses version texts into numeric groups separated by dots and compares them group by group.
 * Firmware date tags are compared byte by byte instead. CompareDottedVersion relies on the local
 * Groups parser; FirmwareTagBefore works on the raw bytes.
 */
#include "dotted_version.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

namespace SQAPI {
namespace {

// The leading groups of digits separated by single dots (after an optional 'V'); each group saturates instead of overflowing.
std::vector<unsigned long> Groups(const std::string& text) {
  std::vector<unsigned long> groups;
  size_t i = (!text.empty() && (text[0] == 'V' || text[0] == 'v')) ? 1 : 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    unsigned long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      // Once a group reaches 100000000, further digits are dropped; e.g. "1234567890" reads as
      // 123456789.
      if (value < 100000000UL) value = value * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    groups.push_back(value);
    // A dot counts only when a digit follows, so "1.2." yields 1,2 and "1..2" yields just 1.
    if (i + 1 < text.size() && text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
    } else {
      break;
    }
  }
  return groups;
}

}  // namespace

int CompareDottedVersion(const std::string& a, const std::string& b) {
  const std::vector<unsigned long> x = Groups(a);
  const std::vector<unsigned long> y = Groups(b);
  // When both sides are empty this gives 0; when only a is empty it gives -1.
  if (x.empty() || y.empty()) return static_cast<int>(!x.empty()) - static_cast<int>(!y.empty());
  const size_t n = x.size() > y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned long u = i < x.size() ? x[i] : 0;
    const unsigned long v = i < y.size() ? y[i] : 0;
    if (u != v) return u < v ? -1 : 1;
  }
  return 0;
}

bool FirmwareTagBefore(const std::string& tag, const char* date_tag) {
  const size_t n = tag.size() < 7 ? tag.size() : 7;
  const int order = std::strncmp(tag.c_str(), date_tag, n);
  // E.g. tag "_2312" against "_231220": the first 5 bytes are equal and n < 7, so the tag sorts
  // before.
  return order < 0 || (order == 0 && n < 7);
}

}  // namespace SQAPI
