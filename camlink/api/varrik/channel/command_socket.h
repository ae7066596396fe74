// The TCP socket of a command connection, made the same way by the open and by the reconnection.
#pragma once

#include "net_socket.h"

namespace SQAPI {
namespace varrik {

constexpr int kCommandPort = 8088;
constexpr int kSocketTimeoutMs = 1500;        // send and receive time-out of the command socket
constexpr int kReceiveBufferBytes = 26214400;  // images arrive through it

// Which step of MakeCommandSocket failed.
enum class SocketStep { kNone, kCreate, kReuseAddress, kSendTimeout, kReceiveTimeout, kReceiveBuffer };

struct CommandSocket {
  platform::SocketHandle handle = platform::kInvalidSocket;  // closed again when a step failed
  SocketStep failed = SocketStep::kNone;
  int error = 0;  // Windows number of the failed step's error
};

// A TCP socket with address reuse, 1500-ms send and receive time-outs, the 25-MiB receive buffer
// (the kernel grants what it allows; the Info line says how much) and Nagle's delay off, so that every
// command leaves in a segment of its own: the camera tells one- and two-byte commands apart by that.
CommandSocket MakeCommandSocket(const std::string& log_prefix);

}  // namespace varrik
}  // namespace SQAPI
