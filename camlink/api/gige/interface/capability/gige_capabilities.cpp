// The build from the parameter-capability text, its defaults and rules, and the whole sequence.
#include "gige_capabilities.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <map>

#include "capability_records.h"
#include "capability_tables.h"
#include "interface_gige.h"
#include "json_read.h"
#include "map_lock.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// Int defaults (support 1) written before the parameter text is read.
struct IntDefault {
  int id;
  bool set_enable;
  int cur, min, max;
};

// ParamDefaults writes each of these with support 1. A key found later in the parameter text
// replaces the whole record, so a default survives only for a feature the text omits.
constexpr IntDefault kIntDefaults[] = {
    {1053, false, 0, 0, 4},       {1001, true, 0, 0, 4095},      {1002, true, 0, 0, 4095},
    {1011, true, 0, 0, 65535},    {1012, true, 0, 0, 65535},     {1013, true, 0, 0, 4095},
    {1014, true, 0, 0, 4095},     {1021, false, 640, 0, 640},    {1022, false, 480, 0, 480},
    {1041, false, 1280, 0, 1280}, {1042, false, 960, 0, 960},    {1048, true, 8, 0, 8},
    {1061, true, 0, -100, 1000},  {1062, true, 0, 0, 50},        {1065, true, 0, 0, 3},
    {1018, true, 0, 0, 1},        {1755, true, 0, 1, 3},         {1520, true, 0, 0, 100},
    {1067, true, 0, 0, 1000000},  {1752, true, 0, 0, 8196},      {1753, true, 0, 0, 8196},
    {1068, false, 1500, 400, 1500}, {1101, true, 3, 0, 3},       {1102, true, 4, 0, 4},
    {1078, true, 0, 0, 1},        {1079, true, 0, 0, 1},
};

// Only for firmware older than the date tag "_231220".
constexpr IntDefault kOldFirmwareIntDefaults[] = {
    {1003, true, 0, 0, 4095},     {1505, true, 0, 0, 4095},      {1019, false, 1000, 100, 1000},
    {1508, true, 0, 1, 4095},     {1509, true, 0, 1, 4095},      {1512, false, 1920, 0, 1920},
    {1513, false, 5760, 0, 5760},
};

// Float defaults start read-only with cur 0; only the range and the support value differ between
// them.
struct FloatDefault {
  int id;
  float min, max, support;
};

constexpr FloatDefault kFloatDefaults[] = {
    {2103, -20.0f, 70.0f, 2.0f}, {2105, -20.0f, 70.0f, 2.0f},   {2104, 60.0f, 220.0f, 2.0f},
    {2007, -40.0f, 120.0f, 1.0f}, {2102, -100.0f, 120.0f, 2.0f},
};

// Data-type and channel entries that the texts must give in a usable form.
struct TypeEntry {
  int id;
  int min, max, cur;
  int floor, fallback;
};

// Each row is {id, min, max, cur, floor, fallback}. A record that is missing, or has support 0 or
// 3, is rebuilt read-only from min, max and cur.
constexpr TypeEntry kTypeEntries[] = {
    {1026, 0, 5, 2, 0, 2}, {1035, 0, 5, 2, 0, 2}, {1031, 1, 3, 1, 1, 1},
    {1046, 1, 3, 3, 1, 3}, {1047, 0, 5, 0, 0, 0}, {1514, 0, 5, 2, 0, 2},
};

// Sources of the exposure copies: each absent target gets a copy of its source.
constexpr int kFirstExposureCopies[] = {1002, 1003, 1705, 1708, 1720, 1723, 1726};
// In each family the first id is the source for the other two. It is itself a target of the 1001
// copies, which run first, so a family that the text omits entirely ends up as copies of 1001.
constexpr int kExposureFamilies[][3] = {
    {1705, 1706, 1707}, {1708, 1709, 1710}, {1720, 1721, 1722}, {1723, 1724, 1725}, {1726, 1727, 1728},
};
// Targets get 1501's record with min forced to 0. 1711 to 1713 are also targets of
// kOverwritingCopies, which run later, so 1711 ends up with 1501's own minimum.
constexpr int kFirstFreqCopies[] = {1502, 1701, 1711, 1712, 1713, 1730, 1731, 1732, 1733, 1734, 1735};
// Unconditional copies: {target, source}.
constexpr int kOverwritingCopies[][2] = {{1014, 1013}, {1012, 1011}, {1711, 1501}, {1712, 1502}, {1713, 1701}};
// Offsets take the maximum of their image size.
constexpr int kOffsets[][2] = {{1023, 1021}, {1024, 1022}, {1043, 1041}, {1044, 1042}};
constexpr int kDepthFps[] = {2004, 2005};
constexpr int kOtherFps[] = {2006, 2101, 2106};

// Switched off when the 3-D sensor reports a fault.
constexpr int k3dModes[] = {3002, 3003, 3004, 3005, 3006, 3007, 3008, 3009, 3017,
                            3018, 3019, 3101, 3102, 3103, 3104, 3105, 3106};
constexpr int k3dInts[] = {1025, 1033, 1036, 1037, 1038, 1061, 1062, 1510, 1603, 1736, 1737, 1738};
// Switched off when the 2-D sensor reports a fault.
constexpr int k2dModes[] = {3011, 3012, 3013, 3014, 3015, 3016};
constexpr int k2dInts[] = {1045, 1051, 1052, 1053, 1054, 1077, 1511, 1520};
// This list is separate rather than modes plus ints: 1052 and 1077 are switched off but their
// cached values are not zeroed.
constexpr int k2dCached[] = {3011, 3012, 3013, 3014, 3015, 3016, 1045, 1051, 1053, 1054, 1511, 1520};

// Hardware status bits as the device record keeps them (bit k at position 31 - k).
constexpr int kTofSensorStatus = 31;
// With bit k at position 31 - k, these indexes select bit 0 (3-D sensor) and bit 1 (2-D sensor).
constexpr int kRgbSensorStatus = 30;

}  // namespace

const std::string& GigeCapabilities::Name() const { return owner_.device_name_; }

// Every record written here has support 1, whatever the text said.
QzIntValueInfo GigeCapabilities::SetIntCapEntry(int id, int min, int max, int value, bool set_enable) {
  const QzIntValueInfo record = IntRecord(set_enable, value, min, max, 1);
  MapLock lock(owner_.int_capability_mutex_);
  owner_.int_capability_[id] = record;
  return record;
}

QzFloatValueInfo GigeCapabilities::SetFloatCapEntry(int id, float min, float max, float value, bool set_enable) {
  // Frame-rate ids get support 2 and the rest 1; e.g. 2103 gets 2 and 2007 gets 1, matching their
  // defaults.
  const bool rate = (id >= 2004 && id <= 2006) || (id >= 2101 && id <= 2106);
  const QzFloatValueInfo record = FloatRecord(set_enable, value, min, max, rate ? 2.0f : 1.0f);
  MapLock lock(owner_.float_capability_mutex_);
  owner_.float_capability_[id] = record;
  return record;
}

void GigeCapabilities::SetMode(int id, int mode) {
  MapLock lock(owner_.feature_mode_mutex_);
  owner_.feature_mode_[id] = mode;
}

// Only assigns, so an id not listed here keeps any record already in the maps.
void GigeCapabilities::ParamDefaults() {
  {
    MapLock lock(owner_.int_capability_mutex_);
    for (const IntDefault& d : kIntDefaults) owner_.int_capability_[d.id] = IntRecord(d.set_enable, d.cur, d.min, d.max, 1);
    if (!m_new_firmware) {
      for (const IntDefault& d : kOldFirmwareIntDefaults) {
        owner_.int_capability_[d.id] = IntRecord(d.set_enable, d.cur, d.min, d.max, 1);
      }
    }
  }
  {
    MapLock lock(owner_.float_capability_mutex_);
    for (const FloatDefault& d : kFloatDefaults) {
      owner_.float_capability_[d.id] = FloatRecord(false, 0.0f, d.min, d.max, d.support);
    }
  }
  SetMode(QZ_BOOL_ENABLE_IMU, 1);
}

// Each element of capability_list adds at most one record, from the first table key it holds. min,
// max and support come from that key's object value; a value that is not an object gives a
// read-only record of zeros. cur is always 0.
void GigeCapabilities::ApplyParamText(const std::string& text) {
  nlohmann::json doc = ParseWholeJsonText(text);
  // A root that is not an object throws here; a missing list reads as null and yields nothing.
  nlohmann::json& list = doc["capability_list"];
  for (nlohmann::json& element : list) {
    if (!element.is_object()) continue;
    for (size_t k = 0; k < kParamCapabilityKeyCount; ++k) {
      const ParamCapabilityKey& key = kParamCapabilityKeys[k];
      const auto found = element.find(key.key);
      if (found == element.end()) continue;
      const nlohmann::json& value = *found;
      const bool object = value.is_object();
      const auto member = [&](const char* name) -> const nlohmann::json* {
        if (!object) return nullptr;
        const auto it = value.find(name);
        return it == value.end() ? nullptr : &*it;
      };
      const nlohmann::json* min = member("min");
      const nlohmann::json* max = member("max");
      const nlohmann::json* support = member("support");
      // Support codes 1 and 3 make the record writable; e.g. support 2 gives a read-only record
      // whose support field still reads 2.
      const int code = support ? JsonInt(*support) : 0;
      const bool writable = code == 1 || code == 3;
      if (key.is_float) {
        // get<float> throws on a value that is not a number. ApplyCapabilityText catches the
        // throw, which ends the rest of the list but keeps the records already written.
        const QzFloatValueInfo record = FloatRecord(writable, 0.0f, min ? min->get<float>() : 0.0f,
                                                    max ? max->get<float>() : 0.0f, static_cast<float>(code));
        MapLock lock(owner_.float_capability_mutex_);
        owner_.float_capability_[key.feature_id] = record;
      } else {
        const QzIntValueInfo record =
            IntRecord(writable, 0, min ? JsonInt(*min) : 0, max ? JsonInt(*max) : 0, code);
        MapLock lock(owner_.int_capability_mutex_);
        owner_.int_capability_[key.feature_id] = record;
      }
      break;
    }
  }
}

// Runs after the text and fills its gaps: copies of the exposure and frequency records, repaired
// type entries, offsets and frame-rate ranges. The int lock is released before SetFloatCapEntry
// runs, so the two map locks are never held together here.
void GigeCapabilities::ParamRules() {
  {
    MapLock lock(owner_.int_capability_mutex_);
    auto& map = owner_.int_capability_;
    const auto copy_if_absent = [&map](int target, int source) {
      // map.at throws when the source is missing. Each caller passes a source that has been
      // checked present or that was copied just before.
      if (!map.count(target)) map[target] = map.at(source);
    };
    if (map.count(1001)) {
      for (int target : kFirstExposureCopies) copy_if_absent(target, 1001);
      for (const auto& family : kExposureFamilies) {
        copy_if_absent(family[1], family[0]);
        copy_if_absent(family[2], family[0]);
      }
    }
    if (map.count(1501)) {
      for (int target : kFirstFreqCopies) {
        if (map.count(target)) continue;
        map[target] = map.at(1501);
        map[target].min_value = 0;
      }
    }
    // 1075 replaces 1076 even when the text gave 1076.
    if (map.count(1075)) map[1076] = map.at(1075);
    for (const TypeEntry& t : kTypeEntries) {
      auto it = map.find(t.id);
      if (it == map.end() || it->second.support == 0 || it->second.support == 3) {
        map[t.id] = IntRecord(false, t.cur, t.min, t.max, 1);
      }
      // Records from the text always carry cur 0. So 1031 and 1046 from the text end at their
      // fallbacks, 1 and 3, while entries with floor 0 keep 0.
      if (map[t.id].cur_value < t.floor) map[t.id].cur_value = t.fallback;
    }
    for (const auto& c : kOverwritingCopies) {
      if (map.count(c[1])) map[c[0]] = map.at(c[1]);
    }
    for (const auto& o : kOffsets) {
      // An offset takes the max of its size, or 0 when the size is absent. E.g. 1021 with max 640
      // gives 1023 a read-only range of 0..640, replacing any offset the text gave.
      const int max = map.count(o[1]) ? map.at(o[1]).max_value : 0;
      map[o[0]] = IntRecord(false, 0, 0, max, 1);
    }
    if (!map.count(1750)) map[1750] = IntRecord(true, 0, 0, 4000, 1);
  }
  int limit = 30;
  int rgb_limit = 0;
  bool has_rgb = false;
  {
    MapLock lock(owner_.int_capability_mutex_);
    const auto& map = owner_.int_capability_;
    if (map.count(1510)) limit = map.at(1510).max_value;
    has_rgb = map.count(1511) != 0;
    if (has_rgb) rgb_limit = map.at(1511).max_value;
  }
  // Depth rates use the max of 1510, or 30 when it is absent; e.g. 1510 with max 15 gives 2004 and
  // 2005 a range of 0..15 with support 2.
  for (int id : kDepthFps) SetFloatCapEntry(id, 0.0f, static_cast<float>(limit), 0.0f, false);
  // When 1511 exists the other rates use its max, even if that is 0; otherwise they share the
  // depth limit.
  if (has_rgb) limit = rgb_limit;
  for (int id : kOtherFps) SetFloatCapEntry(id, 0.0f, static_cast<float>(limit), 0.0f, false);
}

// Copies the text under api_mutex_ so the parse runs without that lock. An empty text skips the
// apply. A std::exception from the apply is logged together with the text, and the records written
// before the throw remain.
void GigeCapabilities::ApplyCapabilityText(const std::string& source,
                                           void (GigeCapabilities::*apply)(const std::string&),
                                           const char* failure_text) {
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> lock(owner_.api_mutex_);
    text = source;
  }
  if (text.empty()) return;
  try {
    (this->*apply)(text);
  } catch (const std::exception& e) {
    QZLOG(ERROR) << Name() << " ocured exception ," << e.what() << failure_text << text;
  }
}

// Order matters: defaults go first so the text overrides them, and rules go last so they see the
// text's records.
void GigeCapabilities::InitParamCapbility() {
  ParamDefaults();
  ApplyCapabilityText(owner_.m_cap_file, &GigeCapabilities::ApplyParamText,
                      " : parse capility jsonfile failed, jsonfile:");
  ParamRules();
}

// Turns a faulty sensor's features off in three places. Modes are set to 0 and int records become
// read-only with support 0. Zero values for the cached ids are passed to the device's
// init_params_list.
void GigeCapabilities::SwitchOffSensor(const int* modes, size_t mode_count, const int* ints, size_t int_count,
                                       const int* cached, size_t cached_count) {
  {
    MapLock lock(owner_.feature_mode_mutex_);
    for (size_t i = 0; i < mode_count; ++i) owner_.feature_mode_[modes[i]] = 0;
  }
  {
    MapLock lock(owner_.int_capability_mutex_);
    for (size_t i = 0; i < int_count; ++i) {
      QzIntValueInfo& record = owner_.int_capability_[ints[i]];  // created all zero when absent
      record.set_enable = false;
      record.support = 0;
    }
  }
  std::map<int, unsigned int> zeros;
  for (size_t i = 0; i < cached_count; ++i) zeros[cached[i]] = 0;
  // Without a device, modes and records are still switched off; only the cached values are
  // skipped.
  if (const std::shared_ptr<DeviceGige> device = owner_.Device()) device->init_params_list(zeros);
}

// 1046 and 1047 are rewritten from the 2-D output format after ParamRules has repaired them, so
// the format wins over the text.
void GigeCapabilities::InitCapilityList() {
  QZLOG(DEBUG) << "InitCapilityList";
  InitParamCapbility();
  InitFuncCapbility();
  InitFilterCapility();

  {
    // The mode lock is held while the int lock is taken. 1077 is added as writable 0..1 only when
    // mode 3016 is on and the text gave no 1077.
    MapLock mode_lock(owner_.feature_mode_mutex_);
    const auto mode = owner_.feature_mode_.find(3016);
    if (mode != owner_.feature_mode_.end() && mode->second != 0) {
      MapLock lock(owner_.int_capability_mutex_);
      if (!owner_.int_capability_.count(1077)) owner_.int_capability_[1077] = IntRecord(true, 0, 0, 1, 1);
    }
  }

  const int format = owner_.frames_.output_2d_format();
  // Format 8 gives 3 channels, 6 gives 2 and any other 1. Format 0 gives data type 2 and any other
  // 0; e.g. format 6 gives channels 2 and type 0.
  channels_2d_ = format == 8 ? 3 : (format == 6 ? 2 : 1);
  data_type_2d_ = format == 0 ? 2 : 0;
  {
    MapLock lock(owner_.int_capability_mutex_);
    owner_.int_capability_[1046] = IntRecord(false, channels_2d_, 1, 3, 1);
    owner_.int_capability_[1047] = IntRecord(false, data_type_2d_, 0, 5, 1);
  }

  const std::shared_ptr<DeviceGige> device = owner_.Device();
  const bool usable = device && device->is_opened();
  const DeviceInfo info = device ? device->device_info() : DeviceInfo{};
  // A missing or closed device counts as faulty for both sensors, so every 3-D and 2-D feature is
  // switched off.
  if (!usable || info.system_status[kTofSensorStatus] != 0) {
    // The 3-D cached list is the modes followed by the ints; std::size keeps its length in step
    // with the two tables.
    int cached[std::size(k3dModes) + std::size(k3dInts)];
    std::copy(std::begin(k3dModes), std::end(k3dModes), cached);
    std::copy(std::begin(k3dInts), std::end(k3dInts), cached + std::size(k3dModes));
    SwitchOffSensor(k3dModes, std::size(k3dModes), k3dInts, std::size(k3dInts), cached, std::size(cached));
  }
  if (!usable || info.system_status[kRgbSensorStatus] != 0) {
    SwitchOffSensor(k2dModes, std::size(k2dModes), k2dInts, std::size(k2dInts), k2dCached, std::size(k2dCached));
  }
  QZLOG(INFO) << Name() << " InitCapilityList success";
}

// Returns 0 in every case. Without a device distance_to_z stays 0, so 1026 gets data type 2; with
// distance-to-Z on it gets 3.
int GigeCapabilities::InitDepthDataType() {
  unsigned int distance_to_z = 0;
  if (const std::shared_ptr<DeviceGige> device = owner_.Device()) {
    device->get_one_param(QZ_BOOL_ENABLE_TOF_DISTANCETOZ, distance_to_z, true);
  }
  MapLock lock(owner_.int_capability_mutex_);
  owner_.int_capability_[1026] = IntRecord(false, distance_to_z != 0 ? 3 : 2, 0, 5, 1);
  return 0;
}

}  // namespace SQAPI
