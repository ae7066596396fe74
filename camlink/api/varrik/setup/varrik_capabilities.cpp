// The camera's capability texts read into the int, float and feature-mode maps.
#include <stdexcept>
#include <vector>

#include "capability_keys.h"
#include "interface_varrik.h"
#include "json_read.h"
#include "qz_log.h"
#include "varrik_ids.h"

namespace SQAPI {

namespace {

using nlohmann::json;

// The entries of "capability_list": the elements of an array or the member values of an object; none
// when the member is missing or null.
std::vector<const json*> VarrikCapabilityEntries(const json& doc) {
  // The returned pointers point into doc, so they are valid only while doc lives. Both callers
  // keep doc alive for the whole loop. A non-object doc throws, and the callers' try blocks catch
  // it.
  std::vector<const json*> entries;
  if (doc.is_null()) return entries;
  if (!doc.is_object()) throw std::runtime_error("the capability text is not a JSON object");
  const auto list = doc.find("capability_list");
  if (list == doc.end() || list->is_null()) return entries;
  if (!list->is_array() && !list->is_object()) throw std::runtime_error("capability_list cannot be iterated");
  for (const json& entry : *list) entries.push_back(&entry);
  return entries;
}

// Entries that must exist, filled in when missing or of support 0 or 3.
struct VarrikFillIn {
  int id;
  int current;
  int max;
  int min;
};
// Five features that later code reads from the int map, guaranteed an entry by
// init_params_capility.
constexpr VarrikFillIn kVarrikFillIns[] = {
    {1046, 3, 3, 1}, {1031, 1, 3, 1}, {1026, 5, 5, 0}, {1035, 0, 5, 0}, {1047, 0, 5, 0},
};

constexpr int kMinDepthId = 1011;
constexpr int kMaxDepthId = 1012;
constexpr int kImageInfoIds[] = {6107, 6108, 6109};

}  // namespace

// Returns false, so that the caller goes on to the next key, when the entry is not an object or
// lacks this key. Otherwise it stores one record. The current value always comes from the key's
// default. The minimum, maximum and support come from the defaults unless the key's value is an
// object that carries them.
bool InterfaceVarrik::LoadIntCapEntry(const json& entry, const char* key, int id, int min, int max, int current,
                                      bool settable) {
  if (!entry.is_object()) return false;
  const auto it = entry.find(key);
  if (it == entry.end()) return false;
  QzIntValueInfo record{};
  record.set_enable = settable;
  record.cur_value = current;
  record.max_value = max;
  record.min_value = min;
  // A key given as a plain value, not an object, counts as supported with the key's defaults.
  record.support = 1;
  if (it->is_object()) {
    if (it->contains("min")) record.min_value = JsonInt(it->at("min"));
    if (it->contains("max")) record.max_value = JsonInt(it->at("max"));
    if (it->contains("support")) {
      record.support = JsonInt(it->at("support"));
      // Support 0 or 2 makes the feature read-only whatever the key's default says, while the
      // support value itself is kept as given.
      if (record.support == 0 || record.support == 2) record.set_enable = false;
    }
  }
  StoreInt(id, record);
  return true;
}

// Works the same as LoadIntCapEntry for float entries. The support is read as an integer and
// stored as a float, so GetFloatValue can compare it with 0.0f and 3.0f.
bool InterfaceVarrik::LoadFloatCapEntry(const json& entry, const char* key, int id, float min, float max,
                                        float current, bool settable) {
  if (!entry.is_object()) return false;
  const auto it = entry.find(key);
  if (it == entry.end()) return false;
  QzFloatValueInfo record{};
  record.set_enable = settable;
  record.cur_value = current;
  record.max_value = max;
  record.min_value = min;
  record.support = 1.0f;
  if (it->is_object()) {
    if (it->contains("min")) record.min_value = JsonFloat(it->at("min"));
    if (it->contains("max")) record.max_value = JsonFloat(it->at("max"));
    if (it->contains("support")) {
      const int support = JsonInt(it->at("support"));
      record.support = static_cast<float>(support);
      if (support == 0 || support == 2) record.set_enable = false;
    }
  }
  StoreFloat(id, record);
  return true;
}

// Runs only after InitParams has read m_cap_file. Each entry of capability_list stores at most one
// feature, the one for the first key in the tables that it holds.
void InterfaceVarrik::init_params_capility() {
  const std::string text = m_cap_file;
  if (!text.empty()) {
    try {
      const json doc = ParseWholeJsonText(text);
      for (const json* entry : VarrikCapabilityEntries(doc)) {
        bool loaded = false;
        // Int keys are tried before float keys, so an entry holding keys of both kinds loads only
        // the int one.
        for (size_t k = 0; k < varrik::kVarrikIntCapKeyCount && !loaded; ++k) {
          const varrik::IntCapKey& key = varrik::kVarrikIntCapKeys[k];
          int max = key.max;
          // The offsets' default maximum is the size entry's at this moment (made empty when missing).
          if (key.max_from != 0 && entry->is_object() && entry->contains(key.key)) {
            QzIntValueInfo size{};
            // Without a size entry an empty record is stored, so both the size and the offset get
            // maximum 0.
            if (!FindInt(key.max_from, size)) StoreInt(key.max_from, size);
            max = size.max_value;
          }
          loaded = LoadIntCapEntry(*entry, key.key, key.id, key.min, max, key.current, key.settable);
        }
        for (size_t k = 0; k < varrik::kVarrikFloatCapKeyCount && !loaded; ++k) {
          const varrik::FloatCapKey& key = varrik::kVarrikFloatCapKeys[k];
          loaded = LoadFloatCapEntry(*entry, key.key, key.id, key.min, key.max, key.current, key.settable);
        }
      }
    } catch (const std::exception& e) {
      // A parse error stops the loop at that entry. Entries already stored stay, and the fill-ins
      // below still run.
      QZLOG(ERROR) << channel_.log_prefix << " ocured exception ," << e.what()
                   << " : parse capility jsonfile failed, jsonfile:" << text;
    } catch (...) {
      QZLOG(ERROR) << channel_.log_prefix << " ocured exception ," << "Unknown exception"
                   << " : parse capility jsonfile failed, jsonfile:" << text;
    }
  }
  // Fill-ins run even when the text is empty or fails to parse. An entry that is missing, or has
  // support 0 or 3, is replaced by a fixed read-only one of support 1. For example, a missing 1031
  // becomes current 1, range 1 to 3.
  for (const VarrikFillIn& fill : kVarrikFillIns) {
    QzIntValueInfo entry{};
    if (FindInt(fill.id, entry) && entry.support != 0 && entry.support != 3) continue;
    entry = QzIntValueInfo{};
    entry.set_enable = false;
    entry.cur_value = fill.current;
    entry.max_value = fill.max;
    entry.min_value = fill.min;
    entry.support = 1;
    StoreInt(fill.id, entry);
  }
  QzIntValueInfo min_depth{};
  QzIntValueInfo max_depth{};
  // When only the minimum-depth entry exists, it is copied whole as the maximum-depth entry.
  if (!FindInt(kMaxDepthId, max_depth) && FindInt(kMinDepthId, min_depth)) StoreInt(kMaxDepthId, min_depth);
}

// Each object entry sets the mode of the first key in kVarrikFuncCapKeys that it holds; the break
// stops the search. A value that JsonInt cannot read throws, which ends the parse.
void InterfaceVarrik::init_func_capility() {
  const std::string text = m_func_cap_file;
  if (!text.empty()) {
    try {
      const json doc = ParseWholeJsonText(text);
      for (const json* entry : VarrikCapabilityEntries(doc)) {
        if (!entry->is_object()) continue;
        for (size_t k = 0; k < varrik::kVarrikFuncCapKeyCount; ++k) {
          const varrik::FuncCapKey& key = varrik::kVarrikFuncCapKeys[k];
          const auto it = entry->find(key.key);
          if (it == entry->end()) continue;
          const int mode = JsonInt(*it);
          // The image-info key is matched by name, not by id, so its mode goes to all three
          // pointer features.
          if (std::string(key.key) == varrik::kImageInfoKey) {
            for (int id : kImageInfoIds) StoreMode(id, mode);
          } else {
            StoreMode(key.id, mode);
          }
          break;
        }
      }
    } catch (const std::exception& e) {
      QZLOG(ERROR) << channel_.log_prefix << " ocured exception ," << e.what()
                   << " : parse func capility jsonfile failed, jsonfile:" << text;
    } catch (...) {
      QZLOG(ERROR) << channel_.log_prefix << " ocured exception ," << "Unknown exception"
                   << " : parse func capility jsonfile failed, jsonfile:" << text;
    }
  }
  // Set after parsing so no text can override it. Mode 2 makes SetBoolValue refuse the connect
  // state, while GetBoolValue answers it before looking up any mode.
  StoreMode(varrik::kConnectStateId, 2);
}

}  // namespace SQAPI
