/*
 * Sends command codes over the command socket and reads the camera's short text acknowledgement,
 * retrying brief errors within a time limit. Each failure goes to the error sink. Network failures
 * also log, set liveness_request and sleep kFailPauseMs before returning. SendCmd records the last
 * command that expects an acknowledgement, and receive errors name that command. Every send or
 * receive attempt, failed or not, renews the activity time.
 */
#include "varrik_channel.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "command_bytes.h"
#include "common.h"
#include "feature_names.h"
#include "net_tcp.h"
#include "qz_log.h"

namespace SQAPI {
namespace varrik {

namespace plat = SQAPI::platform;

namespace {

// The codes whose failure is tried again at once: interrupted, would block, name service busy.
bool RetriedAtOnce(int code) {
  return code == plat::kWsaInterrupted || code == plat::kWsaWouldBlock || code == plat::kWsaTryAgain;
}

// The codes that do not deserve an acknowledgement: continue and the camera's quit request.
bool KeepsLastCode(int code) { return code == 0 || code == 65; }

}  // namespace

std::string SocketFailureText(const std::string& context, int code, size_t max_chars) {
  char text[512];
  // snprintf cuts the text at 511 characters before it is cut again to max_chars.
  std::snprintf(text, sizeof text, "%s errno[%d]", context.c_str(), code);
  std::string out = text;
  if (out.size() > max_chars) out.resize(max_chars);
  return out;
}

std::string TimeOutSuffix(int64_t elapsed_ms, bool spaced) {
  return " TIME OUT " + std::to_string(elapsed_ms) + (spaced ? " ms" : "ms");
}

int LastChannelError() { return plat::WinsockErrorCode(plat::LastSocketError(), true); }

// Blocks the calling thread for the whole pause.
void PauseAfterFailure() { std::this_thread::sleep_for(std::chrono::milliseconds(VarrikChannel::kFailPauseMs)); }

VarrikChannel::VarrikChannel(ErrorSink set_error)
    : set_error_(std::move(set_error)), last_activity_ns_(SteadyNowNs()) {}

void VarrikChannel::Touch() { last_activity_ns_ = SteadyNowNs(); }

std::string VarrikChannel::StoreError(const std::string& context, int code) {
  // Names last_cmd_code_, the last command sent, not code, which is the error number.
  std::string text = SocketFailureText(context + FeatureText(last_cmd_code_), code);
  set_error_(text);
  return text;
}

void VarrikChannel::Fail(const std::string& text) {
  set_error_(text);
  QZLOG(ERROR) << log_prefix << text;
  liveness_request = true;
}

QZ_STATE VarrikChannel::SendCmd(int code) {
  const int64_t start = SteadyNowNs();
  const CommandBytes command = EncodeCommand(code);
  if (command.size == 0) {
    const std::string text = std::string("Send Command ") + FeatureText(code) + " has no encoding";
    set_error_(text);
    QZLOG(ERROR) << log_prefix << text;
    return QZ_E_INPUT_ILLEGAL;
  }
  // Codes 0 and 65 leave last_cmd_code_ unchanged and skip cleanSocketBuff, so a later receive
  // error still names the last real command.
  if (!KeepsLastCode(code)) {
    last_cmd_code_ = code;
    cleanSocketBuff();
  }
  // heartbeat_active silences only the Info lines; retries and failures are still logged.
  const bool quiet = heartbeat_active;
  if (!quiet) QZLOG(INFO) << log_prefix << "Send Command " << FeatureText(code);
  for (;;) {
    const int64_t sent = plat::SendBytes(socket_, command.bytes, command.size);
    Touch();
    if (sent > 0) {
      if (!quiet) QZLOG(INFO) << log_prefix << "Send Command Done";
      return QZ_SUCCESS;
    }
    const int error = LastChannelError();
    std::string text = SocketFailureText(std::string("Send Command ") + FeatureText(code), error);
    set_error_(text);
    const int64_t elapsed = ElapsedMsSince(start);
    // Retries follow at once, with no pause. Because LastChannelError maps EAGAIN to kWsaTimedOut,
    // a send time-out is never retried here and fails on the first try.
    if (elapsed < kSendLimitMs && RetriedAtOnce(error)) {
      QZLOG(INFO) << log_prefix << "retry " << text;
      continue;
    }
    // For example, " TIME OUT 1503ms" is appended once elapsed reaches kSendLimitMs.
    if (elapsed >= kSendLimitMs) text += TimeOutSuffix(elapsed);
    Fail(text);
    PauseAfterFailure();
    return QZ_E_NETWORK_ERROR;
  }
}

QZ_STATE VarrikChannel::RevCmd() { return ReceiveAck("Receive State ", kAckLimitMs, false); }

QZ_STATE VarrikChannel::RevCmdLongTime(int64_t timeout_ms) {
  return ReceiveAck("Receive State Long ", timeout_ms, true);
}

QZ_STATE VarrikChannel::ReceiveAck(const char* context, int64_t limit_ms, bool long_wait) {
  const int64_t start = SteadyNowNs();
  // One extra byte so the reply can always be terminated.
  char buf[kAckBytes + 1];
  std::memset(buf, 0, sizeof buf);
  for (;;) {
    const int64_t n = plat::ReceiveBytes(socket_, buf, kAckBytes);
    if (n >= 1) {
      size_t got = static_cast<size_t>(n);
      // When the reply fills all kAckBytes, its last byte is overwritten by the terminator.
      if (got == kAckBytes) {
        QZLOG(ERROR) << log_prefix << "receive size " << kAckBytes;
        cleanSocketBuff();
        got = kAckBytes - 1;
      }
      buf[got] = '\0';
      // Success only for a reply that is exactly "0"; "00" or "0\n" counts as a refusal.
      if (buf[0] == '0' && buf[1] == '\0') {
        Touch();
        if (long_wait) {
          QZLOG(WARNING) << log_prefix << "Receive SUCCESS State " << ElapsedMsSince(start) << "ms";
        } else {
          QZLOG(INFO) << log_prefix << "Receive SUCCESS State " << ElapsedMsSince(start) << "ms";
        }
        return QZ_SUCCESS;
      }
      // The camera's own text becomes the error, and liveness_request is not set.
      const std::string refusal(buf);
      set_error_(refusal);
      QZLOG(ERROR) << log_prefix << "Device: " << refusal;
      PauseAfterFailure();
      return QZ_E_DEVICE_ERROR;
    }
    const int error = LastChannelError();
    Touch();
    std::string text = StoreError(context, error);
    const int64_t elapsed = ElapsedMsSince(start);
    // The time limit is tested before a closed stream and before the retries, so once the limit
    // has passed every error fails.
    if (elapsed >= limit_ms) {
      text += TimeOutSuffix(elapsed, long_wait);
    } else if (n == 0) {
      text = "Server Closed. ";
    } else if (RetriedAtOnce(error) || (long_wait && error == plat::kWsaTimedOut)) {
      continue;
    }
    Fail(text);
    PauseAfterFailure();
    return QZ_E_NETWORK_ERROR;
  }
}

}  // namespace varrik
}  // namespace SQAPI
