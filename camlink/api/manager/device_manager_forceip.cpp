// Camera network configuration: through the open interface, or by FORCEIP / "VRSET" broadcast.
#include <cstring>
#include <memory>
#include <vector>

#include "common.h"
#include "device_manager.h"
#include "gvcp_codec.h"
#include "interface_gige.h"
#include "interface_varrik.h"
#include "net_address.h"
#include "qz_log.h"
#include "socket_udp.h"
#include "wire_bytes.h"

namespace SQAPI {
namespace {

namespace plat = SQAPI::platform;

constexpr int kGvcpPort = 3956;
constexpr uint16_t kForceIpCmd = 0x0004;
// Payload bytes after the 8-byte GVCP header, making the command buffer 64 bytes.
constexpr uint16_t kForceIpPayload = 56;
// How long the receive on each local address's socket is given for the acknowledge.
constexpr unsigned kForceIpWaitMs = 1000;

// Text up to the first NUL but never past width bytes, so an unterminated fixed field is not read
// beyond its size.
std::string FieldText(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

}  // namespace

QZ_STATE DeviceManager::SetCameraProp(const uint64_t& handle, QzDeviceInfo& info, const std::string& /*text*/,
                                      bool /*flag*/) {
  std::string ip = FieldText(info.ip, sizeof info.ip);
  // Any ":port" suffix is removed; an address without a colon is kept whole.
  ip = ip.substr(0, ip.find(':'));
  std::string mac = FieldText(info.mac, sizeof info.mac);
  const std::string cameraid = FieldText(info.cameraid, sizeof info.cameraid);
  const std::string serial = FieldText(info.serial_number, sizeof info.serial_number);
  std::string netmask = FieldText(info.netmask, sizeof info.netmask);
  std::string gateway = FieldText(info.gateway, sizeof info.gateway);

  // An empty netmask passes here; it is defaulted below only when an ip is given.
  if (!netmask.empty() && !IsValidNetmask(netmask)) {
    QZLOG(ERROR) << "netmask not valid, input netmask:" << netmask << " qz_ret:"
                 << SqGetErrorStateString(QZ_E_INPUT_ILLEGAL);
    return QZ_E_INPUT_ILLEGAL;
  }
  if (!ip.empty()) {
    // An ip without a dot is refused before anything is sent.
    if (ip.find('.') == std::string::npos) return QZ_E_INPUT_ILLEGAL;
    if (netmask.empty()) netmask = "255.255.0.0";
    if (gateway.empty()) gateway = ip.substr(0, ip.rfind('.')) + ".1";
  }

  auto iface = GetInterface(handle);
  // Without an open interface the change goes by broadcast, using the device list record of
  // handle.
  if (!iface) return BroadCastForceIp(handle, ip, netmask, gateway);
  const int type = iface->GetDeviceType();
  // An interface whose set-IP kind is 2 refuses the change with QZ_ERROR.
  if (GetSetIpKind(*iface) == 2) return QZ_ERROR;
  // Camera ids must be exactly 16 characters except on type 5001; an empty id passes.
  if (type != 5001 && !cameraid.empty() && cameraid.size() != 16) {
    QZLOG(ERROR) << "cameraid length illegal " << cameraid.size() << "!=" << 16 << " qz_ret:"
                 << SqGetErrorStateString(QZ_E_INPUT_ILLEGAL);
    return QZ_E_INPUT_ILLEGAL;
  }
  std::string plain_mac;
  // ':' and '-' are removed from the MAC. Example: AA:BB:CC:DD:EE:FF becomes AABBCCDDEEFF.
  for (char c : mac) {
    if (c != ':' && c != '-') plain_mac.push_back(c);
  }
  if (type == 5001) {
    // A type 5001 interface that is not an InterfaceVarrik, or any other type that is not an
    // InterfaceGige, gives QZ_ERROR.
    if (auto* varrik = dynamic_cast<InterfaceVarrik*>(iface.get())) {
      return varrik->SetCameraInfo(ip, netmask, gateway, plain_mac, serial, cameraid);
    }
    return QZ_ERROR;
  }
  if (auto* gige = dynamic_cast<InterfaceGige*>(iface.get())) {
    return gige->SetCameraInfo(ip, netmask, gateway, plain_mac, serial, cameraid);
  }
  return QZ_ERROR;
}

QZ_STATE DeviceManager::BroadCastForceIp(const uint64_t& handle, const std::string& ip, const std::string& netmask,
                                         const std::string& gateway) {
  // Copied under the shared lock so the list may change afterwards; an unknown handle leaves a
  // default record.
  DeviceInfo record;
  {
    std::shared_lock<std::shared_mutex> lock(registry_lock_);
    auto it = device_list_.find(handle);
    if (it != device_list_.end()) record = it->second;
  }
  const std::string name = record.GetDeviceName(false);
  uint32_t ip_v = 0, mask_v = 0, gw_v = 0;
  // Ip, netmask and gateway must each resolve to an IPv4 value, and an empty mask or gateway is
  // refused.
  if (!ResolveIpv4(ip, ip_v)) {
    QZLOG(ERROR) << name << " BroadCastForceIp failed, ip param illegal";
    return QZ_E_INPUT_ILLEGAL;
  }
  if (netmask.empty() || !ResolveIpv4(netmask, mask_v)) {
    QZLOG(ERROR) << name << " BroadCastForceIp failed, mask param illegal";
    return QZ_E_INPUT_ILLEGAL;
  }
  if (gateway.empty() || !ResolveIpv4(gateway, gw_v)) {
    QZLOG(ERROR) << name << " BroadCastForceIp failed, getway param illegal";
    return QZ_E_INPUT_ILLEGAL;
  }
  // Type 5001 is configured through a fresh InterfaceVarrik with the record's mac, serial and id,
  // with no GVCP broadcast.
  if (record.device_type == 5001) {
    InterfaceVarrik varrik;
    return varrik.SetCameraInfo(ip, netmask, gateway, record.mac, record.serial_number, record.cameraid);
  }

  std::vector<std::string> locals;
  getLocalIpList(locals);
  // Checked against every local address before anything is sent: the camera must not take the host's address.
  for (const std::string& local : locals) {
    if (local == ip) {
      QZLOG(ERROR) << name << " BroadCastForceIp error, modify dst ip:" << ip << " is same as local host ip:" << local;
      return QZ_E_INPUT_ILLEGAL;
    }
  }

  // While forceip_running_ is set a search keeps the old device list; forceip_handle_ names the
  // one record an acknowledge may credit.
  forceip_running_ = true;
  forceip_handle_ = handle;
  {
    std::unique_lock<std::shared_mutex> lock(registry_lock_);
    auto it = device_list_.find(handle);
    // The acknowledge flag is reset before any send, so only a reply to this exchange can set it.
    if (it != device_list_.end()) it->second.forceip_acked = 0;
  }
  // One socket per local address; a failure on one address is logged and the next address is
  // tried.
  for (const std::string& local : locals) {
    auto sock = std::make_unique<SocketUdp>();
    int port = kGvcpPort;
    if (!sock->InitSock("", port, 1000)) {
      QZLOG(ERROR) << "udp_client InitSock error, remoteip:" << "" << " remoteport:" << kGvcpPort;
      continue;
    }
    // Bound one port above base_udp_port_, the port the search sockets bind.
    int local_port = base_udp_port_ + 1;
    if (!sock->BindSock(local, local_port)) {
      QZLOG(ERROR) << "udp_client BindSock error, localip:" << local << " mLocalPort:" << local_port;
      continue;
    }
    // 8-byte header, then big-endian MAC high at 10, MAC low at 12, ip at 28, mask at 44 and
    // gateway at 60.
    uint8_t cmd[8 + kForceIpPayload] = {0};
    const uint64_t header = make_gvcp_header(kForceIpCmd, kForceIpPayload, 0x01);
    wire::PutBytes(cmd, 0, &header, sizeof header);
    wire::PutBe16(cmd, 10, record.mac_high);
    wire::PutBe32(cmd, 12, record.mac_low);
    wire::PutBe32(cmd, 28, ip_v);
    wire::PutBe32(cmd, 44, mask_v);
    wire::PutBe32(cmd, 60, gw_v);
    // The request id is stored both in forceip_req_id_ and on the record; onRecvMessage credits an
    // acknowledge only when its id matches both.
    const uint16_t req_id = gvcp::RequestId(cmd);
    forceip_req_id_ = req_id;
    {
      std::unique_lock<std::shared_mutex> lock(registry_lock_);
      auto it = device_list_.find(handle);
      if (it != device_list_.end()) it->second.forceip_req_id = req_id;
    }
    if (!sock->Send(cmd, sizeof cmd)) {
      QZLOG(ERROR) << "udp_client Send cmd error, localip:" << local;
      continue;
    }
    // Hint 0 after the '@' makes onRecvMessage treat the replies as force-IP acknowledges.
    std::string context = local + "#" + "255.255.0.0" + "@" + "0";
    sock->StartRecvBlock(
        kForceIpWaitMs,
        [this](const char* from, const char* data, int& len, SocketUdp* s, void* user) {
          return onRecvMessage(from, data, len, s, user);
        },
        context.data());
  }

  // Success is judged once, after every address: the record's flag set by a matching acknowledge.
  bool acked = false;
  {
    std::shared_lock<std::shared_mutex> lock(registry_lock_);
    auto it = device_list_.find(handle);
    acked = it != device_list_.end() && it->second.forceip_acked == 1;
  }
  // Cleared before returning, so later acknowledges match nothing.
  forceip_req_id_ = 0;
  forceip_handle_ = 0;
  forceip_running_ = false;
  if (acked) {
    QZLOG(WARNING) << "BroadCastForceIp success. " << name << " => " << ip << " mask:" << netmask
                   << " getway:" << gateway;
    return QZ_SUCCESS;
  }
  QZLOG(ERROR) << " send all broadcast forceip failed, local_ips size:" << locals.size() << " src_ip:" << name
               << " dst_ip:" << ip << " dst_mask:" << netmask << " dst_getway:" << gateway;
  // No acknowledge, or a handle missing from the device list, ends as a network error.
  return QZ_E_NETWORK_ERROR;
}

}  // namespace SQAPI
