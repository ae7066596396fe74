// What a TCP stream needs beyond the general socket wrappers.
#pragma once

#include "net_socket.h"

namespace SQAPI {
namespace platform {

// A new IPv4 stream socket, or kInvalidSocket.
SocketHandle OpenTcpSocket();
// The receive was interrupted by a signal or would have blocked: it may simply be tried again.
bool IsRetryableReceiveError(int error);
// The call was interrupted by a signal before it moved any byte.
bool IsInterrupted(int error);

}  // namespace platform
}  // namespace SQAPI
