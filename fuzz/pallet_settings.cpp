// Palletscan's settings texts: a parameter text given to the locator, and a settings file whose keys
// a rewrite keeps. The input is the text.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "palletscan/pallet_locator.h"

namespace {

// The settings of a locator; no locating.
class SettingsOnly : public PalletLocator {
 public:
  void run() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SettingsOnly locator;
  const std::string text(reinterpret_cast<const char*>(data), size);
  locator.updatePara(text.c_str());
  locator.getParamStr();
  const std::string file = fuzz::WriteScratch("settings.json", data, size);
  locator.dumpExternalPara(file);
  return 0;
}
