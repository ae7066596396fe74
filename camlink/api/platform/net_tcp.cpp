/*
 * Implements the TCP helpers on POSIX calls. After a non-blocking connect, WaitWritable tells when
 * the connect has finished and PendingSocketError reads how it ended from SO_ERROR.
 * WinsockErrorCode turns errno values into the Windows numbers that the protocol code tests and
 * prints.
 */
#include "net_tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace SQAPI {
namespace platform {

SocketHandle OpenTcpSocket() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  return s < 0 ? kInvalidSocket : s;
}

bool IsRetryableReceiveError(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

bool IsInterrupted(int error) { return error == EINTR; }

bool SetNoDelay(SocketHandle s, bool on) {
  const int value = on ? 1 : 0;
  return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

WriteWait WaitWritable(SocketHandle s, int timeout_ms) {
  pollfd p{};
  p.fd = s;
  p.events = POLLOUT;
  // A timeout_ms below 0 becomes 0, so poll returns at once instead of waiting without limit.
  const int r = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (r < 0) return WriteWait::kFailed;
  if (r == 0) return WriteWait::kTimeout;
  // poll itself succeeded here, so errno is set by hand for LastSocketError to report a descriptor
  // that is not open.
  if (p.revents & POLLNVAL) {
    errno = EBADF;
    return WriteWait::kFailed;
  }
  // A refused connect reports POLLERR (with POLLOUT): finished, its error pending on the socket.
  return WriteWait::kWritable;
}

int PendingSocketError(SocketHandle s) {
  int error = 0;
  socklen_t len = sizeof error;
  // When getsockopt fails, its own errno is returned, so a non-zero result may be either error.
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
  return error;
}

int WinsockErrorCode(int error, bool timed) {
  switch (error) {
    case EINTR:
      return kWsaInterrupted;
    case EINPROGRESS:
      return kWsaInProgress;
    case EAI_AGAIN:
      return kWsaTryAgain;
    default:
      break;
  }
  // Tested here rather than as case labels because EAGAIN and EWOULDBLOCK may share one value, and
  // a duplicate case label does not compile; EAGAIN with timed gives 10060.
  if (error == EAGAIN || error == EWOULDBLOCK) return timed ? kWsaTimedOut : kWsaWouldBlock;
  return error;
}

}  // namespace platform
}  // namespace SQAPI
