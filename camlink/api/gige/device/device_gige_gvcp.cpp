// GVCP control channel: single registers (READREG / WRITEREG) on the single-exchange and the
// retrying path, and the primitives and lock discipline that the memory requests share.
#include <algorithm>
#include <cstring>
#include <string>

#include "device_gige.h"
#include "gige_registers.h"
#include "gvcp_channel.h"
#include "qz_camera_features.h"
#include "repeat_log.h"
#include "wire_bytes.h"

namespace SQAPI {
namespace {

// READREG is the 8-byte header plus one 4-byte address at offset 8. WRITEREG adds the 4-byte value
// at offset 12. The payload lengths given to NewRequest are 4 and 8.
constexpr size_t kReadRegRequestSize = 12;
constexpr size_t kWriteRegRequestSize = 16;
// On device type 4002 the listed registers hold signed values scaled by 128. For example, a word
// of 3200 reads as 25 for unsigned int and 25.0 for float, and -320 reads as float -2.5.
constexpr int kDeviceTypeFixedPoint = 4002;
constexpr int kFixedPointScale = 128;

// One text per acknowledge check, in this order: timeout, received length, acknowledge code, ack
// id and status. {name} is the register name, {value} the failing value, and {ip} the remote
// address.
constexpr AckTexts kGetRegTexts = {
    "get_reg request READREG_CMD timeout, reg_addr: {name}",
    "get_reg recv READREG_ACK failed, reg_addr:{name} recvlen:{value}",
    "get_reg recv READREG_ACK failed, reg_addr:{name} header->acknowledge:{value}",
    "get_reg recv READREG_ACK failed, reg_addr:{name} ackId:{value}",
    "get_reg recv READREG_ACK failed, reg_addr:{name} header->status:{value}",
};

constexpr AckTexts kSetRegTexts = {
    "set_reg {ip} request WRITEREG_CMD timeout, reg_addr:{name}",
    "set_reg recv WRITEREG_ACK failed, reg_addr:{name}, recvlen:{value}",
    "set_reg recv WRITEREG_ACK failed, reg_addr:{name}, header->acknowledge:{value}",
    "set_reg recv WRITEREG_ACK failed, reg_addr:{name} header->ackId:{value}",
    "set_reg recv WRITEREG_ACK failed, reg_addr:{name}, rsp_code:{value}",
};

// The 32-bit pattern placed in the WRITEREG value field. Only these four specialisations exist, so
// set_reg with another type would not link.
template <typename T>
uint32_t RegisterWord(T value);
template <>
uint32_t RegisterWord<unsigned short>(unsigned short value) { return value; }
template <>
uint32_t RegisterWord<int>(int value) { return static_cast<uint32_t>(value); }
template <>
uint32_t RegisterWord<unsigned int>(unsigned int value) { return value; }
template <>
uint32_t RegisterWord<float>(float value) {
  // memcpy copies the IEEE bits without breaking aliasing rules; the device receives the float's
  // raw bit pattern.
  uint32_t word = 0;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// Converts a received big-endian word back to T. Only unsigned int and float are defined, which
// matches the get_reg instantiations.
template <typename T>
T RegisterValue(uint32_t word, bool fixed_point);
template <>
unsigned int RegisterValue<unsigned int>(uint32_t word, bool fixed_point) {
  if (!fixed_point) return word;
  // Integer division truncates toward zero: 3263 / 128 gives 25, the same as 3200 / 128.
  return static_cast<uint32_t>(static_cast<int32_t>(word) / kFixedPointScale);
}
template <>
float RegisterValue<float>(uint32_t word, bool fixed_point) {
  if (fixed_point) return static_cast<float>(static_cast<int32_t>(word)) / kFixedPointScale;
  float value = 0;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// Clamps negative timeouts to 0 before they are cast to unsigned, so -1 does not become a very
// large wait.
int NonNegative(int ms) { return ms < 0 ? 0 : ms; }

std::string Name(unsigned int address) { return DeviceGige::get_regname(address); }

}  // namespace

// One request and reply under control_mutex_. Stale replies are drained first only while
// gvcp_need_clean_ is set. The flag is set after every exchange and cleared by callers only once
// the reply passed its checks, so a failed exchange makes the next one drain the socket first.
std::string DeviceGige::single_exchange(const std::string& request, unsigned timeout_ms, unsigned receive_size) {
  std::string reply;
  {
    std::lock_guard<std::mutex> lock(control_mutex_);
    if (gvcp_need_clean_) udp_util_gvcp_.CleanSocketBuff();
    reply = udp_util_gvcp_.DoRequestStr(request, timeout_ms, receive_size);
  }
  gvcp_need_clean_.exchange(true);
  return reply;
}

// Holds control_mutex_ across all tries and always drains the socket first. It stops at 0 or -3
// and otherwise retries, returning the last result. When tries is 0 or less, once is never called
// and -1 is returned.
int DeviceGige::retry_exchange(int tries, const std::function<int()>& once) {
  std::lock_guard<std::mutex> lock(control_mutex_);
  udp_util_gvcp_.CleanSocketBuff();
  int result = -1;
  for (int i = 0; i < tries; ++i) {
    result = once();
    if (result == 0 || result == -3) break;
  }
  return result;
}

// Only device type 4002 has fixed-point registers. The three feature ids are looked up in the
// feature map on every call.
bool DeviceGige::is_fixed_point_register(unsigned int address) const {
  int device_type = 0;
  {
    // A reconnection may store a fresh record meanwhile.
    std::lock_guard<std::mutex> lock(device_info_mutex_);
    device_type = device_info_.device_type;
  }
  if (device_type != kDeviceTypeFixedPoint) return false;
  if (address == reg::TOF_SENSOR_TEMPERATURE_REG || address == reg::TEMPERATURE_REG) return true;
  for (int id : {QZ_FLOAT_APD_TEMPERATURE, QZ_FLOAT_APD_VOLTAGE, QZ_FLOAT_TOF2_TEMPERATURE}) {
    uint32_t feature_address = 0;
    if (FindFeatureRegister(id, feature_address) && feature_address == address) return true;
  }
  return false;
}

// One try with the per-try timeout, called from retry_exchange under control_mutex_. status is
// filled for results 0 and -3. length is filled only for 0, so on -3 the caller's length keeps its
// earlier value.
int DeviceGige::send_get_req_once(std::string& request, unsigned short& req_id, tagGVCP_CMD expected_ack,
                                  std::string& reply, int& length, int& status, unsigned int receive_size) {
  static RepeatLogSite status_site;
  reply = udp_util_gvcp_.DoRequestStr(request, gvcp_timing::kRetryTryMs, receive_size);
  gvcp::AckHeader header;
  const int result = OnceResult(gvcp::CheckAck(reply, expected_ack, req_id, header));
  if (result != 0 && result != -3) return result;
  status = header.status;
  RepeatLogCheck(QZ_LOG_PLACE, status_site, result == 0, [&] {
    return "send_get_req_once recv READREG_ACK rsp header status error, status:" + gvcp::StatusText(header.status);
  });
  if (result == 0) length = header.length;
  return result;
}

// Same as the read try, but with the caller's per-try timeout clamped at 0 and no length output.
int DeviceGige::send_set_req_once(std::string& request, unsigned short& req_id, tagGVCP_CMD expected_ack,
                                  std::string& reply, int& status, int timeout_ms) {
  static RepeatLogSite status_site;
  reply = udp_util_gvcp_.DoRequestStr(request, static_cast<unsigned>(NonNegative(timeout_ms)),
                                      gvcp_timing::kReceiveSize);
  gvcp::AckHeader header;
  const int result = OnceResult(gvcp::CheckAck(reply, expected_ack, req_id, header));
  if (result != 0 && result != -3) return result;
  status = header.status;
  RepeatLogCheck(QZ_LOG_PLACE, status_site, result == 0, [&] {
    return "send_set_req_once recv WRITEREG_ACK failed, header->status:" + gvcp::StatusText(header.status);
  });
  return result;
}

// timeout_ms is used only on the retrying path; the single path always waits kSingleReadMs. The
// retrying path makes at least kMinReadTries tries, or more when timeout_ms covers more per-try
// periods.
template <typename T>
bool DeviceGige::get_reg(unsigned int address, T& value, int timeout_ms) {
  std::string request = gvcp::NewRequest(READREG_CMD, 4, kReadRegRequestSize);
  wire::PutBe32(request, 8, address);
  unsigned short req_id = gvcp::RequestId(request);
  const bool retrying = version_flags_.resend_req_enable;
  std::string reply;
  int length = 0;

  if (retrying) {
    static RepeatLogSite retry_site;
    const int tries = std::max(gvcp_timing::kMinReadTries, timeout_ms / gvcp_timing::kRetryTryMs);
    int status = 0;
    const int result = retry_exchange(tries, [&] {
      return send_get_req_once(request, req_id, READREG_ACK, reply, length, status, gvcp_timing::kReceiveSize);
    });
    const bool accepted = RetryResultLogged(QZ_LOG_PLACE, retry_site, result, [&](int r) {
      return "get_reg reg_addr:" + Name(address) + " reqId:" + std::to_string(req_id) +
             " rsp_code:" + std::to_string(status) + RetryReason(r);
    });
    if (!accepted) return false;
  } else {
    static RepeatLogSite sites[gvcp::kAckChecks];
    reply = single_exchange(request, gvcp_timing::kSingleReadMs, gvcp_timing::kReceiveSize);
    gvcp::AckHeader header;
    if (!CheckSingleAck(QZ_LOG_PLACE, sites, kGetRegTexts, reply, READREG_ACK, req_id, address, device_info_.remoteip,
                        header)) {
      return false;
    }
    length = header.length;
  }

  // Values are read only from bytes that arrived: an acknowledge announcing more fails here.
  static RepeatLogSite length_sites[2];
  // The data length must be whole 4-byte words and must fit in the bytes received. For example,
  // length 4 needs at least kHeaderSize + 4 bytes.
  const bool whole_words = length % 4 == 0 && reply.size() >= gvcp::kHeaderSize + static_cast<size_t>(length);
  const bool lengths_ok = RepeatLogCheck(QZ_LOG_PLACE, length_sites[retrying ? 1 : 0], whole_words, [&] {
    return std::string("get_reg packlen not match, ") + (retrying ? "rsp_header_len:" : "data_len:") +
           std::to_string(length) + " reg_addr : " + Name(address);
  });
  if (!lengths_ok) return false;

  const bool fixed_point = is_fixed_point_register(address);
  // Each word overwrites value, so only the last word read is kept. A length of 0 returns true
  // with value unchanged.
  for (int i = 0; i < length / 4; ++i) {
    uint32_t word = 0;
    if (!wire::GetBe32(reply, gvcp::kHeaderSize + 4 * static_cast<size_t>(i), word)) return false;
    value = RegisterValue<T>(word, fixed_point);
  }
  // Only the single path clears the flag after an accepted reply; the retrying path drains the
  // socket before each call anyway.
  if (!retrying) gvcp_need_clean_.exchange(false);
  return true;
}

template <typename T>
bool DeviceGige::set_reg(unsigned int address, T value, int timeout_ms) {
  std::string request = gvcp::NewRequest(WRITEREG_CMD, 8, kWriteRegRequestSize);
  wire::PutBe32(request, 8, address);
  wire::PutBe32(request, 12, RegisterWord<T>(value));
  unsigned short req_id = gvcp::RequestId(request);
  std::string reply;

  if (version_flags_.resend_req_enable) {
    static RepeatLogSite retry_site;
    // A timeout up to one per-try period gives a single try with the caller's timeout. Longer
    // timeouts split by integer division into full periods; for example, three and a half periods
    // give 3 tries of kRetryTryMs each.
    const bool one_short_try = timeout_ms <= gvcp_timing::kRetryTryMs;
    const int tries = one_short_try ? 1 : timeout_ms / gvcp_timing::kRetryTryMs;
    const int try_ms = one_short_try ? NonNegative(timeout_ms) : gvcp_timing::kRetryTryMs;
    int status = 0;
    const int result = retry_exchange(
        tries, [&] { return send_set_req_once(request, req_id, WRITEREG_ACK, reply, status, try_ms); });
    return RetryResultLogged(QZ_LOG_PLACE, retry_site, result, [&](int r) {
      return "set_reg reg_addr:" + Name(address) + " reqId:" + std::to_string(req_id) + RetryReason(r);
    });
  }

  static RepeatLogSite sites[gvcp::kAckChecks];
  // Unlike get_reg, the single path here waits the caller's timeout.
  reply = single_exchange(request, static_cast<unsigned>(NonNegative(timeout_ms)), gvcp_timing::kReceiveSize);
  gvcp::AckHeader header;
  if (!CheckSingleAck(QZ_LOG_PLACE, sites, kSetRegTexts, reply, WRITEREG_ACK, req_id, address, device_info_.remoteip,
                      header)) {
    return false;
  }
  gvcp_need_clean_.exchange(false);
  return true;
}

// The templates are defined only in this file, so these six are the only forms other files can
// call. Reads exist only for unsigned int and float.
template bool DeviceGige::get_reg<unsigned int>(unsigned int, unsigned int&, int);
template bool DeviceGige::get_reg<float>(unsigned int, float&, int);
template bool DeviceGige::set_reg<unsigned short>(unsigned int, unsigned short, int);
template bool DeviceGige::set_reg<int>(unsigned int, int, int);
template bool DeviceGige::set_reg<unsigned int>(unsigned int, unsigned int, int);
template bool DeviceGige::set_reg<float>(unsigned int, float, int);

}  // namespace SQAPI
