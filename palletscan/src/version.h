/*
 * Short and full version strings, both ending in the build stamp.
 */
#pragma once

namespace qzpl {

constexpr const char* kVersion = "0.6.2_@Dec  4 2023";
constexpr const char* kFullVersion = "Pickwise (Pallet Locate) VERSION: 0.6.2_compiled_@Dec  4 2023";

}  // namespace qzpl
