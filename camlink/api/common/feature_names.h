// Feature-id and command-index name tables, and the name text of a feature id built from them.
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

// The name text of a feature id (ids 0..44 the command names, an id above 10000 as the id 10000 lower);
// an unnamed id answers its decimal text after an INFO line, valid until the next unnamed id on the
// calling thread. Never null.
const char* FeatureText(int feature_id);

}  // namespace SQAPI
