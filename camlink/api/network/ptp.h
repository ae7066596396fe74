// The PTP master of one local IPv4 interface: ANNOUNCE, SYNC and FOLLOW_UP pairs, answers to DELAY_REQ.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "mutlicast_udp.h"
#include "ptp_messages.h"

// One DELAY_REQ waiting for its answer.
struct DelayReqInfo {
  uint16_t seq_id = 0;
  uint16_t port_number = 0;
  uint64_t clock_identity = 0;
  PtpTimestamp t4;
};

class Ptp {
 public:
  static constexpr const char* kGroup = "224.0.1.129";
  static constexpr int kEventPort = 31900;
  static constexpr int kGeneralPort = 32000;
  static constexpr int kDomain = 10;
  static constexpr int kDefaultHostId = 28;
  // The clock identity's MAC when no adapter carries the local address.
  static constexpr const char* kFallbackMac = "00:00:00:00:00:00";
  // DELAY_REQs kept between two cycles; later ones are dropped and counted in one log line per cycle.
  static constexpr size_t kMaxDelayReqsPerCycle = 256;

  // An empty local_ip takes a local address (the first holding "192.168.100", else the last);
  // an interval below 2 s becomes 2.
  Ptp(const std::string& local_ip, char interval);
  ~Ptp();
  Ptp(const Ptp&) = delete;
  Ptp& operator=(const Ptp&) = delete;

  // Opens both multicast sockets, starts the work thread and sends one ANNOUNCE.
  bool start();
  // Ends the work thread, then stops and deletes both sockets; harmless before start and when repeated.
  void stop();

  // Set by a holder to have a cycle run at once with the period back at 500 ms; the work thread clears it.
  std::atomic<bool> resync_request_{false};

  // The receive callbacks of the event (31900) and general (32000) sockets.
  bool on_event_msg(const char* from, const char* data, int& len, void* user);
  bool on_general_msg(const char* from, const char* data, int& len, void* user);
  void parse_event_buffer(const char* data, int len, const std::string& from);
  void parse_general_buffer(const char* data, int len, const std::string& from);

  // Each writes its whole message into buf (the message's length).
  void pack_sync(uint8_t* buf, uint16_t port_number, uint16_t sequence_id) const;
  void pack_follow_up(uint8_t* buf, uint16_t port_number, uint16_t sequence_id, const PtpTimestamp& t1) const;
  void pack_delay_resp(uint8_t* buf, uint16_t port_number, uint16_t sequence_id, uint16_t requester_port,
                       uint64_t requester_identity, const PtpTimestamp& t4) const;
  void pack_announce(uint8_t* buf, uint16_t port_number, uint16_t sequence_id) const;

  const std::string& local_ip() const { return local_ip_; }
  uint16_t port_number() const { return port_number_; }
  const std::string& clock_identity() const { return clock_identity_; }
  size_t pending_delay_reqs() const;

 private:
  void pack_header(uint8_t* buf, PtpMessageType type, uint16_t port_number, uint16_t sequence_id) const;
  void work_thread();
  void send_announce();
  void send_sync_follow();
  void send_resp_delay();

  std::string local_ip_;
  int host_id_ = kDefaultHostId;
  int domain_ = kDomain;
  int clock_quality_ = kDefaultHostId;
  uint16_t port_number_ = kDefaultHostId;
  bool is_master_ = true;
  int8_t interval_ = 2;
  uint16_t announce_seq_id_ = 0;
  uint16_t sync_seq_id_ = 0;
  std::string clock_identity_;
  std::unique_ptr<MutlicastUdp> ptp_general_udp_;
  std::unique_ptr<MutlicastUdp> ptp_event_udp_;
  std::atomic<bool> work_exit_{false};
  std::thread work_thread_;
  mutable std::mutex delay_req_mutex_;  // guards delay_req_list_ and delay_req_dropped_; a leaf lock
  std::list<DelayReqInfo> delay_req_list_;
  uint64_t delay_req_dropped_ = 0;
};
