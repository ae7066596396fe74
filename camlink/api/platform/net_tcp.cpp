#include "net_tcp.h"

#include <netinet/in.h>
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

}  // namespace platform
}  // namespace SQAPI
