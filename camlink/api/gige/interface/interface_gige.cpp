#include "interface_gige.h"

#include <utility>

#include "qz_log.h"

namespace SQAPI {

DeviceGigeFactory DefaultDeviceGigeFactory() {
  return [](int device_type, int privilege) { return std::make_unique<DeviceGige>(device_type, privilege); };
}

InterfaceGige::InterfaceGige(DeviceGigeFactory device_factory) : device_factory_(std::move(device_factory)) {}

InterfaceGige::~InterfaceGige() = default;

std::shared_ptr<DeviceGige> InterfaceGige::Device() {
  std::lock_guard<std::mutex> lock(device_mutex_);
  return device_;
}

QZ_STATE InterfaceGige::OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip,
                                   bool /*flag*/, int privilege) {
  std::lock_guard<std::mutex> lock(open_close_mutex_);
  std::shared_ptr<DeviceGige> previous;
  {
    std::lock_guard<std::mutex> device_lock(device_mutex_);
    previous = std::move(device_);
  }
  if (previous) {
    // The object goes when the last call that holds it returns; its destructor closes it.
    previous.reset();
    QZLOG(INFO) << device_name_ << " delete device when OpenDevice";
  }

  std::shared_ptr<DeviceGige> device = device_factory_ ? device_factory_(type, privilege) : nullptr;
  if (!device) return RefuseOpen(ip, port, " device is NULL");
  {
    std::lock_guard<std::mutex> device_lock(device_mutex_);
    device_ = device;
  }
  const QZ_STATE result = device->open(ip, port, local_ip);
  if (result != QZ_SUCCESS) return result;

  // The information refresh, the callbacks bound into the device object, the status and the
  // sync-frame thread complete an open; they come with the interface's parts.
  device->close();
  return RefuseOpen(ip, port, " device information refresh is not available");
}

QZ_STATE InterfaceGige::RefuseOpen(const std::string& ip, int port, const char* what) {
  const std::string text = "OpenDevice " + ip + ":" + std::to_string(port) + what;
  SetLastError(text);
  QZLOG(ERROR) << text;
  return QZ_E_DEVICE_INIT_FAILED;
}

void InterfaceGige::Close() {
  std::lock_guard<std::mutex> lock(open_close_mutex_);
  QZLOG(DEBUG) << "Close";
  const std::shared_ptr<DeviceGige> device = Device();
  if (!device) return;
  device->close();
  StampCloseTime();
}

QZ_STATE InterfaceGige::SetCameraInfo(std::string, std::string, std::string, std::string, std::string,
                                      std::string) {
  QZLOG(ERROR) << device_name_ << " device is NULL";
  return QZ_E_INPUT_ILLEGAL;
}

}  // namespace SQAPI
