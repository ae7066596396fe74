// Builders and parsers of the PTP messages; all multi-byte fields are big-endian on the wire.
#include "ptp_messages.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ptp.h"
#include "qz_log.h"
#include "wire_bytes.h"

namespace {

// Per message type: messageType, messageLength, flagField, controlField.
struct PtpMessageForm {
  PtpMessageType type;
  uint16_t length;
  uint16_t flags;
  uint8_t control;
};
// FormOf searches this table by type, and pack_header takes the length, flags and control byte
// from it.
constexpr PtpMessageForm kPtpMessageForms[] = {
    {PTP_SYNC, kPtpSyncLength, 0x0200, 0},
    {PTP_FOLLOW_UP, kPtpFollowUpLength, 0x0000, 2},
    {PTP_DELAY_RESP, kPtpDelayRespLength, 0x0200, 3},
    {PTP_ANNOUNCE, kPtpAnnounceLength, 0x0008, 5},
};

// Written into ANNOUNCE at offsets 47 and 52.
constexpr uint8_t kGrandmasterPriority1 = 96;
constexpr uint8_t kGrandmasterPriority2 = 91;

const PtpMessageForm& FormOf(PtpMessageType type) {
  for (const PtpMessageForm& f : kPtpMessageForms) {
    if (f.type == type) return f;
  }
  // A type missing from the table falls back to the SYNC form.
  return kPtpMessageForms[0];
}

void PutTimestamp(wire::MutableBytes buf, size_t offset, const PtpTimestamp& t) {
  // Seconds are cut to 48 bits: 16 high bits at offset, 32 low bits at offset + 2, then 32 bits of
  // nanoseconds at offset + 6, ten bytes in all.
  const uint64_t seconds = static_cast<uint64_t>(t.seconds) & 0xFFFFFFFFFFFFull;
  wire::PutBe16(buf, offset, static_cast<uint16_t>(seconds >> 32));
  wire::PutBe32(buf, offset + 2, static_cast<uint32_t>(seconds));
  wire::PutBe32(buf, offset + 6, static_cast<uint32_t>(t.na_seconds));
}

}  // namespace

PtpTimestamp PtpTimestampFromTicks(int64_t ticks) {
  PtpTimestamp t;
  // Ticks are 100 ns each. For example, 12,345,678,901 ticks give 1234 s, and (12,345,678,901 ×
  // 100) mod 10^9 = 567,890,100 ns.
  t.seconds = ticks / 10000000;
  t.na_seconds = static_cast<int32_t>((ticks * 100) % 1000000000);
  return t;
}

PtpTimestamp PtpNow() {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  // The system clock since its epoch is converted to 100 ns ticks before splitting.
  return PtpTimestampFromTicks(
      std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Colons are skipped and exactly twelve hex digits are required. For example, "00:11:22:33:44:55"
// becomes "001122FFFE334455", and any other character or count gives an empty string.
std::string PtpClockIdentityFromMac(const std::string& mac) {
  std::string digits;
  for (const char c : mac) {
    if (c == ':') continue;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return {};
    digits.push_back(c);
  }
  if (digits.size() != 12) return {};
  return digits.substr(0, 6) + "FFFE" + digits.substr(6);
}

void Ptp::pack_header(uint8_t* buf, PtpMessageType type, uint16_t port_number, uint16_t sequence_id) const {
  const PtpMessageForm& form = FormOf(type);
  const wire::MutableBytes header(buf, kPtpHeaderLength);
  std::memset(buf, 0, kPtpHeaderLength);
  // Only the low nibble of the type goes into byte 0, and byte 1 holds PTP version 2.
  wire::PutU8(header, 0, static_cast<uint8_t>(form.type & 0x0F));
  wire::PutU8(header, 1, 2);
  wire::PutBe16(header, 2, form.length);
  wire::PutU8(header, 4, static_cast<uint8_t>(domain_));
  wire::PutBe16(header, 6, form.flags);
  // The sixteen hex digits of the identity parse into one 64-bit value. An empty identity parses
  // as 0.
  wire::PutBe64(header, 20, std::strtoull(clock_identity_.c_str(), nullptr, 16));
  wire::PutBe16(header, 28, port_number);
  wire::PutBe16(header, 30, sequence_id);
  wire::PutU8(header, 32, form.control);
  // interval_ is written here unchanged.
  wire::PutU8(header, 33, static_cast<uint8_t>(interval_));
}

void Ptp::pack_sync(uint8_t* buf, uint16_t port_number, uint16_t sequence_id) const {
  pack_header(buf, PTP_SYNC, port_number, sequence_id);
  // SYNC carries its own current time as well; the FOLLOW_UP then carries t1 separately.
  PutTimestamp({buf, kPtpSyncLength}, 34, PtpNow());
}

void Ptp::pack_follow_up(uint8_t* buf, uint16_t port_number, uint16_t sequence_id, const PtpTimestamp& t1) const {
  pack_header(buf, PTP_FOLLOW_UP, port_number, sequence_id);
  PutTimestamp({buf, kPtpFollowUpLength}, 34, t1);
}

void Ptp::pack_delay_resp(uint8_t* buf, uint16_t port_number, uint16_t sequence_id, uint16_t requester_port,
                          uint64_t requester_identity, const PtpTimestamp& t4) const {
  pack_header(buf, PTP_DELAY_RESP, port_number, sequence_id);
  const wire::MutableBytes m(buf, kPtpDelayRespLength);
  // The timestamp fills bytes 34 to 43, so the requester's identity starts at 44 and its port at
  // 52.
  PutTimestamp(m, 34, t4);
  wire::PutBe64(m, 44, requester_identity);
  wire::PutBe16(m, 52, requester_port);
}

void Ptp::pack_announce(uint8_t* buf, uint16_t port_number, uint16_t sequence_id) const {
  pack_header(buf, PTP_ANNOUNCE, port_number, sequence_id);
  const wire::MutableBytes m(buf, kPtpAnnounceLength);
  PutTimestamp(m, 34, PtpNow());
  wire::PutBe16(m, 44, 0);  // currentUtcOffset
  wire::PutU8(m, 46, 0);
  wire::PutU8(m, 47, kGrandmasterPriority1);
  // clock_quality_ fills both the four bytes at 48 and the eight bytes at 53, with 52 between them
  // holding the second priority.
  wire::PutBe32(m, 48, static_cast<uint32_t>(clock_quality_));
  wire::PutU8(m, 52, kGrandmasterPriority2);
  wire::PutBe64(m, 53, static_cast<uint64_t>(static_cast<int64_t>(clock_quality_)));
  wire::PutBe16(m, 61, 0);  // stepsRemoved
  wire::PutU8(m, 63, 0);    // timeSource
}

void Ptp::parse_event_buffer(const char* data, int len, const std::string& /*from*/) {
  if (data == nullptr) return;
  // Fields beyond the end of a short datagram read as 0, as in the receive buffer, which is zeroed
  // before every receive; nothing is read past the datagram itself.
  uint8_t m[kPtpHeaderLength] = {0};
  // At most the 34 header bytes are copied, so a longer datagram's body is ignored.
  if (len > 0 && !wire::PutBytes(m, 0, data, std::min<size_t>(static_cast<size_t>(len), sizeof m))) return;
  uint8_t type = 0;
  uint8_t domain = 0;
  DelayReqInfo info;
  if (!wire::GetU8(m, 0, type) || !wire::GetU8(m, 4, domain) || !wire::GetBe64(m, 20, info.clock_identity) ||
      !wire::GetBe16(m, 28, info.port_number) || !wire::GetBe16(m, 30, info.seq_id)) {
    return;
  }
  // The domain byte is compared as a signed value against domain_, so only byte 10 matches the
  // default.
  if (static_cast<int8_t>(domain) != domain_) return;
  if ((type & 0x0F) != PTP_DELAY_REQ || !is_master_) return;
  // t4 is taken when the receive thread parses the request, and it is answered in the next work
  // cycle.
  info.t4 = PtpNow();
  QZLOG_EVERY_N(1800, INFO) << "receive PTP_DELAY_REQ req device id=" << info.port_number
                            << " req device identify=" << info.clock_identity << " t4 seconds = " << info.t4.seconds
                            << " t4.na_seconds" << info.t4.na_seconds;
  std::lock_guard<std::mutex> lock(delay_req_mutex_);
  // Once 256 requests are waiting, further ones are only counted, until send_resp_delay drains the
  // list.
  if (delay_req_list_.size() >= kMaxDelayReqsPerCycle) {
    ++delay_req_dropped_;
    return;
  }
  delay_req_list_.push_back(info);
}

void Ptp::parse_general_buffer(const char* /*data*/, int /*len*/, const std::string& /*from*/) {
  // A master takes nothing from the general port into account: there is no best-master comparison.
}
