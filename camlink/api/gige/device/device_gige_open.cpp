// Open and close of one camera: the control channel, control privilege in the three privilege modes,
// and its release when an open attempt fails and at close.
#include <string>
#include <vector>

#include "common.h"
#include "device_gige.h"
#include "gige_registers.h"
#include "gvcp_channel.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

constexpr int kControlPort = 3956;
// A failed open attempt gives control back with a short wait; close with a shorter one still.
constexpr int kReleaseAfterFailureMs = 500;
constexpr int kReleaseAtCloseMs = 10;
// The camera's control register and its alternative take the value 2 for control and 0 to give it back.
constexpr uint32_t kReleaseValue = 0;

// Privilege modes: 2 writes the privilege register first, 1 and 2 fall back to the alternative
// control register, any other mode uses 0x0A00 only.
constexpr int kModePrivilegeRegister = 2;
constexpr int kModeAltFallback = 1;

// A host address on the camera's subnet: the same text up to and including the last dot.
bool SameSubnetText(const std::string& local, const std::string& camera) {
  const size_t dot = camera.rfind('.');
  return dot != std::string::npos && local.rfind('.') == dot && local.compare(0, dot, camera, 0, dot) == 0;
}

}  // namespace

QZ_STATE DeviceGige::open(const std::string& ip, int& port, const std::string& local_ip) {
  std::lock_guard<std::mutex> lock(open_mutex_);
  if (port < 0) port = kControlPort;
  if (!IsValidIpv4(ip.c_str())) {
    QZLOG(ERROR) << ip << "Device: Open error, IP Format Error";
    return QZ_E_INPUT_ILLEGAL;
  }
  if (is_opened_) return QZ_SUCCESS;

  device_info_.remoteip = ip;
  device_info_.port = kControlPort;
  device_info_.legacy_code.clear();
  if (ip.size() >= 9 && ip.find("127.0.0.1") != std::string::npos) {
    device_info_.localip = "127.0.0.1";
  } else {
    device_info_.localip = local_ip;
  }

  QZ_STATE result = QZ_ERROR;
  if (!device_info_.localip.empty()) {
    result = open_with_local_ip(device_info_.localip);
  } else {
    std::vector<std::string> locals;
    getLocalIpList(locals);
    std::vector<std::string> candidates;
    for (const std::string& local : locals) {
      if (SameSubnetText(local, ip)) candidates.push_back(local);
    }
    if (candidates.empty()) {
      QZLOG(ERROR) << ip << " open_dev failed, no availed localip";
    }
    for (const std::string& local : candidates) {
      result = open_with_local_ip(local);
      if (result == QZ_SUCCESS) break;
    }
  }
  if (result != QZ_SUCCESS) {
    QZLOG(ERROR) << ip << " open_dev failed";
    return result;
  }

  force_close_ = false;
  heartbeat_.Start(device_info_.remoteip);
  return QZ_SUCCESS;
}

QZ_STATE DeviceGige::open_with_local_ip(const std::string& local_ip) {
  const std::string& remote = device_info_.remoteip;
  held_control_register_ = 0;
  privilege_register_held_ = false;
  if (!udp_util_gvcp_.ConnectByIp(remote, device_info_.port)) {
    QZLOG(ERROR) << remote << " udp_util_gvcp_ Connect failed";
    return QZ_E_NETWORK_ERROR;
  }
  if (!get_reg<unsigned int>(reg::CTRL_REG_ADDR, ctrl_channel_value_, gvcp_timing::kRegisterMs)) {
    QZLOG(ERROR) << remote << "get_reg failed";
    return QZ_E_NETWORK_ERROR;
  }
  if (ctrl_channel_value_ == reg::CTRL_CHANNEL_PRI) {
    QZLOG(WARNING) << "Control Channel Privilege == " << ctrl_channel_value_;
  }

  device_info_.alt_ccp = 0;
  bool taken = true;
  if (privilege_mode_ == kModePrivilegeRegister) {
    taken = set_reg<unsigned int>(reg::privilege_reg, reg::CTRL_CHANNEL_PRI, gvcp_timing::kRegisterMs);
    privilege_register_held_ = taken;
  }
  if (taken) {
    taken = set_reg<unsigned int>(reg::CTRL_REG_ADDR, reg::CTRL_CHANNEL_PRI, gvcp_timing::kRegisterMs);
    if (taken) {
      held_control_register_ = reg::CTRL_REG_ADDR;
    } else if (privilege_mode_ == kModePrivilegeRegister || privilege_mode_ == kModeAltFallback) {
      device_info_.alt_ccp = 1;
      taken = set_reg<unsigned int>(reg::ALT_CTRL_REG_ADDR, reg::CTRL_CHANNEL_PRI, gvcp_timing::kRegisterMs);
      if (taken) held_control_register_ = reg::ALT_CTRL_REG_ADDR;
    }
  }
  if (!taken) {
    QZLOG(ERROR) << remote << " write control error, open failed";
    release_control_after(remote, " write control error");
    return QZ_E_CTRL_PERMISS_ERROR;
  }

  if (!get_device_base_info(true)) {
    release_control_after(remote, " open success but get_device_base_info failed");
    QZLOG(ERROR) << remote << " get_device_base_info failed";
    return QZ_E_GET_DEVICEINFO_ERROR;
  }
  if (!get_device_info_extend(true)) {
    release_control_after(remote, " open success but get_device_info_extend failed");
    QZLOG(ERROR) << remote << " get_device_info_extend failed";
    return QZ_E_GET_DEVICEINFO_ERROR;
  }
  const QZ_STATE version = check_device_version();
  if (version != QZ_SUCCESS) {
    release_control_after(remote, " open success but check_device_version failed");
    return version;
  }
  device_info_.localip = local_ip;
  is_opened_ = true;
  return QZ_SUCCESS;
}

// Every failed attempt gives back exactly what it took, so that the camera is not left controlled
// by a host that has no heartbeat running.
void DeviceGige::release_control_after(const std::string& ip, const char* what) {
  if (held_control_register_ != 0) {
    if (!set_reg<unsigned int>(held_control_register_, kReleaseValue, kReleaseAfterFailureMs)) {
      QZLOG(ERROR) << ip << what << ", release Control Channel Privilege ("
                   << (held_control_register_ == reg::CTRL_REG_ADDR ? "0x00000a00" : "0x10007084") << ") error";
    }
    held_control_register_ = 0;
  }
  if (privilege_register_held_) {
    if (!set_reg<unsigned int>(reg::privilege_reg, kReleaseValue, kReleaseAfterFailureMs)) {
      QZLOG(ERROR) << ip << what << ", release Privilege Control (0x10007048) error";
    }
    privilege_register_held_ = false;
  }
}

// Takes open_mutex_, so a close waits for a running open and an open for a running close.
bool DeviceGige::close() {
  std::lock_guard<std::mutex> lock(open_mutex_);
  if (!is_opened_) {
    QZLOG(WARNING) << device_info_.GetDeviceName(false) << " DeviceGige::close exit";
    return true;
  }
  force_close_ = true;
  stop_stream();

  heartbeat_.Stop();
  close_side_data();

  if (privilege_mode_ != 0 && !set_reg<unsigned int>(reg::privilege_reg, kReleaseValue, kReleaseAtCloseMs)) {
    QZLOG_EVERY_N(100, WARNING) << "[100] release Privilege Control (0x10007048) error";
  }
  if (device_info_.alt_ccp == 0) {
    if (!set_reg<unsigned int>(reg::CTRL_REG_ADDR, kReleaseValue, kReleaseAtCloseMs)) {
      QZLOG_EVERY_N(100, WARNING) << "[100] release Control Channel Privilege (0x00000a00) error";
    }
  } else if (device_info_.alt_ccp == 1) {
    if (!set_reg<unsigned int>(reg::ALT_CTRL_REG_ADDR, kReleaseValue, kReleaseAtCloseMs)) {
      QZLOG_EVERY_N(100, WARNING) << "[100] release Control Channel Privilege (0x10007084) error";
    }
  }
  udp_util_gvcp_.CloseSock();
  is_opened_ = false;
  return true;
}

}  // namespace SQAPI
