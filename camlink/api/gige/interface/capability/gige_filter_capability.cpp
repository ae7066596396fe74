// The build from the filter text: the filter model, the filter defaults and records, filter_func.
#include <utility>
#include <vector>

#include "capability_records.h"
#include "dotted_version.h"
#include "filter_json.h"
#include "gige_capabilities.h"
#include "interface_gige.h"
#include "map_lock.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// The filter model of firmware and libraries newer than this version.
constexpr const char* kOldFilterModelVersion = "1.2.11";

// Integer members of the new model and their records {true, value, min, 3, 1}.
struct FilterLevel {
  const char* key;
  int id;
  int min;
};
constexpr FilterLevel kFilterLevels[] = {
    {"smooth_level", 1091, 0}, {"noise_level", 1092, 0}, {"time_level", 1093, 0},
    {"fill_level", 1095, 0},   {"filter_mode", 1090, 1},
};

}  // namespace

void GigeCapabilities::InitFilterCapility() {
  const std::shared_ptr<DeviceGige> device = owner_.Device();
  const std::string algor_version = device ? device->device_info().algor_version : std::string();
  if (CompareDottedVersion(algor_version, kOldFilterModelVersion) > 0 ||
      (GigeProcessing::LibraryLoaded() &&
       CompareDottedVersion(GigeProcessing::LibraryVersion(), kOldFilterModelVersion) > 0)) {
    m_new_filter_model = true;
  }
  const bool new_model = m_new_filter_model;

  // The filter text is read and completed under the filter lock, the records written after it is
  // released: a filter edit holds the int-map lock when it takes the filter lock.
  bool has_text = false;
  bool has_level = false;
  float level = 0.0f;
  std::vector<std::pair<int, int>> levels;
  {
    std::lock_guard<std::mutex> lock(filter_json_lock_);
    std::string& filter = owner_.m_filter_file;
    has_text = !filter.empty();
    if (has_text) has_level = GetFilterJsonValue<float>(filter, "filter_level", level) == QZ_SUCCESS;
    if (new_model) {
      SetFilterJsonValue<int>(filter, "filter_mode", 2, true);
      SetFilterJsonValue<int>(filter, "smooth_level", 1, true);
      SetFilterJsonValue<int>(filter, "noise_level", 1, true);
      SetFilterJsonValue<int>(filter, "time_level", 0, true);
      SetFilterJsonValue<float>(filter, "filter_level", 0.0f, true);
      for (const FilterLevel& f : kFilterLevels) {
        int value = 0;
        if (GetFilterJsonValue<int>(filter, f.key, value) == QZ_SUCCESS) levels.emplace_back(f.id, value);
      }
    }
    OperateFilterStringValue(filter, "filter_func", owner_.m_filter_func, true, new_model);
  }
  if (has_text && !has_level) {
    MapLock int_lock(owner_.int_capability_mutex_);
    owner_.int_capability_[1090] = IntRecord(false, 3, 1, 3, 2);
  } else if (has_text) {
    MapLock float_lock(owner_.float_capability_mutex_);
    auto it = owner_.float_capability_.find(QZ_FLOAT_FILTER_LEVEL);
    if (it != owner_.float_capability_.end()) {
      it->second.cur_value = level;
    } else {
      owner_.float_capability_[QZ_FLOAT_FILTER_LEVEL] = FloatRecord(true, level, 0.0f, 1.0f, 1.0f);
    }
  }
  if (new_model) {
    MapLock int_lock(owner_.int_capability_mutex_);
    for (const auto& [id, value] : levels) {
      int min = 0;
      for (const FilterLevel& f : kFilterLevels) {
        if (f.id == id) min = f.min;
      }
      owner_.int_capability_[id] = IntRecord(true, value, min, 3, 1);
    }
    QzIntValueInfo& mode = owner_.int_capability_[1090];  // a missing record stays unsupported
    if (mode.cur_value <= 0) mode.cur_value = 1;
  }
}

}  // namespace SQAPI
