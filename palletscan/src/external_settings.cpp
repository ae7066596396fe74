/*
 * Writes the locator's current settings back to a JSON file. The output holds R, t and each table
 * entry from getParamObj, then any keys from the old file that the current object lacks, minus
 * three keys that are always dropped.
 */
#include "palletscan/pallet_locator.h"

#include <fstream>
#include <iostream>

#include "log.h"
#include "settings_file.h"

// Rewrites a settings file with the current values in the flat form, keeping the keys of the
// old file that the table does not know (in byte order).
int PalletLocator::dumpExternalPara(const std::string& path)
{
    nlohmann::ordered_json cur = getParamObj();
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["R"] = cur["R"];
    out["t"] = cur["t"];
    for (const ParamEntry& row : param_table_)
        out[row.name] = cur[row.name];

    try {
        // An unreadable or malformed old file only loses its extra keys; the new values are still
        // written.
        const nlohmann::json origin = nlohmann::json::parse(qzpl::readSettingsFile(path), nullptr, true, false);
        for (const auto& element : origin.items()) {
            // A key that the current object has keeps the current value, so a current key that is
            // neither R, t nor in the table is left out entirely.
            if (cur.contains(element.key()))
                continue;
            if (log_level_ > 0)
                std::cout << element.key() << " origin: " << element.value().dump() << std::endl;
            out[element.key()] = element.value();
        }
    } catch (const nlohmann::json::exception& e) {
        qzpl::log(qzpl::kWarning, "loading origin: ", e.what());
    }

    for (const char* dropped : {"log_level", "min_line_count", "fork_space"})
        out.erase(dropped);
    const std::string printed = out.dump(2);
    qzpl::log(qzpl::kInfo, "New-json: ", printed);

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        qzpl::log(qzpl::kWarning, path, " NOT Open!");
        return -2;
    }
    file << printed;
    file.close();
    // A failed open and a failed write both return -2.
    if (!file) {
        qzpl::log(qzpl::kWarning, path, " NOT written!");
        return -2;
    }
    return 0;
}
