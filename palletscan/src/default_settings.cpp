#include "palletscan/pallet_locator.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "log.h"

namespace {
constexpr const char* kDefaultSettingsFile = "default_settings.json";
}

// Entries of "default_settings.json" replace those of the defaults document key by key; the
// members keep their built-in defaults. The first JSON error ends the reading.
void PalletLocator::loadDefaultSettings()
{
    try {
        std::ifstream in(kDefaultSettingsFile, std::ios::binary);
        std::ostringstream text;
        if (in)
            text << in.rdbuf();
        const nlohmann::ordered_json file =
            nlohmann::ordered_json::parse(text.str(), nullptr, true, false);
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
