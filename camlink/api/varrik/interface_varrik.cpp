#include "interface_varrik.h"

#include <memory>

#include "common.h"
#include "qz_log.h"
#include "socket_udp.h"

namespace SQAPI {

InterfaceVarrik::InterfaceVarrik() {
  device_type_ = 5001;
  SetLastError("");
}

InterfaceVarrik::~InterfaceVarrik() {
  if (opened_) Close();
  QZLOG(INFO) << device_name_ << " ~InterfaceVarrik";
}

QZ_STATE InterfaceVarrik::OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& /*type*/, std::string& /*local_ip*/,
                                     bool /*flag*/, int /*privilege*/) {
  std::lock_guard<std::recursive_mutex> lock(call_mutex_);
  Fail("Device: Open error, command channel not supported", ", ip:" + ip + ", port:" + std::to_string(port));
  return QZ_ERROR;
}

std::string InterfaceVarrik::GetLastError() {
  std::string text = InterfaceBase::GetLastError();
  return text.empty() ? no_error_text_ : text;
}

void InterfaceVarrik::Fail(const std::string& text, const std::string& detail) {
  SetLastError(text);
  QZLOG(ERROR) << device_name_ << " " << text << detail;
}

void InterfaceVarrik::SetDiscoveryInfo(const std::string& cameraid, const std::string& mac, const uint64_t* handle) {
  std::lock_guard<std::recursive_mutex> lock(call_mutex_);
  cameraid_ = cameraid;
  mac_ = mac;
  if (handle != nullptr) handle_ = *handle;
}

QZ_STATE InterfaceVarrik::SetCameraInfo(std::string ip, std::string /*netmask*/, std::string /*gateway*/,
                                        std::string /*mac*/, std::string /*serial_number*/, std::string cameraid) {
  std::lock_guard<std::recursive_mutex> lock(call_mutex_);
  if (!IsValidIpv4(ip.c_str())) {
    Fail("Invalid Input IP.");
    return QZ_E_INPUT_ILLEGAL;
  }
  std::string identifier = cameraid_;
  std::string local = local_ip_;
  if (!opened_) {
    identifier = cameraid;
    std::vector<std::string> locals;
    getLocalIpList(locals);
    local = locals.empty() ? std::string() : locals.front();
  }
  if (ip == ip_) return QZ_SUCCESS;

  auto sock = std::make_unique<SocketUdp>();
  int port = kControlPort;
  int local_port = 0;
  if (!sock->InitSock("", port, kSetIpWaitMs) || !sock->BindSock(local, local_port)) {
    Fail("Device SetIp socket set-up failed", ", localip:" + local);
    return QZ_E_NETWORK_ERROR;
  }
  const std::string command = "VRSET" + identifier.substr(0, 11) + ip;
  if (!sock->Send(command.data(), command.size())) {
    Fail("Device SetIp send failed", ", localip:" + local);
    return QZ_E_NETWORK_ERROR;
  }
  std::string reply;
  sock->StartRecvBlock(
      kSetIpWaitMs,
      [&reply](const char* from, const char* data, int& len, SocketUdp*, void*) {
        if (from == nullptr || data == nullptr || len <= 0) return false;
        const std::string r(data, static_cast<size_t>(len));
        if (r == "0") return false;
        reply = r;
        return true;
      },
      nullptr);
  if (!reply.empty()) {
    Fail("Device SetIp receive response: " + reply);
    return QZ_E_DEVICE_ERROR;
  }
  // No answer counts as success, as the camera does not always reply.
  QZLOG(WARNING) << device_name_ << " Set IP Success, new ip:" << ip;
  return QZ_SUCCESS;
}

}  // namespace SQAPI
