/*
 * Implements the outer interface: opening and closing the device object, the guard checks in front
 * of device operations, and slots that forward to the device object or to a part. Every operation
 * takes its own shared_ptr copy of device_ through Device(), so an open that replaces device_
 * cannot destroy the object during another thread's call. OpenDevice runs these steps in order:
 * reset, create, publish, open, bind callbacks, refresh, status 1, sync thread. CloseLocked runs:
 * close the device, stop the thread, drop callbacks, status 0, release memory, stamp the close
 * time.
 */
#include "interface_gige.h"

#include <utility>

#include "qz_log.h"
#include "state_texts.h"

namespace SQAPI {

DeviceGigeFactory DefaultDeviceGigeFactory() {
  // The factory returns a unique_ptr, which OpenDevice turns into a shared_ptr.
  return [](int device_type, int privilege) { return std::make_unique<DeviceGige>(device_type, privilege); };
}

// An empty factory is accepted; every OpenDevice then refuses with " device is NULL".
InterfaceGige::InterfaceGige(DeviceGigeFactory device_factory) : device_factory_(std::move(device_factory)) {}

InterfaceGige::~InterfaceGige() {
  // The worker threads end before the device object goes (Close has normally ended them already).
  streaming_.StopSyncThread();
  streaming_.UnRegisterStatusCallback();
}

// The lock is held only while device_ is copied.
std::shared_ptr<DeviceGige> InterfaceGige::Device() {
  std::lock_guard<std::mutex> lock(device_mutex_);
  return device_;
}

// The checks run in the order present, open, connected, and the first one that fails decides the
// code. device is assigned first, so the caller gets it even when a check fails.
QZ_STATE InterfaceGige::Guard(const LogPlace& place, GuardSites& sites, const char* operation, int checks,
                              std::shared_ptr<DeviceGige>& device, QZ_STATE missing_code) {
  device = Device();
  if ((checks & kCheckPresent) &&
      !GuardCheckAt(place, sites.present, device != nullptr, operation, device_name_, " device is NULL")) {
    return missing_code;
  }
  // Even when kCheckPresent is not requested, a null device stops here, without logging, because
  // the later checks dereference it.
  if (!device) return missing_code;
  if ((checks & kCheckOpen) &&
      !GuardCheckAt(place, sites.open, device->is_opened(), operation, device_name_, " device not open")) {
    return QZ_E_DEVICE_NOT_CONNECTED;
  }
  if ((checks & kCheckConnected) &&
      !GuardCheckAt(place, sites.connected, is_connected_, operation, device_name_, " device is reconnecting")) {
    return QZ_E_RECONNECTING;
  }
  return QZ_SUCCESS;
}

// exchange makes sure only the caller that clears a set flag writes the ERROR line, even under
// concurrent failures. Every failure still overwrites the last error.
QZ_STATE InterfaceGige::GuardRemembering(const char* operation, GuardFlags& flags, int checks,
                                         std::shared_ptr<DeviceGige>& device, QZ_STATE missing_code) {
  const auto check = [&](std::atomic<bool>& flag, bool passed, const char* message) {
    if (passed) {
      flag = true;
      return true;
    }
    const std::string line = std::string(operation) + " " + device_name_ + message;
    QZLOG(DEBUG) << line;
    if (flag.exchange(false)) QZLOG(ERROR) << line;
    SetLastError(device_name_ + message);
    return false;
  };
  device = Device();
  if ((checks & kCheckPresent) && !check(flags.present, device != nullptr, " device is NULL")) return missing_code;
  if (!device) return missing_code;
  if ((checks & kCheckOpen) && !check(flags.open, device->is_opened(), " device not open")) {
    return QZ_E_DEVICE_NOT_CONNECTED;
  }
  if ((checks & kCheckConnected) && !check(flags.connected, is_connected_, " device is reconnecting")) {
    return QZ_E_RECONNECTING;
  }
  return QZ_SUCCESS;
}

void InterfaceGige::SetStatus(int status) {
  std::lock_guard<std::mutex> lock(status_mutex_);
  camera_status_.camera_status = status;
}

QZ_STATE InterfaceGige::OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip,
                                   bool /*flag*/, int privilege) {
  // The whole open runs under this lock. A Close from another thread waits until the open has
  // finished or been undone.
  std::lock_guard<std::mutex> lock(open_close_mutex_);
  // init runs before the new object is made; it ends a running sync thread before the old device
  // object is released.
  init();

  std::shared_ptr<DeviceGige> device = device_factory_ ? device_factory_(type, privilege) : nullptr;
  if (!device) return RefuseOpen(ip, port, " device is NULL");
  {
    // device_ is published before the open, so a failed open leaves this closed object in place,
    // with no callbacks and no thread.
    std::lock_guard<std::mutex> device_lock(device_mutex_);
    device_ = device;
  }
  const QZ_STATE opened = device->open(ip, port, local_ip);
  if (opened != QZ_SUCCESS) {
    SetOpenFailure(ip + " open_dev failed," + StateText(opened));
    return opened;
  }

  // Callbacks are bound only after a successful open. They capture this, and the device object is
  // held by a member, so it goes with the interface.
  device->set_reconnect_callback([this](bool connected, void*) { reconnect_func(connected); }, this);
  device->set_stream_error_cb(&InterfaceGige::set_stream_process_error_cb, this);

  // Refresh(true) also takes over the device name and type.
  const QZ_STATE refreshed = Refresh(true);
  // Without the processing library the camera is open and usable; frames go out unprocessed.
  if (refreshed != QZ_SUCCESS && refreshed != QZ_W_LOAD_DATAFUSELIB_ERROR) {
    // The lock is already held, so the lock-free CloseLocked is used here; Close would block on
    // the non-recursive mutex.
    CloseLocked();
    SetOpenFailure(ip + " update_deviceinfo failed," + StateText(refreshed));
    return refreshed;
  }
  SetStatus(1);
  // Status 1 and the sync thread are set only after a refresh that returned 0 or 25, and that code
  // is returned.
  streaming_.StartSyncThread(device->device_info().remoteip);
  return refreshed;
}

void InterfaceGige::SetOpenFailure(const std::string& text) {
  // A reason a step of the open wrote itself is kept.
  const std::string current = GetLastError();
  // The text "success, no error." counts as no error, so it is replaced.
  if (current.empty() || current == "success, no error.") SetLastError(text);
}

QZ_STATE InterfaceGige::RefuseOpen(const std::string& ip, int port, const char* what) {
  // The text reads "OpenDevice " + ip + ":" + port followed by what, with no separator before
  // what.
  const std::string text = "OpenDevice " + ip + ":" + std::to_string(port) + what;
  SetLastError(text);
  QZLOG(ERROR) << text;
  return QZ_E_DEVICE_INIT_FAILED;
}

void InterfaceGige::Close() {
  std::lock_guard<std::mutex> lock(open_close_mutex_);
  CloseLocked();
}

void InterfaceGige::CloseLocked() {
  QZLOG(DEBUG) << "Close";
  const std::shared_ptr<DeviceGige> device = Device();
  // Without a device object nothing happens, and the status and callbacks are left unchanged.
  if (!device) return;
  device->close();
  if (streaming_.SyncThreadRunning()) {
    QZLOG(INFO) << device_name_ << " close sync_frame_thread";
    streaming_.StopSyncThread();
  }
  UnRegistCallback();
  SetStatus(0);
  UnRegisterStatusCallback();
  ReleaseFrameMemory(*device);
  StampCloseTime();
}

void InterfaceGige::ReleaseFrameMemory(DeviceGige& device) {
  // The objects stay until the registry's collector deletes them; their image memory goes now.
  device.release_frame_memory();
  frames_.Reset();
  {
    // Both locks are held so that readers of the points of 6020 and of the ray tables never see
    // the tables gone while the XYZ buffer remains. Other code taking both must use this same
    // order.
    std::lock_guard<std::mutex> lock3d(frames_.image_3d_lock_);  // the points of id 6020
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock());
    geometry_.ReleaseTables();
    xyz_.Reset();
  }
  processing_.Reset();
}

bool InterfaceGige::IsOpened() {
  // The sites are function-static and therefore shared by every interface instance.
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (Guard(QZ_LOG_PLACE, sites, "IsOpened", kCheckPresent, device) != QZ_SUCCESS) return false;
  return device->is_opened();
}

bool InterfaceGige::IsStarted() {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  if (Guard(QZ_LOG_PLACE, sites, "IsStarted", kCheckPresent, device) != QZ_SUCCESS) return false;
  // While reconnecting, the answer is false without asking the device object.
  if (!is_connected_) return false;
  return device->is_started();
}

bool InterfaceGige::GetDeviceInfo(DeviceInfo& info) {
  // No open check is made here: a present but closed device object still answers its last record.
  if (const std::shared_ptr<DeviceGige> device = Device()) {
    info = device->device_info();
    return true;
  }
  const std::string text = "GetDeviceInfo" + device_name_ + " dev not open!!";
  SetLastError(text);
  QZLOG(ERROR) << text;
  return false;
}

int InterfaceGige::GetLastErrorCode() {
  const std::shared_ptr<DeviceGige> device = Device();
  return device ? device->get_last_error_code() : QZ_E_DEVICE_NOT_FOUND;
}

bool InterfaceGige::GetAttribute(int key, int* value) {
  auto guard = MakeReadGuard(attributes_guard_);
  const auto it = attributes_.find(key);
  if (it == attributes_.end()) return false;
  if (value) *value = it->second;
  return true;
}

bool InterfaceGige::IsStreamKindActive(int kind) {
  const std::shared_ptr<DeviceGige> device = Device();
  if (!device || !device->is_opened()) return false;
  const DeviceInfo info = device->device_info();
  // Index 31 holds the 3-D sensor status and index 30 the 2-D status; 0 means no fault. Any other
  // kind is false.
  if (kind == 0) return info.system_status[31] == 0;  // tofsensor_status, bit 0
  if (kind == 1) return info.system_status[30] == 0;  // rgbsensor_status, bit 1
  return false;
}

std::string& InterfaceGige::GetFileFromDeviceByMem(int id) { return texts_.GetFileFromDeviceByMem(id); }

QZ_STATE InterfaceGige::CaptureOnce(int type, std::vector<unsigned char>& data) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = Guard(QZ_LOG_PLACE, sites, "CaptureOnce", kCheckPresent | kCheckOpen | kCheckConnected, device);
  if (checked != QZ_SUCCESS) return checked;
  return device->capture_pri_frame(type, data);
}

QZ_STATE InterfaceGige::FirmwareUpgrade(const std::string& file) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  // The open check is left out, and a missing device answers QZ_E_DEVICE_NOT_CONNECTED instead of
  // the default code.
  const QZ_STATE checked = Guard(QZ_LOG_PLACE, sites, "FirmwareUpgrade", kCheckPresent | kCheckConnected, device,
                                 QZ_E_DEVICE_NOT_CONNECTED);
  if (checked != QZ_SUCCESS) return checked;
  return device->firmwareupgrade(file);
}

QZ_STATE InterfaceGige::GetFileFromDeviceByTcp(int identifier, const char* path) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = Guard(QZ_LOG_PLACE, sites, "GetFileFromDeviceByTcp", kCheckPresent | kCheckOpen, device);
  if (checked != QZ_SUCCESS) return checked;
  return device->download_file(path, identifier, 0);
}

QZ_STATE InterfaceGige::OperCustomMem(int write_or_read, unsigned start_addr, unsigned char** data, unsigned& size,
                                      bool user_data) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = Guard(QZ_LOG_PLACE, sites, "OperCustomMem", kCheckPresent | kCheckOpen, device);
  if (checked != QZ_SUCCESS) return checked;
  // The device object's boolean answer maps to QZ_SUCCESS or the generic QZ_ERROR.
  return device->oper_custom_mem(write_or_read, start_addr, data, size, user_data) ? QZ_SUCCESS : QZ_ERROR;
}

QZ_STATE InterfaceGige::OperCustomReg(int sensor_type, int write_or_read, unsigned& address, unsigned& value) {
  static GuardSites sites;
  std::shared_ptr<DeviceGige> device;
  const QZ_STATE checked = Guard(QZ_LOG_PLACE, sites, "OperCustomReg", kCheckPresent | kCheckOpen, device);
  if (checked != QZ_SUCCESS) return checked;
  return device->oper_custom_reg(sensor_type, write_or_read, address, value) ? QZ_SUCCESS : QZ_ERROR;
}

void InterfaceGige::UnRegistCallback() { streaming_.UnRegistCallback(); }

void InterfaceGige::UnRegisterStatusCallback() { streaming_.UnRegisterStatusCallback(); }

void InterfaceGige::SetPtp(std::shared_ptr<Ptp> ptp) {
  // Without a device object, the Ptp pointer is dropped.
  if (const std::shared_ptr<DeviceGige> device = Device()) device->set_ptp(ptp);
}

QZ_STATE InterfaceGige::GetIntValue(int id, QzIntValueInfo* value, bool cached_only) {
  return capabilities_.GetIntValue(id, value, cached_only);
}

// cached_only is ignored for float and bool reads; they always go to the capability part's
// ordinary read.
QZ_STATE InterfaceGige::GetFloatValue(int id, QzFloatValueInfo* value, bool /*cached_only*/) {
  return capabilities_.GetFloatValue(id, value);
}

QZ_STATE InterfaceGige::GetBoolValue(int id, bool* value, bool /*cached_only*/) {
  return capabilities_.GetBoolValue(id, value);
}

QZ_STATE InterfaceGige::GetStringValue(int id, char** value) { return capabilities_.GetStringValue(id, value); }

bool InterfaceGige::GetOneParam(int id, unsigned& value) { return capabilities_.GetOneParam(id, value); }

QZ_STATE InterfaceGige::SetCapability(int id, unsigned value) { return capabilities_.SetCapability(id, value); }

}  // namespace SQAPI
