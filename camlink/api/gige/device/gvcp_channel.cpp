/*
 * Turns the outcome of one GVCP exchange into logged failure lines. CheckSingleAck runs
 * gvcp::CheckAck and builds the line for a failed check by filling its text template from the
 * decoded header. RetryResultLogged logs a retrying-path result through the caller's message. Both
 * hand the pass/fail decision and the logging to the repeat-log helpers.
 */
#include "gvcp_channel.h"

#include "device_gige.h"

namespace SQAPI {
namespace {

// The search resumes after the inserted value, so a value that itself contains the key is not
// replaced again and the loop ends. Callers in this file always pass non-empty keys.
void ReplaceAll(std::string& text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
}

}  // namespace

bool CheckSingleAck(const LogPlace& place, RepeatLogSite* sites, const AckTexts& texts, const std::string& reply,
                    uint16_t expected_ack, uint16_t req_id, unsigned int address, const std::string& ip,
                    gvcp::AckHeader& header) {
  const gvcp::AckCheck failed = gvcp::CheckAck(reply, expected_ack, req_id, header);
  // failed is the first check that failed, or kAckChecks when none did. The lambda builds the line
  // for a check index by picking what that check looked at; kAckArrived has no value, so its
  // "{value}" becomes empty.
  return RepeatLogChecks(place, sites, gvcp::kAckChecks, failed, [&](int check) {
    std::string text = texts[check];
    std::string value;
    switch (check) {
      case gvcp::kAckSize:
        value = std::to_string(reply.size());
        break;
      case gvcp::kAckCode:
        value = std::to_string(header.acknowledge);
        break;
      case gvcp::kAckId:
        value = std::to_string(header.ack_id);
        break;
      case gvcp::kAckStatus:
        value = gvcp::StatusText(header.status);
        break;
      default:
        break;
    }
    ReplaceAll(text, "{value}", value);
    ReplaceAll(text, "{ip}", ip);
    // The register name is looked up only when the template actually uses "{name}".
    if (text.find("{name}") != std::string::npos) {
      unsigned int reg = address;
      ReplaceAll(text, "{name}", DeviceGige::get_regname(reg));
    }
    return text;
  });
}

bool RetryResultLogged(const LogPlace& place, RepeatLogSite& site, int result,
                       const std::function<std::string(int)>& message) {
  // Only result 0 counts as passing. The message receives the result code, e.g. -2 for a wrong
  // acknowledge id as OnceResult maps it.
  return RepeatLogCheck(place, site, result == 0, [&] { return message(result); });
}

}  // namespace SQAPI
