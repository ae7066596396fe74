// Builds the logging library into Camlink and installs the SDK's default configuration at load.
#include "qz_log.h"

#include <easylogging++.cc>

#include "sdk_log.h"

INITIALIZE_EASYLOGGINGPP

namespace {
// Runs after the library's storage above exists, before any exported function.
struct DefaultLogConfigurationInstaller {
  DefaultLogConfigurationInstaller() { SQAPI::SetDefaultLogConfiguration(); }
} g_default_log_configuration;
}  // namespace
