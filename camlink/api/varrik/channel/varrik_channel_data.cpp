// The data primitives of the command channel: blocks to and from the camera, the drain of stale
// bytes, the blocking switch and the goodbye.
#include <cstring>

#include "common.h"
#include "net_tcp.h"
#include "qz_log.h"
#include "varrik_channel.h"

namespace SQAPI {
namespace varrik {

namespace plat = SQAPI::platform;

namespace {

// A receive time-out is retried only when receiving, because RevData enforces its own limit
// through timeout_ms; interrupted, would-block and try-again codes are retried in both directions.
bool DataRetried(int code, bool receive) {
  return code == plat::kWsaInterrupted || code == plat::kWsaWouldBlock || code == plat::kWsaTryAgain ||
         (receive && code == plat::kWsaTimedOut);
}

}  // namespace

// In the one-receive form (length 0 or less), the first receive of at least one byte ends the
// loop. Otherwise bytes accumulate until length is reached; for example, length 100 arriving as 60
// and then 40 ends with received 100.
QZ_STATE VarrikChannel::RevData(char* buffer, long length, int64_t timeout_ms, long once_capacity) {
  const int64_t start = SteadyNowNs();
  const bool once = length <= 0;
  long received = 0;
  while (once || received < length) {
    // The last-activity time is renewed before every attempt, so it reflects an exchange still in
    // progress.
    Touch();
    const long want = once ? once_capacity : length - received;
    const int64_t n = plat::ReceiveBytes(socket_, buffer + received, static_cast<size_t>(want));
    if (n >= 1) {
      received += static_cast<long>(n);
      if (once) break;
      continue;
    }
    const int error = LastChannelError();
    std::string text = StoreError("Receive Data ", error);
    const int64_t elapsed = ElapsedMsSince(start);
    bool failed = true;
    // The time limit is checked first, so a closed connection found after the limit is reported as
    // a time-out.
    if (elapsed >= timeout_ms) {
      text += TimeOutSuffix(elapsed);
    } else if (n == 0) {
      // A receive of 0 bytes means the camera closed the connection, and this text replaces the
      // stored errno text.
      text = "Server Closed. ";
    } else if (DataRetried(error, true)) {
      failed = false;
    }
    if (failed) {
      // In the one-receive form, length here is 0 or negative, so the line shows only the elapsed
      // time and the bytes received.
      QZLOG(ERROR) << log_prefix << "receve data " << received << "/" << length << " " << elapsed << "ms";
      Fail(text);
      return QZ_E_NETWORK_ERROR;
    }
  }
  Touch();
  QZLOG(INFO) << log_prefix << "Receive Data done " << ElapsedMsSince(start) << "ms";
  return QZ_SUCCESS;
}

QZ_STATE VarrikChannel::SendData(const char* data, long length) {
  const int64_t start = SteadyNowNs();
  long sent = 0;
  // A length of 0 or less skips the loop and reports success without sending anything.
  while (sent < length) {
    Touch();
    const int64_t n = plat::SendBytes(socket_, data + sent, static_cast<size_t>(length - sent));
    if (n >= 1) {
      sent += static_cast<long>(n);
      continue;
    }
    const int error = LastChannelError();
    std::string text = StoreError("Send Data ", error);
    const int64_t elapsed = ElapsedMsSince(start);
    if (elapsed >= kSendDataLimitMs) {
      text += TimeOutSuffix(elapsed);
    } else if (n != 0 && DataRetried(error, false)) {
      continue;
    }
    Fail(text);
    return QZ_E_NETWORK_ERROR;
  }
  Touch();
  QZLOG(INFO) << log_prefix << "Send Data done ";
  return QZ_SUCCESS;
}

void VarrikChannel::cleanSocketBuff() {
  QZLOG(INFO) << log_prefix << "clean buffer";
  const plat::SocketHandle s = socket_;
  if (s == plat::kInvalidSocket) {
    QZLOG(INFO) << log_prefix << "clean buffer done ";
    return;
  }
  bool drained = false;
  char scratch[kAckBytes];
  // Polls with a zero wait and drops the bytes in kAckBytes chunks until nothing is readable or a
  // receive fails or finds the connection closed.
  while (plat::WaitReadable(s, 0) == plat::WaitResult::kReadable) {
    const int64_t n = plat::ReceiveBytes(s, scratch, sizeof scratch);
    if (n <= 0) {
      QZLOG(INFO) << log_prefix << "clean recv failed";
      break;
    }
    Touch();
    drained = true;
    QZLOG(INFO) << log_prefix << "clean buffer recv num " << n;
  }
  if (drained) {
    // Logged at warning level only when bytes were actually dropped.
    QZLOG(WARNING) << log_prefix << "clean buffer done " << 1;
  } else {
    QZLOG(INFO) << log_prefix << "clean buffer done ";
  }
}

void VarrikChannel::CloseSocket() {
  // The atomic exchange hands the handle to just one caller; a second concurrent CloseSocket gets
  // -1, and InternelClose then does nothing.
  plat::SocketHandle s = socket_.exchange(plat::kInvalidSocket);
  InternelClose(s);
}

void setBlockMode(plat::SocketHandle s, bool nonblocking) {
  // The caller cannot see a failure here, because it is only logged.
  if (!plat::SetNonBlocking(s, nonblocking)) {
    QZLOG(ERROR) << "Set Non_Block Mode: error " << plat::SocketErrorDescription(plat::LastSocketError());
  }
}

void InternelClose(plat::SocketHandle& s) {
  if (s == plat::kInvalidSocket) return;
  QZLOG(INFO) << "InternelClose";
  const char goodbye = ':';
  // The result of the goodbye send is ignored, so the socket is closed even if the send fails.
  plat::SendBytes(s, &goodbye, 1);
  plat::CloseSocket(s);
  s = plat::kInvalidSocket;
}

}  // namespace varrik
}  // namespace SQAPI
