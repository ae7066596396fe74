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

// Nagle's delay off (true) or on: with it off each send leaves at once in a segment of its own.
bool SetNoDelay(SocketHandle s, bool on);

enum class WriteWait {
  kWritable,  // a connect in progress has finished (successfully or not: see PendingSocketError)
  kTimeout,
  kFailed,    // the wait itself failed; LastSocketError tells why
};
// Waits at most timeout_ms for s to become writable.
WriteWait WaitWritable(SocketHandle s, int timeout_ms);
// The error a finished connect left on s (0: none), or the error of reading it.
int PendingSocketError(SocketHandle s);

// Numbers of the Windows socket library that protocols written for it test and print.
constexpr int kWsaInterrupted = 10004;   // EINTR
constexpr int kWsaWouldBlock = 10035;    // EWOULDBLOCK on a non-blocking socket
constexpr int kWsaInProgress = 10036;    // EINPROGRESS
constexpr int kWsaTimedOut = 10060;      // EAGAIN after SO_RCVTIMEO / SO_SNDTIMEO ran out
constexpr int kWsaTryAgain = 11002;      // EAI_AGAIN
// The Windows number of a system error of a socket call; errors without one keep their own number.
// timed: the socket blocks with a send and receive time-out, so EAGAIN means that time ran out.
int WinsockErrorCode(int error, bool timed);

}  // namespace platform
}  // namespace SQAPI
