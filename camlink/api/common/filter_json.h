// Edits of a camera's filter-settings JSON text and reads of top-level members of any JSON text.
#pragma once

#include <cstdint>
#include <string>

#include "qz_camera_types.h"

namespace SQAPI {

// Normalises the filter text for the key "filter_func" (any other key: 0, nothing changed): drops
// "det_area", "rm_area" and the filter functions of the removal list, completes the list of filter
// functions with their defaults when complete_list is set, and writes the public text (every filter
// function removed) when write_public is set. filter_json and public_json may be the same string.
// 0, or -16 with every text unchanged.
QZ_STATE OperateFilterStringValue(std::string& filter_json, const std::string& key, std::string& public_json,
                                  bool write_public, bool complete_list);

// Reads one numeric member. "filter_level" lives in "filter_simple", the four module levels in
// "filter_module", every other key at the top level. The value is written only on 0; else -16.
// Provided for int and float.
template <typename T>
QZ_STATE GetFilterJsonValue(const std::string& filter_json, const std::string& key, T& value);

// Writes one numeric member, located as for GetFilterJsonValue. default_mode only adds what is missing;
// plain mode overwrites and needs the member's container (top level: the member itself). The text is
// replaced, in compact form, only on 0; else -16. Provided for int and float.
template <typename T>
QZ_STATE SetFilterJsonValue(std::string& filter_json, const std::string& key, const T& value, bool default_mode);

// True when the strictly parsed text is an object with the top-level member key and, unless
// presence_only, the member converted to T and was stored. Provided for bool, double and int64_t.
template <typename T>
bool findJsonValueByKey(const std::string& json, const std::string& key, T* value, bool presence_only);

extern template QZ_STATE GetFilterJsonValue<int>(const std::string&, const std::string&, int&);
extern template QZ_STATE GetFilterJsonValue<float>(const std::string&, const std::string&, float&);
extern template QZ_STATE SetFilterJsonValue<int>(std::string&, const std::string&, const int&, bool);
extern template QZ_STATE SetFilterJsonValue<float>(std::string&, const std::string&, const float&, bool);
extern template bool findJsonValueByKey<bool>(const std::string&, const std::string&, bool*, bool);
extern template bool findJsonValueByKey<double>(const std::string&, const std::string&, double*, bool);
extern template bool findJsonValueByKey<int64_t>(const std::string&, const std::string&, int64_t*, bool);

}  // namespace SQAPI
