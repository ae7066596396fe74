// The device JSON texts written back to the camera, and the host files of the parameter folder.
#include <fstream>
#include <string>

#include "config.h"
#include "feature_names.h"
#include "gige_registers.h"
#include "gige_text_commands.h"
#include "interface_gige.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

constexpr const char* kFilterFileName = "filter.json";

}  // namespace

// The text is checked as JSON and written to device memory before it is cached; a failed check or
// write leaves m_filter_file as it was, and the cache is updated under the filter lock.
bool GigeTextCommands::SetJsonString(const std::string& text) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "SetJsonString", kCheckPresent | kCheckOpen, device) != QZ_SUCCESS) {
    return false;
  }
  if (!Config::GetInstance().OnlyCheckJsonFile(text)) return false;
  std::string bytes = text;
  if (!device->operate_file_from_devmem(reg::FILTER_MEM_ADDR, bytes, false)) {
    QZLOG(ERROR) << owner_.device_name_ << " set filterfile to devmem err!";
    return false;
  }
  std::lock_guard<std::mutex> lock(owner_.capabilities_.filter_json_lock());
  owner_.m_filter_file = text;
  return true;
}

bool GigeTextCommands::SetConfigJsonParams(int id, const std::string& text) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (owner_.Guard(QZ_LOG_PLACE, sites, "SetConfigJsonParams", kCheckPresent | kCheckOpen, device) != QZ_SUCCESS) {
    return false;
  }
  if (!Config::GetInstance().OnlyCheckJsonFile(text)) return false;
  // A valid text for any other id answers true without writing to the device or the cache.
  if (id != QZ_STRING_ALGORITHM_PARAMS) return true;
  std::string bytes = text;
  if (!device->operate_file_from_devmem(reg::ALGOR_PARAM_ADDR, bytes, false)) {
    QZLOG(ERROR) << owner_.device_name_ << " operate_file_from_devmem err, cmd:" << FeatureText(id);
    return false;
  }
  std::lock_guard<std::mutex> lock(text_mutex_);
  algor_params_ = text;
  return true;
}

// The folder is read under api_mutex_ and joined with no separator, so it must end in one: "/p/"
// gives "/p/filter.json". The filter lock is held across the write, so the text cannot change
// mid-file.
bool GigeTextCommands::SaveJsonConf() {
  std::string folder;
  {
    std::lock_guard<std::recursive_mutex> lock(owner_.api_mutex_);
    folder = owner_.param_path_;
  }
  const std::string path = folder + kFilterFileName;
  std::lock_guard<std::mutex> lock(owner_.capabilities_.filter_json_lock());
  std::ofstream out(path, std::ios::trunc);
  if (out.is_open()) out << owner_.m_filter_file;
  out.close();
  // A file that could not be opened also fails good(), so that case returns false too.
  if (!out.good()) {
    QZLOG(ERROR) << owner_.device_name_ << " SaveJsonConf failed, path:" << path;
    return false;
  }
  return true;
}

// The folder is stored before the guard, so it is kept (for SaveJsonConf) even when the device
// check fails.
QZ_STATE GigeTextCommands::SetParamPath(const std::string& folder) {
  {
    std::lock_guard<std::recursive_mutex> lock(owner_.api_mutex_);
    owner_.param_path_ = folder;
  }
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = owner_.Guard(QZ_LOG_PLACE, sites, "SetParamPath", kCheckPresent | kCheckOpen, device);
  if (checked != QZ_SUCCESS) return checked;

  std::string name1 = folder + "tof1.json";
  std::string name2 = folder + "tof2.json";
  std::string text1, text2;
  // Both texts are read before either file is written, so a failed read writes no file; both files
  // are then written even if the first write fails.
  if (device->operate_camera_intr(text1, 0, true) != QZ_SUCCESS) return QZ_E_GET_DEVICEINFO_ERROR;
  if (device->operate_camera_intr(text2, 1, true) != QZ_SUCCESS) return QZ_E_GET_DEVICEINFO_ERROR;
  Config& config = Config::GetInstance();
  const int first = config.OperateFileString(text1, name1, true);
  const int second = config.OperateFileString(text2, name2, true);
  return first == 0 && second == 0 ? QZ_SUCCESS : QZ_E_FILE_INVALID;
}

}  // namespace SQAPI
