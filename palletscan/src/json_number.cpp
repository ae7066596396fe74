/*
 * Converts JSON values to fixed-width ints and float without the library's own narrowing. Floating
 * values are truncated with saturation, and integers wrap to their low bits. Anything else goes to
 * the library's get, which converts booleans and throws for other types.
 */
#include "json_number.h"

#include <limits>

#include "saturating_cast.h"

namespace qzpl {

int32_t jsonToInt32(const nlohmann::json& value)
{
    if (value.is_number_float())
        return truncSaturated<int32_t>(value.get<double>());
    if (value.is_number_unsigned())
        return static_cast<int32_t>(static_cast<uint32_t>(value.get<uint64_t>()));
    if (value.is_number_integer())
        return static_cast<int32_t>(static_cast<uint32_t>(value.get<int64_t>()));
    return value.get<int32_t>();  // booleans convert; every other type throws
}

int64_t jsonToInt64(const nlohmann::json& value)
{
    if (value.is_number_float())
        return truncSaturated<int64_t>(value.get<double>());
    if (value.is_number_unsigned())
        return static_cast<int64_t>(value.get<uint64_t>());
    return value.get<int64_t>();  // integers and booleans convert; every other type throws
}

float jsonToFloat(const nlohmann::json& value)
{
    if (value.is_number()) {
        const double v = value.get<double>();
        const double limit = std::numeric_limits<float>::max();
        // Values beyond float's range clamp to its largest or lowest finite value rather than
        // being converted as they stand.
        if (v > limit)
            return std::numeric_limits<float>::max();
        if (v < -limit)
            return std::numeric_limits<float>::lowest();
        return static_cast<float>(v);
    }
    return value.get<float>();
}

}  // namespace qzpl
