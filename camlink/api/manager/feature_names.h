// Feature-id and command-index name tables behind GetFeatureString.
#pragma once

#include <cstddef>
#include <string>

namespace SQAPI {

struct FeatureName {
  int id;
  const char* name;
};

// Name of a feature id, or nullptr when the id has none.
const char* FindFeatureName(int id);
size_t FeatureNameCount();

// Command-name table, indexed 0..kCommandNameCount-1; built while the library loads.
constexpr int kCommandNameCount = 45;
const std::string& CommandName(int index);

}  // namespace SQAPI
