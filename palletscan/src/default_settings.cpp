#include "palletscan/pallet_locator.h"

#include <iostream>

#include "log.h"
#include "settings_file.h"

namespace {
constexpr const char* kDefaultSettingsFile = "default_settings.json";
}

// Entries of "default_settings.json" replace those of the defaults document key by key; the
// members keep their built-in defaults. The first JSON error ends the reading.
void PalletLocator::loadDefaultSettings()
{
    try {
        const nlohmann::ordered_json file =
            nlohmann::ordered_json::parse(qzpl::readSettingsFile(kDefaultSettingsFile), nullptr, true, false);
        if (!file.is_object())
            return;
        for (auto& [key, current] : default_params_.items()) {
            if (!file.contains(key))
                continue;
            nlohmann::ordered_json entry = file.at(key);
            // A null entry or one without "value" is given "value": null; other kinds throw.
            const nlohmann::ordered_json& value = entry["value"];
            if (value != current["value"])
                std::cout << "** key: [" << key << "] " << current["value"].dump() << " -> " << value.dump()
                          << std::endl;
            current = std::move(entry);
        }
    } catch (const nlohmann::json::exception& e) {
        qzpl::log(qzpl::kWarning, "[default] loading exception: ", e.what());
    }
}
