// SQAPI::InterfaceGige aimed at the emulated camera, with read access to its capability maps.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "capability/capability_records.h"
#include "capability/map_lock.h"
#include "gige_emulator_fixture.h"
#include "interface_gige.h"
#include "library_variant.h"
#include "thread_names.h"

namespace testutil {


class InterfaceGigeProbe : public SQAPI::InterfaceGige {
 public:
  explicit InterfaceGigeProbe(SQAPI::DeviceGigeFactory factory = SQAPI::DefaultDeviceGigeFactory())
      : InterfaceGige(std::move(factory)) {}

  bool HasInt(int id) {
    std::lock_guard<std::mutex> lock(int_capability_mutex_);
    return int_capability_.count(id) != 0;
  }
  QzIntValueInfo Int(int id) {
    std::lock_guard<std::mutex> lock(int_capability_mutex_);
    return int_capability_.at(id);
  }
  bool HasFloat(int id) {
    std::lock_guard<std::mutex> lock(float_capability_mutex_);
    return float_capability_.count(id) != 0;
  }
  QzFloatValueInfo Float(int id) {
    std::lock_guard<std::mutex> lock(float_capability_mutex_);
    return float_capability_.at(id);
  }
  // The mode of id, or -1 without an entry.
  int Mode(int id) {
    std::lock_guard<std::mutex> lock(feature_mode_mutex_);
    const auto it = feature_mode_.find(id);
    return it == feature_mode_.end() ? -1 : it->second;
  }
  // Runs body holding the feature-mode and int-map locks as a typed setter does.
  void WithMapLocks(const std::function<void()>& body) {
    SQAPI::MapLock modes(feature_mode_mutex_);
    SQAPI::MapLock ints(int_capability_mutex_);
    body();
  }
  int Status() {
    std::lock_guard<std::mutex> lock(status_mutex_);
    return camera_status_.camera_status;
  }

  QZ_STATE Open(const EmulatedCamera& camera) { return OpenAt(camera.ip()); }
  QZ_STATE OpenAt(std::string ip) {
    std::string local = "127.0.0.1";
    int port = 3956;
    QZ_DEVICE_TYPE type = 0;
    return OpenDevice(ip, port, type, local, false, 0);
  }
};

// The record as {set_enable, cur, min, max, support} for readable comparisons.
inline std::string Record(const QzIntValueInfo& r) {
  return "{" + std::to_string(r.set_enable) + ", " + std::to_string(r.cur_value) + ", min " +
         std::to_string(r.min_value) + ", max " + std::to_string(r.max_value) + ", support " +
         std::to_string(r.support) + "}";
}
inline std::string Record(bool set_enable, int cur, int min, int max, int support) {
  return Record(SQAPI::IntRecord(set_enable, cur, min, max, support));
}

}  // namespace testutil
