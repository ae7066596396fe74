#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace qzpl {

// A JSON value as a 32-bit int: a boolean 0 or 1, an integer its low 32 bits, a floating
// value truncated toward zero (saturated at the int range). Any other type throws the JSON
// library's type error ("type must be number, but is ...").
int32_t jsonToInt32(const nlohmann::json& value);

// A JSON value as a 64-bit int, the same way.
int64_t jsonToInt64(const nlohmann::json& value);

// A JSON value as a float, the same way (saturated at the float range).
float jsonToFloat(const nlohmann::json& value);

}  // namespace qzpl
