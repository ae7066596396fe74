// Open and close of a second-family camera: the TCP connection to its port 8088, the greeting, the
// parameter set-up and the status reports.
#include <cstring>

#include "channel/command_socket.h"
#include "common.h"
#include "interface_varrik.h"
#include "net_tcp.h"
#include "qz_log.h"

namespace SQAPI {

namespace plat = SQAPI::platform;

namespace {

constexpr size_t kOpenErrorChars = 127;

// Maps the failed socket set-up step to the prefix of the error text; kNone gives an empty prefix.
const char* SetupFailureContext(varrik::SocketStep step) {
  switch (step) {
    case varrik::SocketStep::kCreate:
      return "Socket Descriptor: ";
    case varrik::SocketStep::kReuseAddress:
      return "Set Socket SO_REUSEADDR: ";
    case varrik::SocketStep::kSendTimeout:
      return "Set Socket SO_SNDTIMEO: ";
    case varrik::SocketStep::kReceiveTimeout:
      return "Set Socket SO_RCVTIMEO: ";
    case varrik::SocketStep::kReceiveBuffer:
      return "Set Socket SO_RCVBUF: ";
    case varrik::SocketStep::kNone:
      break;
  }
  return "";
}

// A connect that has not failed yet: it is waited for.
bool ConnectPending(int code) {
  // Codes of a connect still under way: 0, would-block, in-progress and try-again. These lead to
  // the writability wait, not an immediate failure.
  return code == 0 || code == plat::kWsaWouldBlock || code == plat::kWsaInProgress || code == plat::kWsaTryAgain;
}

bool GreetingRetried(int code) {
  // Greeting receive errors that are retried, as long as the 1 s limit has not passed.
  return code == plat::kWsaInterrupted || code == plat::kWsaWouldBlock || code == plat::kWsaTryAgain;
}

// "0" or "1", alone or followed by a zero byte.
bool GreetingIs(const char* text, char c) { return text[0] == c && text[1] == '\0'; }

}  // namespace

QZ_STATE InterfaceVarrik::OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip,
                                     bool /*flag*/, int /*privilege*/) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  // port is a reference, so the caller sees the port actually used.
  if (port < 0) port = kControlPort;
  if (!IsValidIpv4(ip.c_str())) {
    QZLOG(ERROR) << channel_.log_prefix << "Device: Open error, IP Format Error";
    return QZ_E_INPUT_ILLEGAL;
  }
  JoinHeartbeat();
  // The record is filled before connecting, so a failed open still leaves the address and type in
  // it.
  device_type_ = type;
  device_info_.device_type = type;
  device_info_.localip = local_ip;
  device_info_.remoteip = ip;
  device_info_.port = port;
  device_info_.device_name.clear();

  plat::SocketHandle s = plat::kInvalidSocket;
  const QZ_STATE connected = Connect(ip, port, s);
  if (connected != QZ_SUCCESS) return connected;

  // Kept so a failed set-up can put the earlier command lock back.
  const std::shared_ptr<std::mutex> earlier_lock = command_lock_;
  channel_.set_socket(s);
  // Both are set before InitParams: check refuses with -15 while closed and with -14 when there is
  // no command lock.
  closed_ = false;
  command_lock_ = std::make_shared<std::mutex>();
  device_name_ = device_info_.GetDeviceName(false);
  channel_.log_prefix = device_name_ + " ";
  QZLOG(WARNING) << channel_.log_prefix << "Device Connected ";

  // A camera that greeted with another text, or whose set-up could not read what it offers, is not
  // usable: the open fails instead of handing out a handle to it.
  const QZ_STATE setup = InitParams();
  // Only QZ_E_DEVICE_INIT_FAILED fails the open. Any other result from InitParams lets the open
  // succeed with status 1.
  if (setup == QZ_E_DEVICE_INIT_FAILED) {
    QZLOG(ERROR) << channel_.log_prefix << "Device: Open error, " << InterfaceBase::GetLastError();
    channel_.CloseSocket();
    closed_ = true;
    command_lock_ = earlier_lock;
    return setup;
  }
  QZLOG(WARNING) << channel_.log_prefix << "Init Done ";
  ReportStatus(1);
  return QZ_SUCCESS;
}

QZ_STATE InterfaceVarrik::Connect(const std::string& ip, int port, plat::SocketHandle& out) {
  // Sets the last error from the context and code, pauses as after any channel failure, and
  // returns -3.
  auto form_a = [this](const char* context, int code) {
    Fail(varrik::SocketFailureText(context, code, kOpenErrorChars));
    varrik::PauseAfterFailure();
    return QZ_E_NETWORK_ERROR;
  };
  uint32_t address = 0;
  if (!plat::ParseIpv4Text(ip, address)) return form_a("inet_pton ip: ", varrik::LastChannelError());
  const varrik::CommandSocket made = varrik::MakeCommandSocket(channel_.log_prefix);
  if (made.failed != varrik::SocketStep::kNone) return form_a(SetupFailureContext(made.failed), made.error);
  plat::SocketHandle s = made.handle;

  varrik::setBlockMode(s, true);
  // The connect runs between the two setBlockMode calls. One that reports a pending code is waited
  // on for writability for up to kConnectWaitMs.
  if (!plat::ConnectSocket(s, plat::MakeIpv4Address(address, static_cast<uint16_t>(port)))) {
    const int code = plat::WinsockErrorCode(plat::LastSocketError(), false);
    const std::string text = varrik::SocketFailureText("Connect: ", code, kOpenErrorChars);
    // Set even for pending codes; it is replaced if the wait fails and stays otherwise.
    SetLastError(text);
    if (!ConnectPending(code)) {
      QZLOG(ERROR) << channel_.log_prefix << text;
      plat::CloseSocket(s);
      return QZ_E_NETWORK_ERROR;
    }
    const plat::WriteWait waited = plat::WaitWritable(s, kConnectWaitMs);
    if (waited == plat::WriteWait::kTimeout) {
      Fail("Connect Time Out");
      plat::CloseSocket(s);
      return QZ_E_TIME_OUT;
    }
    if (waited == plat::WriteWait::kFailed) {
      Fail(varrik::SocketFailureText("Connect: ", varrik::LastChannelError(), kOpenErrorChars));
      plat::CloseSocket(s);
      return QZ_E_NETWORK_ERROR;
    }
  }
  varrik::setBlockMode(s, false);
  // Writability alone does not prove the connect worked, so the socket's pending error is read
  // after the wait; a refused connect shows up here.
  const int pending = plat::PendingSocketError(s);
  if (pending != 0) {
    Fail(varrik::SocketFailureText("Connect: ", plat::WinsockErrorCode(pending, true), kOpenErrorChars));
    plat::CloseSocket(s);
    return QZ_E_NETWORK_ERROR;
  }

  const int64_t start = SteadyNowNs();
  char greeting[kGreetingBytes + 1];
  // Zeroed, with one byte more than a receive can fill, so the greeting is always terminated.
  std::memset(greeting, 0, sizeof greeting);
  for (;;) {
    // Loops until bytes arrive. Past 1 s the text gets a time-out suffix; a 0 return before that
    // means the camera closed; retriable codes loop; any other error fails at once. E.g. an
    // interrupt at 200 ms retries, but at 1000 ms it fails.
    const int64_t n = plat::ReceiveBytes(s, greeting, kGreetingBytes);
    if (n > 0) break;
    const int code = varrik::LastChannelError();
    std::string text = varrik::SocketFailureText("Recv State: ", code, kOpenErrorChars);
    const int64_t elapsed = ElapsedMsSince(start);
    if (elapsed >= kGreetingLimitMs) {
      text += varrik::TimeOutSuffix(elapsed);
    } else if (n == 0) {
      text = "Server Closed. ";
    } else if (GreetingRetried(code)) {
      continue;
    }
    Fail(text);
    varrik::InternelClose(s);
    return QZ_E_NETWORK_ERROR;
  }
  if (GreetingIs(greeting, '1')) {
    Fail("Device Has Been Connected by Other Client");
    varrik::InternelClose(s);
    return QZ_E_CTRL_PERMISS_ERROR;
  }
  if (GreetingIs(greeting, '0')) {
    greeting_.clear();
  } else {
    // Any other text is kept in greeting_ and logged, and the connection is still handed back to
    // the open.
    greeting_ = greeting;
    QZLOG(ERROR) << channel_.log_prefix << greeting_;
  }
  out = s;
  return QZ_SUCCESS;
}

void InterfaceVarrik::Stop() {
  QZLOG(INFO) << channel_.log_prefix << "Stop";
  streaming_ = false;
  // Joined before the api lock is taken: the frame thread takes it for each fetch.
  JoinFrameThread();
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  // check's result is not used: stop command 9 is sent and its acknowledgement read anyway, and
  // status 1 is reported either way.
  check(0, true);
  QZ_STATE stopped = SendCmd(9);
  if (stopped == QZ_SUCCESS) stopped = RevCmd();
  ReportStatus(1);
  if (stopped != QZ_SUCCESS) varrik::PauseAfterFailure();
}

void InterfaceVarrik::Close() {
  QZLOG(INFO) << channel_.log_prefix << "Close";
  // Stop takes the api lock itself, after joining the frame thread without it.
  Stop();
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  // Set under the api lock before the socket closes, so check refuses new work from that point.
  closed_ = true;
  greeting_.clear();
  {
    // A probe of the heartbeat holds the command lock while it uses the socket.
    const std::shared_ptr<std::mutex> command_lock = command_lock_;
    std::unique_lock<std::mutex> probe;
    // An object that never opened has no command lock and closes without waiting.
    if (command_lock) probe = std::unique_lock<std::mutex>(*command_lock);
    channel_.CloseSocket();
  }
  ReportStatus(0);
  // Runs after status 0 is reported, so a registered callback sees the close before it is dropped.
  UnRegisterStatusCallback();
  QZLOG(WARNING) << channel_.log_prefix << "Close Done";
}

void InterfaceVarrik::JoinHeartbeat() {}

}  // namespace SQAPI
