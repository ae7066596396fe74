/*
 * Runs a PTP master on one local IPv4 address. The constructor picks the address and derives the
 * host id, port number, clock quality and clock identity from it. start opens a general and an
 * event MutlicastUdp and then launches work_thread, which periodically sends ANNOUNCE, SYNC with
 * FOLLOW_UP, and answers to queued DELAY_REQs. DELAY_REQs arrive on the event socket's receive
 * thread through on_event_msg and wait in delay_req_list_ under delay_req_mutex_ until the next
 * cycle drains them. stop joins the work thread before deleting the sockets it sends on.
 */
#include "ptp.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>

#include "common.h"
#include "qz_log.h"

namespace {

// The first cycle comes after 500 ms, and each later period grows by 500 ms until it reaches
// interval_ seconds.
constexpr int64_t kFirstPeriodMs = 500;
constexpr int64_t kPeriodStepMs = 500;
// Polling step of the wait loop; it bounds how late an exit or a resync request is seen.
constexpr auto kWaitStep = std::chrono::milliseconds(20);
constexpr unsigned kSocketTimeoutMs = 500;

// Decimal number after the last '.', read as strtol does (leading blanks and a sign accepted).
int HostIdOf(const std::string& ip, int fallback) {
  const size_t dot = ip.rfind('.');
  if (dot == std::string::npos) return fallback;
  const long v = std::strtol(ip.c_str() + dot + 1, nullptr, 10);
  if (v > INT32_MAX || v < INT32_MIN) return fallback;
  return static_cast<int>(v);
}

std::string MacOfLocalAddress(const std::string& ip) {
  std::map<std::string, std::vector<std::string>> mac_ips;
  std::map<std::string, std::string> ip_adapters;
  SQAPI::getLocalAdapterList(mac_ips, ip_adapters);
  // MACs are visited in map key order, and the first whose address list holds ip wins. The result
  // is empty when none does.
  for (const auto& entry : mac_ips) {
    for (const std::string& a : entry.second) {
      if (a == ip) return entry.first;
    }
  }
  return {};
}

}  // namespace

Ptp::Ptp(const std::string& local_ip, char interval) : local_ip_(local_ip) {
  // For example, an interval of 0 or 1 becomes 2, which gives a longest period of 2000 ms.
  interval_ = static_cast<int8_t>(interval < 2 ? 2 : interval);
  QZLOG(INFO) << " this pc is small endian";
  if (local_ip_.empty()) {
    std::vector<std::string> ips;
    SQAPI::getLocalIpList(ips);
    for (const std::string& ip : ips) {
      // This is a substring match, so any address containing that text anywhere qualifies.
      if (ip.find("192.168.100") != std::string::npos) {
        local_ip_ = ip;
        break;
      }
    }
    if (local_ip_.empty() && !ips.empty()) local_ip_ = ips.back();
  }
  host_id_ = HostIdOf(local_ip_, kDefaultHostId);
  clock_quality_ = host_id_;
  // The host id is reused as clock quality and port number. The cast keeps the low 16 bits, so a
  // negative id wraps.
  port_number_ = static_cast<uint16_t>(host_id_);
  clock_identity_ = PtpClockIdentityFromMac(MacOfLocalAddress(local_ip_));
  // PtpClockIdentityFromMac returns empty for an empty or malformed MAC, which is what triggers
  // the fallback here.
  if (clock_identity_.empty()) clock_identity_ = PtpClockIdentityFromMac(kFallbackMac);
}

Ptp::~Ptp() {
  stop();
  std::lock_guard<std::mutex> lock(delay_req_mutex_);
  delay_req_list_.clear();
}

size_t Ptp::pending_delay_reqs() const {
  std::lock_guard<std::mutex> lock(delay_req_mutex_);
  return delay_req_list_.size();
}

bool Ptp::on_event_msg(const char* from, const char* data, int& len, void* /*user*/) {
  // A null sender becomes an empty string, so the parsers always get a valid reference.
  parse_event_buffer(data, len, from != nullptr ? from : "");
  return true;
}

bool Ptp::on_general_msg(const char* from, const char* data, int& len, void* /*user*/) {
  parse_general_buffer(data, len, from != nullptr ? from : "");
  return true;
}

bool Ptp::start() {
  if (local_ip_.empty()) {
    QZLOG(WARNING) << " local_ip_.empty()";
    return false;
  }
  // A second start begins afresh.
  stop();
  using namespace std::placeholders;
  // Both callbacks are bound to this, so these sockets must be deleted, as stop does, before the
  // Ptp object goes away.
  ptp_general_udp_ = std::make_unique<MutlicastUdp>(kGroup, local_ip_, kGeneralPort);
  const bool general_ok =
      ptp_general_udp_->start(std::bind(&Ptp::on_general_msg, this, _1, _2, _3, _4), nullptr, kSocketTimeoutMs);
  if (!general_ok) QZLOG(INFO) << "ptp_general_udp bind_port:" << kGeneralPort << " failed";
  ptp_event_udp_ = std::make_unique<MutlicastUdp>(kGroup, local_ip_, kEventPort);
  const bool event_ok =
      ptp_event_udp_->start(std::bind(&Ptp::on_event_msg, this, _1, _2, _3, _4), nullptr, kSocketTimeoutMs);
  if (!event_ok) QZLOG(INFO) << "ptp_event_udp bind_port:" << kEventPort << " failed";
  // Whichever socket did start stays open until the next stop or the destructor.
  if (!general_ok || !event_ok) {
    QZLOG(ERROR) << " start mutlicast udp failed";
    return false;
  }
  // This is cleared before the thread exists, so a flag left over from an earlier stop cannot end
  // the new thread at once.
  work_exit_ = false;
  // The start ANNOUNCE goes out before the work thread exists, so that only one thread at a time
  // touches the sequence ids; the thread's first cycle comes 500 ms later.
  send_announce();
  work_thread_ = std::thread(&Ptp::work_thread, this);
  SQAPI::SetThreadName(work_thread_, "api_ptp_work_" + local_ip_);
  return true;
}

void Ptp::stop() {
  if (work_thread_.joinable()) {
    QZLOG(INFO) << " close work_thread_";
    work_exit_ = true;
    work_thread_.join();
  }
  ptp_general_udp_.reset();
  ptp_event_udp_.reset();
}

void Ptp::work_thread() {
  int64_t period = kFirstPeriodMs;
  int64_t mark = SQAPI::SteadyNowNs();
  // With interval_ 4, for example, the periods run 500, 1000, …, 4000 ms and then stay at 4000.
  const int64_t longest = static_cast<int64_t>(interval_) * 1000;
  if (!work_exit_) {
    for (;;) {
      for (;;) {
        if (SQAPI::ElapsedMsSince(mark) >= period) break;
        // A resync request breaks the wait early, so a cycle runs at once and the schedule
        // restarts from 500 ms.
        if (resync_request_) {
          period = kFirstPeriodMs;
          resync_request_ = false;
          break;
        }
        if (work_exit_) {
          QZLOG(INFO) << " work_thread exit...";
          return;
        }
        std::this_thread::sleep_for(kWaitStep);
      }
      // The mark is taken before sending, so the period is measured from the start of one cycle to
      // the start of the next.
      mark = SQAPI::SteadyNowNs();
      send_announce();
      send_sync_follow();
      send_resp_delay();
      if (period < longest) period += kPeriodStepMs;
      if (work_exit_) break;
    }
  }
  QZLOG(WARNING) << "leave work_thread";
}

void Ptp::send_announce() {
  uint8_t buf[kPtpAnnounceLength] = {0};
  pack_announce(buf, port_number_, announce_seq_id_);
  if (ptp_general_udp_ && ptp_general_udp_->sendmsg(reinterpret_cast<const char*>(buf), sizeof buf)) {
    QZLOG_EVERY_N(1800, INFO) << "send PTP_ANNOUNCE success, ip address = " << kGroup
                              << " send port = " << kGeneralPort;
  }
  // The ANNOUNCE sequence id advances even when the send fails.
  ++announce_seq_id_;
}

void Ptp::send_sync_follow() {
  uint8_t sync[kPtpSyncLength] = {0};
  pack_sync(sync, port_number_, sync_seq_id_);
  const bool sent = ptp_event_udp_ && ptp_event_udp_->sendmsg(reinterpret_cast<const char*>(sync), sizeof sync);
  // t1 is read just after the SYNC send and travels in the FOLLOW_UP. A failed SYNC returns
  // without advancing sync_seq_id_, so the next cycle reuses the id.
  const PtpTimestamp t1 = PtpNow();
  if (!sent) return;
  uint8_t follow[kPtpFollowUpLength] = {0};
  pack_follow_up(follow, port_number_, sync_seq_id_, t1);
  if (!ptp_general_udp_ || !ptp_general_udp_->sendmsg(reinterpret_cast<const char*>(follow), sizeof follow)) return;
  QZLOG_EVERY_N(1800, INFO) << "send PTP_SYNC success, t1 time,s=" << t1.seconds << " ,ns=" << t1.na_seconds
                            << "send PTP_FOLLOW_UP success, sync_seq_id_=" << sync_seq_id_;
  ++sync_seq_id_;
}

void Ptp::send_resp_delay() {
  std::lock_guard<std::mutex> lock(delay_req_mutex_);
  // Dropped requests are reported in one line per cycle and the count restarts, so the log does
  // not repeat per request.
  if (delay_req_dropped_ > 0) {
    QZLOG(WARNING) << " drop PTP_DELAY_REQ count=" << delay_req_dropped_ << " over limit=" << kMaxDelayReqsPerCycle;
    delay_req_dropped_ = 0;
  }
  // The sends happen under the lock, so the receive thread waits in parse_event_buffer until this
  // loop ends.
  for (const DelayReqInfo& req : delay_req_list_) {
    uint8_t buf[kPtpDelayRespLength] = {0};
    pack_delay_resp(buf, port_number_, req.seq_id, req.port_number, req.clock_identity, req.t4);
    if (ptp_event_udp_ && ptp_event_udp_->sendmsg(reinterpret_cast<const char*>(buf), sizeof buf)) {
      QZLOG_EVERY_N(1800, INFO) << " send PTP_DELAY_RESP req_id=" << req.port_number
                                << " resp.sync_seq_id=" << req.seq_id << " send t4 time,s =" << req.t4.seconds
                                << ",ns=" << req.t4.na_seconds;
    }
  }
  // The queue is cleared even when a send failed, so each request is answered at most once.
  delay_req_list_.clear();
}
