// Device memory (READMEM / WRITEMEM), register lists, the device interface's register operation,
// sensor registers through the sensor window, and the user-data and SDK-data areas.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "device_gige.h"
#include "gige_registers.h"
#include "gvcp_channel.h"
#include "qz_log.h"
#include "repeat_log.h"
#include "wire_bytes.h"

namespace SQAPI {
namespace {

// Header plus an 8-byte payload: the address goes at offset 8 and the byte count at offset 14.
constexpr size_t kReadMemRequestSize = 16;
// set_mem uses the same offset for the data it writes after the address in a WRITEMEM request.
constexpr size_t kMemAckDataOffset = 12;  // acknowledge header, then the address
// A WRITEMEM_ACK carries, as a big-endian 16-bit value at this offset, the number of bytes the
// camera wrote.
constexpr size_t kWriteMemIndexOffset = 10;
// set_mem rejects anything longer, so the payload length of length + 4 always fits the 16-bit
// field.
constexpr unsigned kMaxWriteMem = 3072;
constexpr size_t kMaxRegisterList = 67;
// Every list request is passed this size for the longest list, while the length field carries 8
// bytes per address/value pair.
constexpr size_t kRegisterListRequestSize = gvcp::kHeaderSize + kMaxRegisterList * 8;
// Each area is 0x20000 bytes, and start_addr + size must stay inside it.
constexpr unsigned kCustomAreaSize = 0x20000;
// oper_custom_mem moves data in pieces of this size; for example, 3000 bytes become two pieces of
// 1472 and a rest of 56.
constexpr unsigned kCustomPiece = 1472;
// This timeout is used by operate_register and by the sensor window's value read.
constexpr int kOperateTimeoutMs = 2000;

// Blocks that are always read with the exact receive size.
constexpr uint32_t kExactSizeBlocks[] = {
    reg::FILTER_MEM_ADDR,     reg::CAPABILITY_ADDR,      reg::ALGOR_PARAM_ADDR,
    reg::ALGOR_VER_ADDR,      reg::SDK_DATA_ADDR,        reg::DEV_OS_IMG_VER_ADDR,
    reg::FUNC_CAPABILITY_ADDR, reg::reloc_map_name_addr, reg::USER_DATA_ADDR,
    reg::CAMERA_CALIB_ORI_PARAM_REG,
};

// This is a linear scan of the ten listed block addresses.
bool IsExactSizeBlock(uint32_t address) {
  for (uint32_t block : kExactSizeBlocks) {
    if (block == address) return true;
  }
  return false;
}

// Gives log messages a register name for an address.
std::string Name(unsigned int address) { return DeviceGige::get_regname(address); }

// The texts name, in turn, a timeout, a wrong reply length, a failed acknowledge, a request id
// mismatch and a bad status. The {value} and {name} placeholders are filled when the message is
// logged.
constexpr AckTexts kGetMemTexts = {
    "get_mem request READMEM_CMD timeout reg_addr:{name}",
    "get_mem recv READMEM_ACK rsp len error, recvlen:{value} reg_addr:{name}",
    "get_mem recv READMEM_ACK failed, header->acknowledge:{value} reg_addr:{name}",
    "get_mem recv READMEM_ACK reqId error, ackId:{value} reg_addr:{name}",
    "get_mem recv READMEM_ACK rsp header status error, status:{value} reg_addr:{name}",
};

constexpr AckTexts kSetMemTexts = {
    "set_mem request set_mem timeout reg_addr:{name}",
    "set_mem recv WRITEMEM_ACK rsp len error, recvlen:{value} reg_addr:{name}",
    "set_mem recv WRITEMEM_ACK failed, header->acknowledge:{value} reg_addr:{name}",
    "set_mem recv WRITEMEM_ACK reqId error, ackId:{value} reg_addr:{name}",
    "set_mem recv WRITEMEM_ACK rsp header status error, status:{value} reg_addr:{name}",
};

constexpr AckTexts kSetRegListTexts = {
    "set_reg_list request WRITEREG_CMD failed",
    "set_reg_list recv WRITEREG_ACK failed, recvlen:{value}",
    "set_reg_list recv WRITEREG_ACK failed, header->acknowledge:{value}",
    "set_reg_list recv WRITEREG_ACK failed, header->ackId:{value}",
    "set_reg_list recv WRITEREG_ACK list failed, rsp_code:{value}",
};

}  // namespace

// Reads count bytes at address into out and sets received to the number of bytes copied. The reply
// comes through retry_exchange or through a single exchange, depending on the version flags. On
// both paths the returned address and data length are then checked against the reply bytes.
bool DeviceGige::get_mem(unsigned int address, unsigned short count, void* out, unsigned short& received,
                         bool exact_size) {
  // A zero count or a null buffer fails before anything is sent.
  if (count == 0 || out == nullptr) {
    QZLOG(ERROR) << "get_mem failed, input param illegal";
    return false;
  }
  // The listed blocks force an exact receive size whatever the caller passed.
  if (IsExactSizeBlock(address)) exact_size = true;
  std::string request = gvcp::NewRequest(READMEM_CMD, 8, kReadMemRequestSize);
  wire::PutBe32(request, 8, address);
  wire::PutBe16(request, 14, count);
  unsigned short req_id = gvcp::RequestId(request);
  // For example, count 1472 gives a receive size of 1484: a 12-byte acknowledge header and
  // address, then the data.
  const unsigned receive_size = exact_size ? count + 12u : gvcp_timing::kReceiveSize;
  // The chosen path also selects the log site below and decides whether gvcp_need_clean_ is
  // cleared.
  const bool retrying = version_flags_.resend_req_enable;
  std::string reply;
  int length = 0;

  if (retrying) {
    // Being static, one site is shared by every call on every device.
    static RepeatLogSite retry_site;
    int status = 0;
    const int result = retry_exchange(gvcp_timing::kMemoryTries, [&] {
      return send_get_req_once(request, req_id, READMEM_ACK, reply, length, status, receive_size);
    });
    // The status is stored even when the exchange fails.
    last_error_code_.exchange(status);
    const bool accepted = RetryResultLogged(QZ_LOG_PLACE, retry_site, result, [&](int r) {
      return "get_mem reg_addr:" + Name(address) + " reqId:" + std::to_string(req_id) +
             " rsp_code:" + std::to_string(status) + RetryReason(r);
    });
    if (!accepted) return false;
  } else {
    static RepeatLogSite sites[gvcp::kAckChecks];
    reply = single_exchange(request, gvcp_timing::kSingleMemoryMs, receive_size);
    gvcp::AckHeader header;
    if (!CheckSingleAck(QZ_LOG_PLACE, sites, kGetMemTexts, reply, READMEM_ACK, req_id, address, device_info_.remoteip,
                        header)) {
      return false;
    }
    // On this path the length comes from the acknowledge header; on the retry path
    // send_get_req_once sets it.
    length = header.length;
  }

  // Data are taken only from bytes that arrived: an acknowledge that announces more fails here.
  static RepeatLogSite block_sites[2];
  // The acknowledged length includes the 4-byte address; for example, 1476 gives 1472 data bytes.
  // Below 4 it gives 0, and block_ok is false.
  const unsigned data_len = length >= 4 ? static_cast<unsigned>(length) - 4 : 0;
  uint32_t ret_addr = 0;
  const bool has_address = wire::GetBe32(reply, gvcp::kHeaderSize, ret_addr);
  // The reply must echo the requested address, must carry no more than count bytes, and must
  // actually hold them.
  const bool block_ok = length >= 4 && has_address && ret_addr == address && data_len <= count &&
                        wire::Fits(reply.size(), kMemAckDataOffset, data_len);
  const bool block_passed = RepeatLogCheck(QZ_LOG_PLACE, block_sites[retrying ? 1 : 0], block_ok, [&] {
    // The bytes that arrived, not the length the acknowledge announces.
    const size_t carried = reply.size() > kMemAckDataOffset ? reply.size() - kMemAckDataOffset : 0;
    // The logged length is capped by what arrived; for example, announcing 1472 with only 100
    // bytes after offset 12 logs 100.
    const size_t recv_len = std::min<size_t>(data_len, carried);
    const std::string lengths =
        " need_datalen:" + std::to_string(count) + " recv_datalen:" + std::to_string(recv_len);
    if (retrying) return "get_mem  reqId:" + std::to_string(req_id) + lengths;
    return "get_mem recv READMEM_ACK ret_addr error, ret_addr:" + Name(has_address ? ret_addr : address) + lengths;
  });
  if (!block_passed) return false;

  if (!wire::GetBytes(reply, kMemAckDataOffset, out, data_len)) return false;
  // data_len is at most count here, so it fits an unsigned short.
  received = static_cast<unsigned short>(data_len);
  // Only the single-exchange path clears gvcp_need_clean_.
  if (!retrying) gvcp_need_clean_.exchange(false);
  return true;
}

// Writes length bytes from data at address. The write is checked through the acknowledge and the
// byte count the camera reports.
bool DeviceGige::set_mem(unsigned int address, void* data, unsigned short length) {
  if (length == 0 || length > kMaxWriteMem || data == nullptr) {
    QZLOG(ERROR) << "set_mem failed, input param illegal";
    return false;
  }
  // For example, length 1472 gives a payload length of 1476 (address plus data) and a 1484-byte
  // request.
  std::string request = gvcp::NewRequest(WRITEMEM_CMD, static_cast<uint16_t>(length + 4), kMemAckDataOffset + length);
  wire::PutBe32(request, 8, address);
  wire::PutBytes(request, kMemAckDataOffset, data, length);
  unsigned short req_id = gvcp::RequestId(request);
  const bool retrying = version_flags_.resend_req_enable;
  std::string reply;

  if (retrying) {
    static RepeatLogSite retry_site;
    // Writes to the application command address get their own per-try timeout.
    const int try_ms = address == reg::app_set_cmd_addr ? gvcp_timing::kAppCommandTryMs : gvcp_timing::kWriteMemTryMs;
    int status = 0;
    const int result = retry_exchange(gvcp_timing::kMemoryTries, [&] {
      return send_set_req_once(request, req_id, WRITEMEM_ACK, reply, status, try_ms);
    });
    last_error_code_.exchange(status);
    const bool accepted = RetryResultLogged(QZ_LOG_PLACE, retry_site, result, [&](int r) {
      return "set_mem reg_addr:" + Name(address) + " reqId:" + std::to_string(req_id) +
             " rsp_code:" + std::to_string(status) + RetryReason(r);
    });
    if (!accepted) return false;
  } else {
    static RepeatLogSite sites[gvcp::kAckChecks];
    reply = single_exchange(request, gvcp_timing::kSingleMemoryMs, gvcp_timing::kReceiveSize);
    gvcp::AckHeader header;
    if (!CheckSingleAck(QZ_LOG_PLACE, sites, kSetMemTexts, reply, WRITEMEM_ACK, req_id, address, device_info_.remoteip,
                        header)) {
      return false;
    }
  }

  // The camera reports how many bytes it wrote; an acknowledge without that field counts as 0.
  static RepeatLogSite index_sites[2];
  uint16_t index = 0;
  // With 0 the check below passes, so only a reported count above length fails.
  if (!wire::GetBe16(reply, kWriteMemIndexOffset, index)) index = 0;
  // A count below length, meaning a partial write, is still accepted.
  const bool index_passed = RepeatLogCheck(QZ_LOG_PLACE, index_sites[retrying ? 1 : 0], index <= length, [&] {
    const std::string counts =
        "recv WRITEMEM_ACK error, cntindx:" + std::to_string(index) + " send data_len:" + std::to_string(length);
    if (retrying)
      return "set_mem set_mem failed, reg_addr:" + Name(address) + " reqId:" + std::to_string(req_id) + counts;
    return "set_mem " + counts + " reg_addr:" + Name(address);
  });
  if (!index_passed) return false;
  if (!retrying) gvcp_need_clean_.exchange(false);
  return true;
}

// Writes up to 67 address/value pairs in one WRITEREG request. The map is taken by value, and an
// empty map sends a zero-length payload.
bool DeviceGige::set_reg_list(std::map<unsigned int, unsigned int> registers) {
  if (registers.size() > kMaxRegisterList) {
    QZLOG(ERROR) << " set_reg_list once set max reg num is 67, but now recv set regsize:" << registers.size();
    return false;
  }
  std::string request =
      gvcp::NewRequest(WRITEREG_CMD, static_cast<uint16_t>(8 * registers.size()), kRegisterListRequestSize);
  size_t offset = gvcp::kHeaderSize;
  // std::map iterates in ascending address order, so pairs go out sorted by register address, not
  // in insertion order.
  for (const auto& r : registers) {
    wire::PutBe32(request, offset, r.first);
    wire::PutBe32(request, offset + 4, r.second);
    offset += 8;
  }
  unsigned short req_id = gvcp::RequestId(request);
  std::string reply;

  if (version_flags_.resend_req_enable) {
    static RepeatLogSite retry_site;
    int status = 0;
    const int result = retry_exchange(gvcp_timing::kMemoryTries, [&] {
      return send_set_req_once(request, req_id, WRITEREG_ACK, reply, status, gvcp_timing::kRetryTryMs);
    });
    // Unlike get_mem and set_mem, this path leaves last_error_code_ and gvcp_need_clean_
    // untouched.
    return RetryResultLogged(QZ_LOG_PLACE, retry_site, result, [&](int r) {
      return "set_reg_list reg_list_size:" + std::to_string(registers.size()) + " reqId:" + std::to_string(req_id) +
             RetryReason(r);
    });
  }

  static RepeatLogSite sites[gvcp::kAckChecks];
  reply = single_exchange(request, gvcp_timing::kSingleMemoryMs, gvcp_timing::kReceiveSize);
  gvcp::AckHeader header;
  // Address 0 is passed because a list has no single register to name in the log.
  if (!CheckSingleAck(QZ_LOG_PLACE, sites, kSetRegListTexts, reply, WRITEREG_ACK, req_id, 0, device_info_.remoteip,
                      header)) {
    return false;
  }
  gvcp_need_clean_.exchange(false);
  return true;
}

// Reads or writes one 32-bit register for the device interface. It refuses while reconnecting, and
// for the two obstacle registers unless the firmware flag allows them.
QZ_STATE DeviceGige::operate_register(const unsigned int& address, unsigned int& value, bool read) {
  static RepeatLogSite reconnecting_site;
  static RepeatLogSite read_site;
  const unsigned int reg_addr = address;
  const auto reconnecting_message = [&] {
    return "operate_register " + device_info_.GetDeviceName(false) + " is reconnecting when reg_addr:" +
           Name(reg_addr);
  };
  // This returns before any network traffic, and the refusal is logged through a repeat site.
  if (!RepeatLogCheck(QZ_LOG_PLACE, reconnecting_site, !is_reconnecting_, reconnecting_message))
    return QZ_E_RECONNECTING;
  if ((reg_addr == reg::AVOID_IO_RESULT_REG || reg_addr == reg::z7_obstacle_mode_reg) &&
      !version_flags_.avoid_io_result_enable) {
    // The two obstacle registers need the avoid_io_result_enable version flag.
    return QZ_E_DEVICE_NEED_UPDATE;
  }
  // A failed write returns QZ_E_NETWORK_ERROR without a log here; only reads are logged below.
  if (!read) return set_reg<unsigned int>(reg_addr, value, kOperateTimeoutMs) ? QZ_SUCCESS : QZ_E_NETWORK_ERROR;
  const auto read_message = [&] { return "operate_register  get register from dev failed, reg_addr:" + Name(reg_addr); };
  const bool read_ok = get_reg<unsigned int>(reg_addr, value, kOperateTimeoutMs);
  return RepeatLogCheck(QZ_LOG_PLACE, read_site, read_ok, read_message) ? QZ_SUCCESS : QZ_E_NETWORK_ERROR;
}

// Accesses a sensor register through the window. One register list sets the sensor type and
// address, plus the value when writing. A read then fetches the value register.
bool DeviceGige::oper_custom_reg(int sensor_type, int write_or_read, unsigned int& address, unsigned int& value) {
  // The unsigned cast also rejects negative values; only 0 to 3 pass.
  if (static_cast<unsigned>(sensor_type) > 3) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " input param illegal, sensor_type:" << sensor_type;
    return false;
  }
  if (static_cast<unsigned>(write_or_read) > 1) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " input param illegal, write_or_read:" << write_or_read;
    return false;
  }
  // 1 means write and 0 means read; nothing else reaches this line.
  const bool write = write_or_read == 1;
  std::map<unsigned int, unsigned int> window = {
      {reg::SENSOR_TYPE_REG, static_cast<unsigned>(sensor_type)},
      {reg::USER_SENSOR_ADDR_REG, address},
  };
  if (write) window[reg::USER_SENSOR_REG_VAL_REG] = value;
  const bool listed = set_reg_list(window);
  // A write ends with the list result. A read stops here if the list failed, so no stale value is
  // fetched.
  if (write || !listed) return listed;
  return get_reg<unsigned int>(reg::USER_SENSOR_REG_VAL_REG, value, kOperateTimeoutMs);
}

// Reads or writes the user-data or SDK-data area in 1472-byte pieces. A read allocates a new
// zeroed buffer, keeps it in a member and returns it through *data.
bool DeviceGige::oper_custom_mem(int write_or_read, unsigned int start_addr, unsigned char** data, unsigned int& size,
                                 bool user_area) {
  if (static_cast<unsigned>(write_or_read) > 1) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " input param illegal, write_or_read:" << write_or_read;
    return false;
  }
  // start_addr may equal the area size; the end checks below then allow only a zero-sized read.
  if (data == nullptr || start_addr > kCustomAreaSize) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false)
                 << " input param illegal, input param data is NULL or start_addr illegal";
    return false;
  }
  const bool write = write_or_read == 1;
  // Adding in 64 bits avoids wraparound; for example, 0x1F000 + 0x2000 = 0x21000, which exceeds
  // 0x20000 and is rejected.
  const uint64_t end = static_cast<uint64_t>(start_addr) + size;
  if (write && (size == 0 || end > kCustomAreaSize)) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " input param illegal, write data_size or start_addr illegal";
    return false;
  }
  // A read stays inside the area as a write does: the size sets the buffer allocated here.
  if (!write && end > kCustomAreaSize) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " input param illegal, read data_size or start_addr illegal";
    return false;
  }
  // The area base plus the offset gives the first camera address.
  const unsigned base = (user_area ? reg::USER_DATA_ADDR : reg::SDK_DATA_ADDR) + start_addr;
  // For example, a size of 3000 gives pieces 2 and rest 56; a size of 0 gives neither, and a read
  // then succeeds with an empty buffer.
  const unsigned pieces = size / kCustomPiece;
  const unsigned rest = size % kCustomPiece;

  if (write) {
    bool ok = true;
    for (unsigned i = 0; i < pieces; ++i) {
      // The call comes before && ok, so every full piece is attempted even after one fails; the
      // rest is sent only if all of them succeeded.
      ok = set_mem(base + kCustomPiece * i, *data + kCustomPiece * i, kCustomPiece) && ok;
    }
    if (ok && rest != 0) ok = set_mem(base + kCustomPiece * pieces, *data + kCustomPiece * pieces, rest);
    if (!ok) {
      QZLOG(ERROR) << device_info_.GetDeviceName(false) << " set_mem custom_addr failed";
      return false;
    }
    return true;
  }

  // The trailing () zero-initialises the buffer, so bytes not read stay 0.
  std::shared_ptr<unsigned char[]> buffer(new unsigned char[size]());
  (user_area ? user_data_buf_ : sdk_data_buf_) = buffer;
  const auto read_piece = [&](unsigned index, unsigned short count) {
    unsigned short received = 0;
    // Each piece is read with an exact receive size and must return exactly count bytes.
    return get_mem(base + kCustomPiece * index, count, buffer.get() + kCustomPiece * index, received, true) &&
           received == count;
  };
  bool ok = true;
  // As with writes, every full piece is read despite earlier failures, and the rest only if all
  // succeeded.
  for (unsigned i = 0; i < pieces; ++i) ok = read_piece(i, kCustomPiece) && ok;
  if (ok && rest != 0) ok = read_piece(pieces, static_cast<unsigned short>(rest));
  if (!ok) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " get_mem custom_addr failed";
    return false;
  }
  *data = buffer.get();
  return true;
}

}  // namespace SQAPI
