// Counts, time-outs and result texts of the GVCP request paths of SQAPI::DeviceGige: the one place
// where the control channel's retries and waits are fixed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gvcp_codec.h"
#include "repeat_log.h"

namespace SQAPI {
namespace gvcp_timing {

// Receive size of an acknowledge unless a read asks for its exact size.
constexpr unsigned kReceiveSize = 1472;
// Wait of one try on the retrying path.
constexpr int kRetryTryMs = 300;
// A register read on the retrying path tries at least this often.
constexpr int kMinReadTries = 2;
// Wait of a single-path register read, whatever the caller asks.
constexpr unsigned kSingleReadMs = 2000;
// Memory and register-list requests: tries of the retrying path, wait of the single path.
constexpr int kMemoryTries = 6;
constexpr unsigned kSingleMemoryMs = 2000;
// Wait of one WRITEMEM try on the retrying path; the application-command block waits longer.
constexpr int kWriteMemTryMs = 200;
constexpr int kAppCommandTryMs = 10000;
// The wait that most device operations ask of one register request.
constexpr int kRegisterMs = 2000;

}  // namespace gvcp_timing

// Result of one retrying-path exchange for the first failed check.
inline int OnceResult(gvcp::AckCheck failed) {
  switch (failed) {
    case gvcp::kAckArrived:
    case gvcp::kAckSize:
      return -1;
    case gvcp::kAckCode:
      return -4;
    case gvcp::kAckId:
      return -2;
    case gvcp::kAckStatus:
      return -3;
    default:
      return 0;
  }
}

// Tail of a retrying-path failure line, by the last exchange's result.
inline std::string RetryReason(int result) {
  switch (result) {
    case -1:
      return " recv rsp msg timeout..";
    case -2:
      return " recv rsp reqId not match..";
    case -3:
      return " recv rsp status not match..";
    case -4:
      return " recv rsp cmd not match..";
    default:
      return " recv rsp msg other error..";
  }
}

// Failure lines of the acknowledge checks of one single-path request, one per check before
// gvcp::kAckChecks. In a text "{name}" stands for the register's name, "{ip}" for the camera's
// address and "{value}" for what the check looked at: bytes received, acknowledge code, acknowledge
// id or status text.
using AckTexts = const char* const[gvcp::kAckChecks];

// Checks a single-path acknowledge in order, each check logged at its own site and reported at the
// caller's place; true when all passed.
bool CheckSingleAck(const LogPlace& place, RepeatLogSite* sites, const AckTexts& texts, const std::string& reply,
                    uint16_t expected_ack, uint16_t req_id, unsigned int address, const std::string& ip,
                    gvcp::AckHeader& header);

// The outcome of a retrying-path request, logged at site with message(result) and reported at place;
// true when accepted.
bool RetryResultLogged(const LogPlace& place, RepeatLogSite& site, int result,
                       const std::function<std::string(int)>& message);

}  // namespace SQAPI
