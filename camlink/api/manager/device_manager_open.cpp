// Opening devices: pick the list record, create the family's interface, open it, register it.
#include <cstdlib>

#include "device_manager.h"
#include "interface_gige.h"
#include "interface_varrik.h"
#include "qz_camera_api.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// The second family's device type, opened through InterfaceVarrik.
constexpr int kVarrikType = 5001;

// These types are refused only for a new open; an interface already registered under the handle is
// reopened whatever its type.
bool RefusedType(int type) { return type == 1002 || type == 3002 || type == 4001; }
// QZ_W_LOAD_DATAFUSELIB_ERROR still counts as an opened device.
bool OpenSucceeded(int result) { return result == QZ_SUCCESS || result == QZ_W_LOAD_DATAFUSELIB_ERROR; }

// The last-error text of a failed open: the interface's reason, never an empty or a success text.
std::string FailureText(const std::string& reason, const std::string& ip, int result) {
  // Falls back to the ip and the state text when the reason is empty or is the success text.
  if (!reason.empty() && reason != "success, no error.") return reason;
  return ip + " open_dev failed," + SqGetErrorStateString(result);
}

}  // namespace

void DeviceManager::SetInterfaceFactory(InterfaceFactory factory) {
  std::lock_guard<std::mutex> lock(factory_mutex_);
  factory_ = std::move(factory);
}

std::shared_ptr<InterfaceBase> DeviceManager::CreateInterface(int device_type) {
  {
    std::lock_guard<std::mutex> lock(factory_mutex_);
    // A set factory creates every interface, and is called with factory_mutex_ held.
    if (factory_) return factory_(device_type);
  }
  if (device_type == kVarrikType) return std::make_shared<InterfaceVarrik>();
  // Every type other than 5001 gets a GigE interface.
  return std::make_shared<InterfaceGige>();
}

QZ_STATE DeviceManager::OpenDev(const char* address, QZ_DEVICE_TYPE& type, std::string& err, DeviceInfo& info) {
  err = "success, no error.";
  std::string ip = address;
  int port = 9800;
  const size_t colon = ip.find(':');
  if (colon != std::string::npos) {
    const std::string port_text = ip.substr(colon + 1);
    ip = ip.substr(0, colon);
    char* end = nullptr;
    const long p = std::strtol(port_text.c_str(), &end, 10);
    // A port with no leading digits or outside 0 to 65535 is refused; characters after the digits
    // are ignored.
    if (end == port_text.c_str() || p < 0 || p > 65535) {
      err = "input param illegal, port:" + port_text;
      QZLOG(ERROR) << "OpenDev" << " " << err;
      return QZ_E_INPUT_ILLEGAL;
    }
    port = static_cast<int>(p);
  }

  uint64_t handle = 0;
  std::string local_ip, list_cameraid, list_mac;
  {
    std::shared_lock<std::shared_mutex> lock(registry_lock_);
    // The first record with this ip and port supplies handle, local address and, when type is 0,
    // the type; with no match the handle stays 0.
    for (const auto& [key, d] : device_list_) {
      if (d.remoteip == ip && d.port == port) {
        if (type == 0) type = d.device_type;
        local_ip = d.localip;
        list_cameraid = d.cameraid;
        list_mac = d.mac;
        handle = key;
        QZLOG(INFO) << "tmplocalip " << d.localip;
        break;
      }
    }
  }
  QZLOG(INFO) << "begin " << "OpenDev" << " device ip:" << ip << ", device port:" << port << ", device type:" << type
              << " use localip:" << local_ip;

  // An interface registered under the handle is reused: returned as it is when open with readable
  // info, otherwise reopened in place.
  if (auto iface = GetInterface(handle)) {
    if (iface->IsOpened() && iface->GetDeviceInfo(info)) {
      if (info.device_name.empty()) DeviceInfo::BuildDeviceName(info.remoteip, info.port, info.device_type, info.device_name);
      QZLOG(WARNING) << "OpenDev" << " success, device has opened before, devuniqueid:" << info.handle
                     << ", devstringid:" << info.device_name;
      return QZ_SUCCESS;
    }
    std::string name;
    DeviceInfo::BuildDeviceName(ip, port, type, name);
    int result = iface->OpenDevice(ip, port, type, local_ip, false, privilege_);
    if (!OpenSucceeded(result)) {
      err = FailureText(iface->GetLastError(), ip, result);
      QZLOG(ERROR) << "Find device, reopen it failed, err:" << err << " device string id:" << name;
      return static_cast<QZ_STATE>(result);
    }
    // The master is registered first, so PtpOf can hand it to the interface.
    StartPtpFor(handle, local_ip, ip);
    iface->SetPtp(PtpOf(local_ip));
    QZLOG(WARNING) << "Find device, reopen it ok, device string id:" << name;
    // A reopened device whose info cannot be read reports QZ_E_GET_DEVICEINFO_ERROR although it
    // stays open.
    if (!iface->GetDeviceInfo(info)) result = QZ_E_GET_DEVICEINFO_ERROR;
    return static_cast<QZ_STATE>(result);
  }

  if (RefusedType(type)) {
    err = "device type " + std::to_string(type) + " not supported";
    return QZ_ERROR;
  }
  std::shared_ptr<InterfaceBase> iface = CreateInterface(type);
  int result = iface->OpenDevice(ip, port, type, local_ip, false, privilege_);
  if (type == kVarrikType && result == QZ_SUCCESS) {
    // The discovery id, MAC and list handle reach a second-family interface only after a plain
    // QZ_SUCCESS.
    if (auto* varrik = dynamic_cast<InterfaceVarrik*>(iface.get())) varrik->SetDiscoveryInfo(list_cameraid, list_mac, &handle);
  }
  if (OpenSucceeded(result) && !iface->GetDeviceInfo(info)) result = QZ_E_GET_DEVICEINFO_ERROR;
  if (!OpenSucceeded(result)) {
    err = FailureText(iface->GetLastError(), ip, result);
    QZLOG(ERROR) << "OpenDev" << " failed, ip:" << ip << ", port:" << port << ", type:" << type
                 << " device version:" << info.firmware_ver << " ret:" << SqGetErrorString(result);
    // A failed open closes whatever was opened and registers nothing.
    if (iface->IsOpened()) iface->Close();
    return static_cast<QZ_STATE>(result);
  }
  // Registered under the handle from the device's own info, not under the list key.
  AddOpenInterface(info.handle, iface);
  StartPtpFor(info.handle, local_ip, ip);
  iface->SetPtp(PtpOf(local_ip));
  QZLOG(WARNING) << "OpenDev" << " success, device string id:" << info.GetDeviceName(true)
                 << " device version:" << info.firmware_ver;
  return static_cast<QZ_STATE>(result);
}

}  // namespace SQAPI
