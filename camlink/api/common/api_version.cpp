/*
 * Keeps the SDK's version text in one static array and returns its address.
 */
#include "api_version.h"

namespace SQAPI {
namespace {
constexpr const char kApiVersion[] = "2.4.60,20251212";
}  // namespace

const char* ApiVersion() { return kApiVersion; }

}  // namespace SQAPI
