// Operations on the camera's JSON texts (intrinsics, on-board application parameters) and on plain files.
#pragma once

#include <string>

namespace SQAPI {

// One process-wide object without state; every operation works only on its arguments.
class Config {
 public:
  static constexpr int kMaxIntrValues = 18;

  static Config& GetInstance();

  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Reads the numeric elements of the array under key into values (room for 18), packed from 0, and
  // sets count. 0 read; -2 no such array (values and count untouched); -1 the text is not JSON.
  int GetIntrJsonValue(std::string& json, std::string key, float* values, int& count);

  // Sets "map_name" to map_name when map_name is one of the '#'-separated names of all_map_names.
  // True when the text was changed.
  bool ModifyLocationJsonFile(std::string& json, std::string map_name, std::string all_map_names);

  // Sets "ZoneIndex" to zone_index when "Zones" holds a member of that number. True when changed.
  bool ModifyObstacleJsonFile(std::string& json, int zone_index);

  // True when the whole text is one well-formed JSON value.
  bool OnlyCheckJsonFile(const std::string& json);

  // write: the file at path is created or emptied and holds exactly text. Otherwise text becomes the
  // whole content of the file (unchanged on failure). 0 done, -1 failed.
  int OperateFileString(std::string& text, std::string& path, bool write);

 private:
  Config() = default;
};

}  // namespace SQAPI
