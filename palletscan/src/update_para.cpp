/*
 * Applies a JSON parameter text to a locator. Each table row whose name is a key converts and
 * stores its value. "R" and "t" set the Euler angles and the translation when they hold three
 * numbers, and any other key is logged as left over. Integers refuse values outside a known limit,
 * floats change only beyond 0.1, and strings are copied. Pocket location is reset on every call,
 * whatever the text holds.
 */
#include "palletscan/pallet_locator.h"

#include <cmath>
#include <vector>

#include "json_depth.h"
#include "json_number.h"
#include "log.h"
#include "param_limits.h"

namespace {

// "R" and "t": an array whose elements convert like float parameters; anything else throws
// the JSON library's type error.
std::vector<float> readVector(const nlohmann::json& value)
{
    if (!value.is_array())
        return value.get<std::vector<float>>();
    std::vector<float> out;
    for (const nlohmann::json& element : value)
        out.push_back(qzpl::jsonToFloat(element));
    return out;
}

}  // namespace

void PalletLocator::applyParam(const ParamEntry& row, const nlohmann::json& value)
{
    switch (row.type) {
    case 0: {
        int& member = *static_cast<int*>(row.value);
        const int v = qzpl::jsonToInt32(value);
        // An equal value returns before the limit check, so an unchanged out-of-range value is
        // accepted without a warning.
        if (v == member)
            return;
        if (const qzpl::ParamLimit* limit = qzpl::findParamLimit(row.name)) {
            if (v < limit->min || v > limit->max) {
                qzpl::log(qzpl::kWarning, row.name, " ", v, " refused: outside [", limit->min, ", ", limit->max,
                          "], keeps ", member);
                return;
            }
        }
        qzpl::log(qzpl::kInfo, row.name, " ", member, " --> ", v);
        member = v;
        return;
    }
    case 1: {
        float& member = *static_cast<float*>(row.value);
        const float v = qzpl::jsonToFloat(value);
        // Changes of 0.1 or less are dropped: 2.05 arriving over a stored 2.0 keeps 2.0 and logs
        // nothing.
        if (std::fabs(v - member) > 0.1f) {
            qzpl::log(qzpl::kInfo, row.name, " ", member, " --> ", v);
            member = v;
        }
        return;
    }
    case 2:
        *static_cast<std::string*>(row.value) = value.get<std::string>();
        return;
    default:
        return;
    }
}

void PalletLocator::updatePara(const char* text)
{
    // Pocket location holds for one parameter text only.
    if (!text) {
        locate_hole_ = 0;
        qzpl::log(qzpl::kWarning, "PalletLocator::updatePara -> no text");
        return;
    }
    // A text nested too deeply is neither logged nor parsed; it fails like any broken text.
    try {
        qzpl::checkJsonDepth(text);
    } catch (const nlohmann::json::exception& e) {
        locate_hole_ = 0;
        qzpl::log(qzpl::kWarning, "Exception: ", e.what());
        return;
    }
    qzpl::log(qzpl::kInfo, "PalletLocator::updatePara -> ", text);
    locate_hole_ = 0;
    try {
        // The third and fourth arguments make parse errors throw and forbid comments.
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, true, false);
        if (doc.is_object()) {
            for (const ParamEntry& row : param_table_) {
                const auto found = doc.find(row.name);
                if (found != doc.end())
                    applyParam(row, *found);
            }
        }
        // contains is false for a non-object, so an array or scalar text skips "R" and "t" and
        // reaches the remaining-keys log whole.
        if (doc.contains("R")) {
            const std::vector<float> r = readVector(doc.at("R"));
            // A vector of any other length is ignored without a log line, and its key is still
            // erased below.
            if (r.size() == 3) {
                qzpl::log(qzpl::kInfo, "Euler ->", r[0], ", ", r[1], ", ", r[2]);
                euler_x_ = r[0];
                euler_y_ = r[1];
                euler_z_ = r[2];
            }
        }
        if (doc.contains("t")) {
            const std::vector<float> t = readVector(doc.at("t"));
            if (t.size() == 3)
                for (int i = 0; i < 3; ++i)
                    trans_[i] = t[i];
        }
        // Every known key is erased, applied or not, so the warning lists only unknown keys.
        if (doc.is_object()) {
            doc.erase("t");
            doc.erase("R");
            for (const ParamEntry& row : param_table_)
                doc.erase(row.name);
        }
        if (!doc.empty())
            qzpl::log(qzpl::kWarning, "Remaining keys: ", doc.dump());
    } catch (const nlohmann::json::exception& e) {
        qzpl::log(qzpl::kWarning, "Exception: ", e.what());
    }
}
