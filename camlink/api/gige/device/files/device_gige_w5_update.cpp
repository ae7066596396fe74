// The UDP update protocol of device type 4002: firmware and parameter files sent in 960-byte blocks
// between the host's and the camera's port 8889, each message answered before the next.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "device_gige.h"
#include "qz_log.h"
#include "socket_udp.h"
#include "w5_update.h"

namespace SQAPI {
namespace {

// Used as both the local and the remote port of the update socket.
constexpr int kUpdatePort = 8889;
constexpr int kSocketTimeoutMs = 1000;
constexpr unsigned kReplyBytes = 1472;
// The waits for the replies to the start message, to each block and the remainder, and to the end
// message; the start and end waits are the longest.
constexpr unsigned kStartTimeoutMs = 100000;
constexpr unsigned kBlockTimeoutMs = 1000;
constexpr unsigned kEndTimeoutMs = 150000;
constexpr auto kPauseAfterUpdate = std::chrono::seconds(5);

// The reply's code (byte 4 + 256 x byte 5); -1 for a reply too short to carry one.
int ReplyCode(const std::string& reply) {
  // Example: a reply whose bytes 4 and 5 are 0x01 and 0x02 gives 1 + 256 x 2 = 513; any nonzero
  // code stops the update.
  if (reply.size() < 6) return -1;
  return static_cast<uint8_t>(reply[4]) + 256 * static_cast<uint8_t>(reply[5]);
}

}  // namespace

// Reads the whole file, turns it into the protocol's data bytes and builds every message up front.
// It then sends the start, each block, the remainder and the end in that order, and each must get
// a reply with code 0. Parameter files are sent raw and must start with the byte 1. Firmware files
// are hex text parsed into bytes and carry kFirmwareVersion.
QZ_STATE DeviceGige::update_w5_param_file(const std::string& path, int is_param) {
  const std::string name = device_info_.GetDeviceName(false);
  if (!w5update::NameAccepted(path)) {
    QZLOG(ERROR) << name << " file format illegal, file_name:" << path;
    return QZ_E_FILE_INVALID;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    QZLOG(ERROR) << name << " file open failed, file_name:" << path;
    return QZ_E_FILE_INVALID;
  }
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  file.close();
  std::vector<uint8_t> data;
  uint16_t version = w5update::kFirmwareVersion;
  if (is_param != 0) {
    data.assign(content.begin(), content.end());
    if (data.empty() || data[0] != 1) {
      QZLOG(ERROR) << name << " not param file, file_name:" << path;
      return QZ_E_FILE_INVALID;
    }
    version = w5update::ParamVersion(data);
    QZLOG(INFO) << " file total size:" << data.size() << " buffer[0]:" << 1 << " blockid:" << version;
  } else {
    size_t digits = 0;
    data = w5update::FirmwareBytes(content, digits);
    QZLOG(INFO) << "file total size:" << data.size() << " byteBeenRead:" << digits << " effective_num:" << data.size();
  }
  // The 16-bit block index cannot number more.
  if (data.size() > w5update::kMaxDataBytes) {
    QZLOG(ERROR) << name << " file too large for the update protocol, size:" << data.size() << " file_name:" << path;
    return QZ_E_FILE_INVALID;
  }
  QZLOG(INFO) << " file checksum:" << w5update::Checksum(data);
  const w5update::Messages messages = w5update::BuildMessages(data, is_param != 0, version);

  SocketUdp udp;
  int local_port = kUpdatePort;
  int remote_port = kUpdatePort;
  if (!udp.InitWithBindConn(device_info_.localip, device_info_.remoteip, local_port, remote_port, kSocketTimeoutMs)) {
    QZLOG(ERROR) << name << " InitWithBindConn failed";
    udp.CloseSock();
    return QZ_E_NETWORK_ERROR;
  }
  // Every failure after the socket is bound goes through here, so each of them closes the socket
  // and returns QZ_E_NETWORK_ERROR.
  const auto fail = [&](const std::string& text) {
    QZLOG(ERROR) << name << text;
    udp.CloseSock();
    return QZ_E_NETWORK_ERROR;
  };
  std::string reply = udp.DoRequestStr(messages.start, kStartTimeoutMs, kReplyBytes);
  if (reply.empty()) return fail(" recv start response timeout");
  if (ReplyCode(reply) != 0) return fail(" recv start response code failed, start_rspcode:" + std::to_string(ReplyCode(reply)));
  for (size_t i = 0; i < messages.blocks.size(); ++i) {
    reply = udp.DoRequestStr(messages.blocks[i], kBlockTimeoutMs, kReplyBytes);
    if (reply.empty()) return fail(" recv mid failed, pck_index:" + std::to_string(i));
    if (ReplyCode(reply) != 0) return fail(" recv mid response failed, pck_index:" + std::to_string(i));
  }
  // Sent even when the data is a whole number of blocks; the remainder then carries only the
  // index.
  reply = udp.DoRequestStr(messages.remainder, kBlockTimeoutMs, kReplyBytes);
  if (reply.empty()) return fail(" recv remain response failed");
  if (ReplyCode(reply) != 0) return fail(" recv remain response code failed");
  reply = udp.DoRequestStr(messages.end, kEndTimeoutMs, kReplyBytes);
  if (reply.empty()) return fail(" recv end response failed");
  if (ReplyCode(reply) != 0) return fail(" recv end response code failed, end_response_code:" + std::to_string(ReplyCode(reply)));
  udp.CloseSock();
  QZLOG(INFO) << " all data and cmd transmission success.";
  // The function returns only after a 5 s pause.
  std::this_thread::sleep_for(kPauseAfterUpdate);
  QZLOG(WARNING) << name << (is_param != 0 ? " param file send success" : " upgrade success");
  return QZ_SUCCESS;
}

}  // namespace SQAPI
