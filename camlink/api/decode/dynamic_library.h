// Holder of an outside library loaded by file name, and typed look-up of its entry points.
#pragma once

#include <functional>
#include <string>

namespace SQAPI {

class DynamicLibrary {
 public:
  // Loads the library once; a failed load leaves the module handle null and is not reported.
  explicit DynamicLibrary(std::string name);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  void* module() const { return module_; }

  // An empty function object when the library is not loaded or lacks the name; never throws.
  template <typename Signature>
  std::function<Signature> GetFunction(std::string name) const {
    void* address = FindAddress(name);
    if (address == nullptr) return {};
    return std::function<Signature>(reinterpret_cast<Signature*>(address));
  }

 private:
  void* FindAddress(const std::string& name) const;

  void* module_ = nullptr;
  bool loaded_ = false;
};

// The process-wide Datafuse holder (library "Datafuse"), created while Camlink loads.
DynamicLibrary* GetDatafuseLibrary();
// The MPP holder: no library file on this platform, so its module handle is always null.
DynamicLibrary* GetMppLibrary();

}  // namespace SQAPI
