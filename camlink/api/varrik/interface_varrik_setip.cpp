// The camera's address changed by the "VRSET" broadcast.
#include <memory>
#include <vector>

#include "common.h"
#include "interface_varrik.h"
#include "qz_log.h"
#include "socket_udp.h"

namespace SQAPI {

namespace {
constexpr int kSetIpWaitMsStandIn = 2000;
}  // namespace

QZ_STATE InterfaceVarrik::SetCameraInfo(std::string ip, std::string /*netmask*/, std::string /*gateway*/,
                                        std::string /*mac*/, std::string /*serial_number*/, std::string cameraid) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  if (!IsValidIpv4(ip.c_str())) {
    Fail("Invalid Input IP.");
    return QZ_E_INPUT_ILLEGAL;
  }
  // An open object uses its own record. A closed one uses the given cameraid and the first local
  // address, or an empty one when there is none.
  std::string identifier = device_info_.cameraid;
  std::string local = device_info_.localip;
  if (closed_) {
    identifier = cameraid;
    std::vector<std::string> locals;
    getLocalIpList(locals);
    local = locals.empty() ? std::string() : locals.front();
  }
  // The same address as recorded: nothing is sent, and the call succeeds.
  if (ip == device_info_.remoteip) return QZ_SUCCESS;

  auto sock = std::make_unique<SocketUdp>();
  int port = kControlPort;
  int local_port = 0;
  // The socket targets the control port, and binding to local port 0 lets the system choose one.
  if (!sock->InitSock("", port, kSetIpWaitMsStandIn) || !sock->BindSock(local, local_port)) {
    Fail("Device SetIp socket set-up failed, localip:" + local);
    return QZ_E_NETWORK_ERROR;
  }
  const std::string command = "VRSET" + identifier.substr(0, 11) + ip;
  if (!sock->Send(command.data(), command.size())) {
    Fail("Device SetIp send failed, localip:" + local);
    return QZ_E_NETWORK_ERROR;
  }
  std::string reply;
  sock->StartRecvBlock(
      kSetIpWaitMsStandIn,
      [&reply](const char* from, const char* data, int& len, SocketUdp*, void*) {
        // Empty datagrams and a reply of "0" keep the wait going. Any other reply ends it and is
        // reported below as a device error.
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
  QZLOG(WARNING) << channel_.log_prefix << "Set IP Success, new ip:" << ip;
  return QZ_SUCCESS;
}

}  // namespace SQAPI
