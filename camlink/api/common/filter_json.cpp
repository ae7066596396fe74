#include "filter_json.h"

#include <nlohmann/json.hpp>

#include "json_read.h"
#include "qz_log.h"

namespace SQAPI {

using nlohmann::json;

namespace {

// Filter functions that every normalisation removes from "filter_func" (exact names, case included).
constexpr const char* kRemovedFunctions[] = {"global", "depth_calib", "merge", "Binning", "mode", "scale",
                                             "edgePreserve"};

// Filter functions that the completion step makes sure of, in this order, with their default parameters
// as JSON texts (integers stay integers, floating values stay floating).
struct FilterDefault {
  const char* name;
  const char* params;
};
constexpr FilterDefault kCompletedFunctions[] = {
    {"median", R"({"r":2})"},
    {"floodfill", R"({"distance_k":0.02,"distance_b":10,"threshold":20})"},
    {"rmFlyPix", R"({"k0":20,"k1":0.04,"r":2})"},
    {"bilateral", R"({"sigma_a":1,"sigma_d":1})"},
    {"kalman", R"({"rest_diff":0.01})"},
    {"overexposurefilter", R"({"overexposure_r":10,"overexposure_thr":1800})"},
    {"L1Smooth", "null"},
};

constexpr int kDefaultMotionBlurTolerance = 1000;

// Where a key's member lives: "filter_level" in "filter_simple", the module levels in "filter_module",
// every other key at the top level.
enum class Place { kSimple, kModule, kTop };

Place PlaceOf(const std::string& key) {
  if (key == "filter_level") return Place::kSimple;
  if (key == "smooth_level" || key == "noise_level" || key == "time_level" || key == "fill_level") {
    return Place::kModule;
  }
  return Place::kTop;
}

const char* ContainerName(Place place) { return place == Place::kSimple ? "filter_simple" : "filter_module"; }

// The container of the member (for the top level: the member itself) exists in the document.
bool HasPlace(const json& doc, Place place, const std::string& key) {
  return doc.contains(place == Place::kTop ? key.c_str() : ContainerName(place));
}

void LogMissingPlace(Place place, const std::string& key) {
  switch (place) {
    case Place::kSimple: QZLOG(WARNING) << " not exist filter_simple in filterjson"; break;
    case Place::kModule: QZLOG(WARNING) << " not exist filter_module in filterjson"; break;
    case Place::kTop: QZLOG(WARNING) << " not exist " << key << " in filterjson"; break;
  }
}

bool HasFunctionName(const json& entry, const char* name) {
  if (!entry.is_object()) return false;
  const auto it = entry.find("func_name");
  return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

bool IsRemovedFunction(const json& entry) {
  for (const char* name : kRemovedFunctions) {
    if (HasFunctionName(entry, name)) return true;
  }
  return false;
}

// Removes "det_area", "rm_area" and the filter functions that are removed (all of them when remove_all).
// A document that is not an object raises the library's type error; a missing "filter_func" becomes null.
void StripDocument(json& doc, bool remove_all) {
  doc.erase("det_area");
  doc.erase("rm_area");
  json& list = doc["filter_func"];
  if (!list.is_array() && !list.is_object()) return;
  for (auto it = list.begin(); it != list.end();) {
    if (remove_all || IsRemovedFunction(*it)) {
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

// Lists one filter function with its defaults, or completes the first entry of that name with the
// members it lacks ("func_param" as a whole, "is_enable" false); present members are never changed.
void CompleteFunction(json& doc, const FilterDefault& function) {
  if (!doc.contains("motion_blur_tolerance")) doc["motion_blur_tolerance"] = kDefaultMotionBlurTolerance;
  json& list = doc["filter_func"];
  json* found = nullptr;
  if (list.is_array() || list.is_object()) {
    for (json& entry : list) {
      if (HasFunctionName(entry, function.name)) {
        found = &entry;
        break;
      }
    }
  }
  if (found == nullptr) {
    json entry = json::object();
    entry["func_name"] = function.name;
    entry["func_param"] = json::parse(function.params);
    entry["is_enable"] = false;
    list.push_back(std::move(entry));  // null becomes a list; any other non-list raises a type error
    return;
  }
  if (!found->contains("func_param")) (*found)["func_param"] = json::parse(function.params);
  if (!found->contains("is_enable")) (*found)["is_enable"] = false;
}

json ToJsonValue(int value) { return json(value); }
json ToJsonValue(float value) { return json(static_cast<double>(value)); }

}  // namespace

QZ_STATE OperateFilterStringValue(std::string& filter_json, const std::string& key, std::string& public_json,
                                  bool write_public, bool complete_list) {
  try {
    json doc = ParseFirstJsonValue(filter_json);
    if (key != "filter_func") return QZ_SUCCESS;
    if (!complete_list && !doc.contains("filter_func")) {
      QZLOG(WARNING) << " not exist filter_func in filterjson";
      return QZ_E_FILE_INVALID;
    }
    StripDocument(doc, false);
    if (complete_list) {
      for (const FilterDefault& function : kCompletedFunctions) CompleteFunction(doc, function);
    }
    std::string full = doc.dump();
    std::string reduced;
    if (write_public) {
      json copy = doc;
      StripDocument(copy, true);
      reduced = copy.dump();
    }
    // Both results are complete before either text changes (the two may be one string).
    filter_json = std::move(full);
    if (write_public) public_json = std::move(reduced);
    return QZ_SUCCESS;
  } catch (const json::exception& e) {
    QZLOG(ERROR) << "ocured std::exception ," << e.what() << " : parse input_json failed, input_json:" << filter_json;
  } catch (...) {
    QZLOG(ERROR) << "ocured exception parse jsonfile failed, jsonfile:" << filter_json;
  }
  return QZ_E_FILE_INVALID;
}

template <typename T>
QZ_STATE GetFilterJsonValue(const std::string& filter_json, const std::string& key, T& value) {
  try {
    const json doc = ParseFirstJsonValue(filter_json);
    const Place place = PlaceOf(key);
    if (!HasPlace(doc, place, key)) {
      LogMissingPlace(place, key);
      return QZ_E_FILE_INVALID;
    }
    T read;
    if (place == Place::kTop) {
      read = doc.at(key).get<T>();
    } else {
      const json& container = doc.at(ContainerName(place));
      // A member missing from an existing container reads as null, which no number converts from.
      const bool missing = container.is_object() && !container.contains(key);
      read = missing ? json().get<T>() : container.at(key).get<T>();
    }
    value = read;
    return QZ_SUCCESS;
  } catch (const json::exception& e) {
    QZLOG(INFO) << "ocured std::exception ," << e.what() << " : parse input_json failed, input_key:" << key;
  } catch (...) {
    QZLOG(WARNING) << "ocured exception parse jsonfile failed, jsonfile:" << filter_json;
  }
  return QZ_E_FILE_INVALID;
}

template <typename T>
QZ_STATE SetFilterJsonValue(std::string& filter_json, const std::string& key, const T& value, bool default_mode) {
  try {
    json doc = ParseFirstJsonValue(filter_json);
    const Place place = PlaceOf(key);
    const json v = ToJsonValue(value);
    const bool has_place = HasPlace(doc, place, key);
    if (!default_mode && !has_place) {
      LogMissingPlace(place, key);
      return QZ_E_FILE_INVALID;
    }
    switch (place) {
      case Place::kSimple:
        // Default mode leaves an existing "filter_simple" alone, even one without "filter_level".
        if (!default_mode || !has_place) doc["filter_simple"]["filter_level"] = v;
        break;
      case Place::kModule:
        if (!default_mode || !has_place || !doc.at("filter_module").contains(key)) doc["filter_module"][key] = v;
        break;
      case Place::kTop:
        if (!default_mode || !has_place) doc[key] = v;
        break;
    }
    filter_json = doc.dump();
    return QZ_SUCCESS;
  } catch (const json::exception& e) {
    QZLOG(WARNING) << "ocured std::exception ," << e.what() << " : parse input_json failed, input_json:"
                   << filter_json;
  } catch (...) {
    QZLOG(WARNING) << "ocured exception parse jsonfile failed, jsonfile:" << filter_json;
  }
  return QZ_E_FILE_INVALID;
}

template <typename T>
bool findJsonValueByKey(const std::string& json_text, const std::string& key, T* value, bool presence_only) {
  try {
    const json doc = ParseWholeJsonText(json_text);
    if (!doc.is_object() || !doc.contains(key)) return false;
    if (presence_only) return true;
    const T read = doc.at(key).get<T>();
    if (value != nullptr) *value = read;
    return true;
  } catch (const std::exception& e) {
    QZLOG(ERROR) << "json:" << json_text << "key:" << key << "json pasrse rec exception: " << e.what();
  }
  return false;
}

template QZ_STATE GetFilterJsonValue<int>(const std::string&, const std::string&, int&);
template QZ_STATE GetFilterJsonValue<float>(const std::string&, const std::string&, float&);
template QZ_STATE SetFilterJsonValue<int>(std::string&, const std::string&, const int&, bool);
template QZ_STATE SetFilterJsonValue<float>(std::string&, const std::string&, const float&, bool);
template bool findJsonValueByKey<bool>(const std::string&, const std::string&, bool*, bool);
template bool findJsonValueByKey<double>(const std::string&, const std::string&, double*, bool);
template bool findJsonValueByKey<int64_t>(const std::string&, const std::string&, int64_t*, bool);

}  // namespace SQAPI
