/*
 * Builds the command connection's TCP socket one option at a time. The first option that fails
 * closes the socket and is reported with its step and its Windows error number. A failed
 * TCP_NODELAY only logs a warning.
 */
#include "command_socket.h"

#include "net_tcp.h"
#include "qz_log.h"
#include "varrik_channel.h"

namespace SQAPI {
namespace varrik {

namespace plat = SQAPI::platform;

CommandSocket MakeCommandSocket(const std::string& log_prefix) {
  CommandSocket out;
  const plat::SocketHandle s = plat::OpenTcpSocket();
  if (s == plat::kInvalidSocket) {
    out.failed = SocketStep::kCreate;
    out.error = LastChannelError();
    return out;
  }
  // The error is read before CloseSocket, whose own system calls could change the thread's last
  // error.
  auto failed = [&](SocketStep step) {
    out.failed = step;
    out.error = LastChannelError();
    plat::CloseSocket(s);
    return out;
  };
  if (!plat::SetIntOption(s, plat::SocketOption::kReuseAddress, 1)) return failed(SocketStep::kReuseAddress);
  if (!plat::SetSendTimeoutMs(s, kSocketTimeoutMs)) return failed(SocketStep::kSendTimeout);
  if (!plat::SetReceiveTimeoutMs(s, kSocketTimeoutMs)) return failed(SocketStep::kReceiveTimeout);
  if (!plat::SetIntOption(s, plat::SocketOption::kReceiveBuffer, kReceiveBufferBytes)) {
    return failed(SocketStep::kReceiveBuffer);
  }
  int granted = 0;
  // The result is not checked: when reading fails, granted stays 0 in the log line.
  plat::GetIntOption(s, plat::SocketOption::kReceiveBuffer, granted);
  QZLOG(INFO) << log_prefix << "setsockopt(SO_RCVBUF) socket_RcvBuf=" << kReceiveBufferBytes << " granted "
              << granted;
  if (!plat::SetNoDelay(s, true)) {
    QZLOG(WARNING) << log_prefix << "setsockopt(TCP_NODELAY) failed "
                   << plat::SocketErrorDescription(plat::LastSocketError());
  }
  // The socket is returned even when TCP_NODELAY could not be set.
  out.handle = s;
  return out;
}

}  // namespace varrik
}  // namespace SQAPI
