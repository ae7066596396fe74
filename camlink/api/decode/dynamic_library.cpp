/*
 * Wraps an outside library that is loaded through the platform layer when the holder is built and
 * freed when it is destroyed. The two process-wide holders are function-local statics, so each is
 * created on its first call and freed at exit.
 */
#include "dynamic_library.h"

#include <memory>

#include "shared_library.h"

namespace SQAPI {

DynamicLibrary::DynamicLibrary(std::string name) {
  if (!loaded_) {
    module_ = platform::LoadSharedLibrary(name);
    loaded_ = true;
  }
}

DynamicLibrary::~DynamicLibrary() {
  if (module_ != nullptr) {
    platform::FreeSharedLibrary(module_);
    module_ = nullptr;
  }
}

void* DynamicLibrary::FindAddress(const std::string& name) const {
  return platform::FindSymbol(module_, name);
}

DynamicLibrary* GetDatafuseLibrary() {
  static const std::unique_ptr<DynamicLibrary> holder(new DynamicLibrary("Datafuse"));
  return holder.get();
}

DynamicLibrary* GetMppLibrary() {
  static const std::unique_ptr<DynamicLibrary> holder(new DynamicLibrary(""));
  return holder.get();
}

}  // namespace SQAPI
