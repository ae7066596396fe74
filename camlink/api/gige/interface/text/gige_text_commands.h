// Texts of the GigE interface that live in device memory: the cached texts of the string features
// 4005 (algorithm parameters), 4006 (algorithm version), 4007 (device OS version) and 4104 (location
// map names), the device JSON texts and parameter files (gige_device_texts.cpp), the text commands
// of SpecialControl (gige_special_control.cpp) and the camera settings and uploads
// (gige_camera_settings.cpp, outer-class operations).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "qz_camera_types.h"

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

  // The filter text to the camera (exactly its bytes) and, once written, into the owner's filter
  // text. False without an open device, for a text that is not JSON or when the camera refuses it.
  bool SetJsonString(const std::string& text);
  // The application text (4005) to the camera and into its cached text; any other id writes
  // nothing and answers whether the text is JSON.
  bool SetConfigJsonParams(int id, const std::string& text);
  // The owner's filter text into the parameter folder's "filter.json" (the working folder's when
  // no folder is set). False when the file is not written.
  bool SaveJsonConf();
  // Keeps folder as the parameter folder and writes the calibration texts of the two camera units
  // into folder + "tof1.json" and folder + "tof2.json". 0; -10 a text not read (no file written);
  // -16 a file not written; the gate's code without an open device.
  QZ_STATE SetParamPath(const std::string& folder);
  // The text commands of the on-board applications.
  QZ_STATE SpecialControl(const std::string& command, void* value);

 private:
  // The commands of SpecialControl by the application they drive (gige_special_control.cpp).
  QZ_STATE ObstacleCommand(const std::string& command, void* value, int mode);
  QZ_STATE LocationCommand(const std::string& command, void* value, int mode);
  QZ_STATE ApplicationCommand(void* value);
  QZ_STATE TriggerCommand(const std::string& command, void* value);
  // One block of bytes (pose, odometry) to device memory: 0, or -1 with the error line.
  QZ_STATE WriteBlock(unsigned int address, const void* value, size_t length, const char* what);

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
