/*
 * Turns the parameter table into JSON. getParamObj maps each row to its plain value, and
 * getFullParamObj wraps each value with its level and a description. getParamStr renders the plain
 * form into a fixed buffer, and exportDefaultSettings drops the current field from the stored
 * defaults.
 */
#include "palletscan/pallet_locator.h"

#include <algorithm>
#include <cstring>

#include "log.h"

namespace {

using Ordered = nlohmann::ordered_json;

Ordered rowValue(const ParamEntry& row)
{
    // The row type decides how value is read: 0 as an int, 1 as a float widened to double, any
    // other type as a std::string.
    switch (row.type) {
    case 0: return *static_cast<const int*>(row.value);
    case 1: return static_cast<double>(*static_cast<const float*>(row.value));
    default: return *static_cast<const std::string*>(row.value);
    }
}

Ordered vector3(const float* v)
{
    return Ordered::array({static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])});
}

Ordered fullEntry(Ordered value, int level, const char* desc)
{
    Ordered entry = Ordered::object();
    entry["value"] = std::move(value);
    entry["level"] = level;
    entry["desc"] = desc;
    return entry;
}

}  // namespace

nlohmann::ordered_json PalletLocator::getParamObj()
{
    const float euler[3] = {euler_x_, euler_y_, euler_z_};
    Ordered doc = Ordered::object();
    doc["R"] = vector3(euler);
    doc["t"] = vector3(trans_);
    // ordered_json keeps insertion order, so the rows follow R and t in table order.
    for (const ParamEntry& row : param_table_)
        doc[row.name] = rowValue(row);
    return doc;
}

nlohmann::ordered_json PalletLocator::getFullParamObj()
{
    const float euler[3] = {euler_x_, euler_y_, euler_z_};
    Ordered doc = Ordered::object();
    doc["R"] = fullEntry(vector3(euler), 1, "euler angles");
    doc["t"] = fullEntry(vector3(trans_), 1, "translation vectors");
    for (const ParamEntry& row : param_table_)
        doc[row.name] = fullEntry(rowValue(row), row.level, "");
    return doc;
}

char* PalletLocator::getParamStr()
{
    const std::string text = getParamObj().dump(2);
    // A long client name must not run past the buffer: the text is cut to fit.
    const std::size_t length = std::min(text.size(), sizeof param_str_ - 1);
    std::memcpy(param_str_, text.data(), length);
    param_str_[length] = '\0';
    if (length < text.size())
        qzpl::log(qzpl::kWarning, "Parameter text cut to ", length, " of ", text.size(), " characters");
    return param_str_;
}

std::string PalletLocator::exportDefaultSettings()
{
    Ordered doc = default_params_;
    for (auto& entry : doc)
        if (entry.is_object())
            entry.erase("current");
    return doc.dump(2);
}
