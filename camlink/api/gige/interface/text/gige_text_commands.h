// Texts of the GigE interface that live in device memory: the cached texts of the string features
// 4005 (algorithm parameters), 4006 (algorithm version), 4007 (device OS version) and 4104 (location
// map names). The text commands of SpecialControl and the device JSON texts join here.
#pragma once

#include <mutex>
#include <string>

namespace SQAPI {

class InterfaceGige;

class GigeTextCommands {
 public:
  explicit GigeTextCommands(InterfaceGige& owner) : owner_(owner) {}

  // The text of id read from device memory when the device is open; the cached text stays when the
  // read fails or the device is not open. Any other id: an error line, the last-error text emptied
  // and an empty text. The reference stays valid for the life of the interface; the next read of the
  // same id may change the text.
  std::string& GetFileFromDeviceByMem(int id);
  // The per-open reset: every cached text emptied.
  void Reset();

 private:
  // The cached text of id, or null for an id that has none.
  std::string* CachedText(int id, unsigned int& address);

  InterfaceGige& owner_;
  std::mutex text_mutex_;  // guards the texts below across a read
  std::string algor_params_;
  std::string algor_version_;
  std::string os_version_;
  std::string map_names_;
  std::string unsupported_;  // always empty
};

}  // namespace SQAPI
