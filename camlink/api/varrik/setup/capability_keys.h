// The keys of the camera's capability texts and the features they fill.
#pragma once

#include <cstddef>

namespace SQAPI {
namespace varrik {

// A key of the parameter-capability text and the defaults of the entry it makes.
struct IntCapKey {
  const char* key;
  int id;
  int min;
  int max;
  int current;
  bool settable;
  int max_from;  // not 0: the default maximum is that feature's entry maximum when the key is reached
};
struct FloatCapKey {
  const char* key;
  int id;
  float min;
  float max;
  float current;
  bool settable;
};
// A key of the function-capability text and the feature whose mode it gives.
struct FuncCapKey {
  const char* key;
  int id;
};

extern const IntCapKey kVarrikIntCapKeys[];
extern const size_t kVarrikIntCapKeyCount;
extern const FloatCapKey kVarrikFloatCapKeys[];
extern const size_t kVarrikFloatCapKeyCount;
extern const FuncCapKey kVarrikFuncCapKeys[];
extern const size_t kVarrikFuncCapKeyCount;

// "image_info": one mode for the three image-information pointers.
constexpr const char* kImageInfoKey = "image_info";

}  // namespace varrik
}  // namespace SQAPI
