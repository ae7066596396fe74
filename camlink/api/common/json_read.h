// The two ways Camlink reads a JSON text: the first value of the text, or the whole text as one value.
// Both refuse a text nested more than kMaxJsonDepth arrays or objects deep before parsing it: the JSON
// library copies, compares and prints values recursively, so a deeper text from a camera or a file
// could overflow the stack.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace SQAPI {

constexpr size_t kMaxJsonDepth = 512;

// Throws the JSON library's parse error when the text opens more than kMaxJsonDepth arrays or objects
// at once (brackets inside strings do not count).
inline void CheckJsonDepth(const std::string& text) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) {
        throw nlohmann::json::parse_error::create(
            101, i + 1, "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", nullptr);
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

// Reads the first complete JSON value at the start of the text; what follows it is ignored.
// Throws the JSON library's parse error when there is none.
inline nlohmann::json ParseFirstJsonValue(const std::string& text) {
  CheckJsonDepth(text);
  std::istringstream in(text);
  nlohmann::json doc;
  in >> doc;
  return doc;
}

// Reads the text as exactly one JSON value with nothing but white space around it.
inline nlohmann::json ParseWholeJsonText(const std::string& text) {
  CheckJsonDepth(text);
  return nlohmann::json::parse(text);
}

// A JSON value as an int, as the library's get<int>() reads it (a fraction cut towards zero; a value
// that is no number throws its type error), except that a number beyond the int range is clamped to
// it and NaN gives 0: the library's own conversion of such a number is undefined behaviour.
inline int JsonInt(const nlohmann::json& value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isnan(d)) return 0;
    if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(d);
  }
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    return u > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                       : static_cast<int>(u);
  }
  if (value.is_number_integer()) {
    const auto i = value.get<int64_t>();
    if (i < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (i > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(i);
  }
  return value.get<int>();
}

// A JSON number as a float; a finite number beyond the float range becomes an infinity (the plain
// conversion of such a double is undefined behaviour). A value that is no number throws the library's
// type error.
inline float JsonFloat(const nlohmann::json& value) {
  const double d = value.get<double>();
  if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(d);
}

}  // namespace SQAPI
