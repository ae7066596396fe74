/*
 * Edits, checks and moves the camera's JSON texts and files through one process-wide Config
 * object. The reading operations parse only the first JSON value of the text, while
 * OnlyCheckJsonFile parses the whole text, so trailing content fails only there. Both Modify calls
 * pass a lambda to EditJsonText that checks the document and sets one existing member; a refused
 * edit leaves the caller's text untouched. Every exception is caught and logged together with the
 * input text, then reported as false or -1.
 */
#include "config.h"

#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "json_read.h"
#include "qz_log.h"

namespace SQAPI {

using nlohmann::json;

namespace {

constexpr char kMapNameSeparator = '#';

// A zero byte counts as padding too, so a listed name followed by zero bytes still matches.
bool IsPadding(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// The list holds the camera's map names separated by '#'; a name is taken only when it equals one of them.
bool IsListedMapName(const std::string& name, const std::string& all_names) {
  // An empty name is refused up front, because an empty piece, as in "a##b" or after a trailing
  // '#', would otherwise match it.
  if (name.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = all_names.find(kMapNameSeparator, start);
    size_t first = start;
    size_t last = end == std::string::npos ? all_names.size() : end;
    while (first < last && IsPadding(all_names[first])) ++first;
    while (last > first && IsPadding(all_names[last - 1])) --last;
    // Only the list pieces are trimmed: for the list "lab# hall\n", the name "hall" matches, but "
    // hall" does not.
    if (all_names.compare(first, last - first, name) == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// Reads the first value of the text, lets edit change it and, when edit says so, replaces the text
// with the compact serialisation. Parse and type errors leave the text and answer false.
template <typename Edit>
bool EditJsonText(std::string& json_text, Edit edit) {
  try {
    json doc = ParseFirstJsonValue(json_text);
    if (!edit(doc)) return false;
    json_text = doc.dump();
    return true;
  } catch (const std::exception& e) {
    QZLOG(ERROR) << "ocured std::exception ," << e.what() << " : parse input_json failed, input_json:" << json_text;
  } catch (...) {
    QZLOG(ERROR) << "ocured exception parse jsonfile failed, jsonfile:" << json_text;
  }
  return false;
}

}  // namespace

Config& Config::GetInstance() {
  // A function-local static is built on the first call, and the language makes that first
  // construction run once even across threads.
  static Config instance;
  return instance;
}

int Config::GetIntrJsonValue(std::string& json_text, std::string key, float* values, int& count) {
  try {
    const json doc = ParseFirstJsonValue(json_text);
    // values is checked only after parsing, so unparsable text answers -1 even with a null values
    // pointer.
    if (values == nullptr || !doc.is_object()) return -2;
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_array()) return -2;
    // count is reset only after the array is found; non-numbers are skipped without taking a slot,
    // and numbers past the 18th are ignored. For example, [1,"x",2.5] gives values 1 and 2.5 with
    // count 2.
    count = 0;
    for (const json& element : *it) {
      if (element.is_number() && count < kMaxIntrValues) values[count++] = element.get<float>();
    }
    return 0;
  } catch (const std::exception& e) {
    QZLOG(ERROR) << "occured std::exception ," << e.what() << " : parse input_json failed, input_json:" << json_text;
  } catch (...) {
    QZLOG(ERROR) << "occured exception parse jsonfile failed, jsonfile:" << json_text;
  }
  return -1;
}

bool Config::ModifyLocationJsonFile(std::string& json_text, std::string map_name, std::string all_map_names) {
  // The name is checked against the list before any parsing, so an unlisted name fails without
  // touching the text.
  if (!IsListedMapName(map_name, all_map_names)) {
    QZLOG(ERROR) << " not find set_map_name:" << map_name << " in all_map_name:" << all_map_names;
    return false;
  }
  return EditJsonText(json_text, [&map_name](json& doc) {
    // Only an existing "map_name" is replaced; the member is never added.
    if (!doc.is_object() || !doc.contains("map_name")) return false;
    doc["map_name"] = map_name;
    return true;
  });
}

bool Config::ModifyObstacleJsonFile(std::string& json_text, int zone_index) {
  return EditJsonText(json_text, [zone_index](json& doc) {
    if (!doc.is_object() || !doc.contains("Zones") || !doc.contains("ZoneIndex")) return false;
    const json& zones = doc.at("Zones");
    // Zone members are keyed by the number's decimal text, so zone_index 3 needs "Zones": {"3":
    // ...}. A "Zones" that is not an object is refused.
    if (!zones.is_object() || !zones.contains(std::to_string(zone_index))) return false;
    doc["ZoneIndex"] = zone_index;
    return true;
  });
}

bool Config::OnlyCheckJsonFile(const std::string& json_text) {
  try {
    ParseWholeJsonText(json_text);
    return true;
  } catch (const std::exception& e) {
    QZLOG(ERROR) << "ocured std::exception ," << e.what() << " : parse jsonfile failed, jsonfile:" << json_text;
  } catch (...) {
    QZLOG(ERROR) << "ocured exception parse jsonfile failed, jsonfile:" << json_text;
  }
  return false;
}

// Files are read and written byte for byte: an uploaded file must reach the camera unchanged.
int Config::OperateFileString(std::string& text, std::string& path, bool write) {
  try {
    if (write) {
      // trunc empties an existing file before anything is written.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      if (!out) {
        QZLOG(ERROR) << "can't open file for writing, input_path:" << path;
        return -1;
      }
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      // Closing flushes, so checking the stream after close also catches an error that only shows
      // at the flush.
      out.close();
      if (!out) {
        QZLOG(ERROR) << "write file failed, input_path:" << path;
        return -1;
      }
      return 0;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      QZLOG(ERROR) << "can't open file for reading, input_path:" << path;
      return -1;
    }
    std::string content;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) content.append(block, static_cast<size_t>(in.gcount()));
    // Reaching the end of the file sets eofbit and failbit, which is expected; only badbit counts
    // as a read failure.
    if (in.bad()) {
      QZLOG(ERROR) << "read file failed, input_path:" << path;
      return -1;
    }
    // text is replaced only after the whole file was read, so any failure above leaves it
    // unchanged.
    text = std::move(content);
    return 0;
  } catch (const std::exception& e) {
    QZLOG(ERROR) << "occured std::exception ," << e.what() << " input_string:" << text << ", input_path:" << path;
  } catch (...) {
    QZLOG(ERROR) << "occured exception ," << " input_string:" << text << ", input_path:" << path;
  }
  return -1;
}

}  // namespace SQAPI
