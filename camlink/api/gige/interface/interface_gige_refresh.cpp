// The per-open reset and the device-information refresh of InterfaceGige, and the notices of the
// device object (reconnection, stream errors).
#include "capability/dotted_version.h"
#include "capability/map_lock.h"
#include "config.h"
#include "gige_registers.h"
#include "interface_gige.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// Firmware whose version tag (from the first '_') sorts before this date is older than the current
// capability texts describe.
constexpr const char* kNewFirmwareTag = "_231220";

}  // namespace

void InterfaceGige::init() {
  // A sync-frame thread of an earlier open must not outlive the device object it uses.
  streaming_.StopSyncThread();
  frames_.Reset();
  geometry_.Reset();
  {
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock());
    xyz_.Reset();
  }
  processing_.Reset();
  texts_.Reset();
  SetLastError("");
  {
    std::lock_guard<std::recursive_mutex> lock(api_mutex_);
    m_cap_file.clear();
    m_func_cap_file.clear();
  }
  {
    std::lock_guard<std::mutex> lock(capabilities_.filter_json_lock());
    m_filter_file.clear();
    m_filter_func.clear();
  }
  is_connected_ = true;
  image_error_count_ = 0;
  {
    MapLock lock(int_capability_mutex_);
    int_capability_.clear();
  }
  {
    MapLock lock(float_capability_mutex_);
    float_capability_.clear();
  }
  {
    std::lock_guard<std::recursive_mutex> lock(api_mutex_);
    frame_info_ = FrameInfo{};
    frame_info_ext_ = FrameInfoExt{};
    frame_info_.ext_info = &frame_info_ext_;
  }
  SetFrameCallback(nullptr, nullptr);

  std::shared_ptr<DeviceGige> previous;
  {
    std::lock_guard<std::mutex> lock(device_mutex_);
    previous = std::move(device_);
  }
  if (previous) {
    // The object goes when the last call that holds it returns; its destructor closes it.
    previous.reset();
    QZLOG(INFO) << device_name_ << " delete device when OpenDevice";
  }
}

QZ_STATE InterfaceGige::update_deviceinfo() { return Refresh(false); }

QZ_STATE InterfaceGige::Refresh(bool at_open) {
  static RepeatLogSite missing_site;
  QZLOG(DEBUG) << "update_deviceinfo";
  const std::shared_ptr<DeviceGige> device = Device();
  if (!RepeatLogCheck(QZ_LOG_PLACE, missing_site, device != nullptr,
                      [this] { return "update_deviceinfo " + device_name_ + " device is NULL"; })) {
    return QZ_E_INPUT_ILLEGAL;
  }
  DeviceInfo info = device->device_info();
  // The device name and type are set at open only: other threads read them without a lock.
  if (at_open) {
    device_type_ = info.device_type;
    device_name_ = info.GetDeviceName(false);
  }

  struct Text {
    unsigned int address;
    std::string* text;
    const char* failure;
  };
  std::string cap, func, filter;
  const Text texts[] = {
      {reg::CAPABILITY_ADDR, &cap, " open success, but get param capability file from devmem err!"},
      {reg::FUNC_CAPABILITY_ADDR, &func, " open success, but get func capability file from devmem err!"},
      {reg::FILTER_MEM_ADDR, &filter, " open success, but get filterfile from devmem err!"},
  };
  for (const Text& t : texts) {
    if (!device->operate_file_from_devmem(t.address, *t.text, true) || t.text->empty()) {
      QZLOG(ERROR) << device_name_ << t.failure;
    }
  }
  if (!Config::GetInstance().OnlyCheckJsonFile(filter)) {
    filter = "{}";
    QZLOG(WARNING) << " filter json is illegal from device, so init m_filter_file:";
  }
  {
    std::lock_guard<std::recursive_mutex> lock(api_mutex_);
    m_cap_file = cap;
    m_func_cap_file = func;
  }
  {
    std::lock_guard<std::mutex> lock(capabilities_.filter_json_lock());
    m_filter_file = filter;
  }

  const size_t underscore = info.firmware_ver.find('_');
  const std::string tag = underscore == std::string::npos ? std::string() : info.firmware_ver.substr(underscore);
  if (tag.empty() || FirmwareTagBefore(tag, kNewFirmwareTag)) capabilities_.clear_new_firmware();

  InitCapilityList();

  QZ_STATE result = init_process_mv_up(tag);
  if (result != QZ_SUCCESS) return result;
  result = UpdateParams(true, 0);
  unsigned int mode = 0;
  device->get_one_param(QZ_INT_ALGORITHM_MODE, mode, true);
  frames_.set_algor_mode(static_cast<int>(mode));
  if (mode == 1 || mode == 4) {
    unsigned int io_result = frames_.avoid_io_result();
    device->operate_register(reg::AVOID_IO_RESULT_REG, io_result, true);
    frames_.set_avoid_io_result(io_result);
  }
  if (device_type_ == 4002) InitDepthDataType();
  // A refresh that completed without the processing library answers 25: the camera is usable and
  // its frames go out unprocessed.
  if (result == QZ_SUCCESS) result = processing_.SetUp();
  return result;
}

void InterfaceGige::reconnect_func(bool connected) {
  if (!connected) {
    is_connected_ = false;
    SetLastError(" reconnecting ");
    SetStatus(3);
    return;
  }
  const QZ_STATE refreshed = update_deviceinfo();
  if (refreshed != QZ_SUCCESS && refreshed != QZ_W_LOAD_DATAFUSELIB_ERROR) {
    QZLOG(ERROR) << device_name_ << " update device info failed after reconnect success";
    return;
  }
  is_connected_ = true;
  SetLastError("success, no error.");
  SetStatus(4);
}

void InterfaceGige::set_stream_process_error_cb(int image_type, int state, void* user) {
  if (auto* self = static_cast<InterfaceGige*>(user)) self->streaming_.set_stream_process_error(image_type, state);
}

}  // namespace SQAPI
