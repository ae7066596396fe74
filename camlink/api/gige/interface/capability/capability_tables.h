// The keys of the camera's two capability texts and the features they describe, as data.
#pragma once

#include <cstddef>

namespace SQAPI {

// One key of the parameter-capability text; float keys go to the float map.
struct ParamCapabilityKey {
  const char* key;
  int feature_id;
  bool is_float;
};

// What a key of the function-capability text sets.
enum class FuncKeyKind {
  kMode,          // the mode of feature_id
  kMultiMachine,  // the mode of feature_id; a mode other than 0 also adds the multi-detection level
  kImu,           // the mode of feature_id; mode 0 also rewrites the two IMU level records
  kAvoidIndex,    // no mode: the avoid-index flag, true exactly for the value 1
};

struct FuncCapabilityKey {
  const char* key;
  int feature_id;
  FuncKeyKind kind;
};

// In the order the keys are tried for an element (the first the element holds is taken).
extern const ParamCapabilityKey kParamCapabilityKeys[];
extern const size_t kParamCapabilityKeyCount;
extern const FuncCapabilityKey kFuncCapabilityKeys[];
extern const size_t kFuncCapabilityKeyCount;

}  // namespace SQAPI
