// Thin wrappers over the system's sockets. Handles are plain descriptors; a handle below 0 is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net_address.h"

namespace SQAPI {
namespace platform {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// A new IPv4 datagram socket, or kInvalidSocket.
SocketHandle OpenUdpSocket();
// Shuts the socket down before closing it, so that a thread waiting on it in another thread wakes up.
void CloseSocket(SocketHandle s);

// Error number of the last failed socket call on this thread, and its text.
int LastSocketError();
std::string SocketErrorText(int error);
// "<number> <text>", the form of every socket error in the log.
std::string SocketErrorDescription(int error);

enum class SocketOption {
  kReuseAddress,
  kBroadcast,
  kSendBuffer,
  kReceiveBuffer,
  kNoChecksum,    // UDP checksums off when 1
  kMulticastAll,  // 0: a multicast socket receives only the groups it joined itself
};
bool SetIntOption(SocketHandle s, SocketOption option, int value);
bool GetIntOption(SocketHandle s, SocketOption option, int& value);
bool SetSendTimeoutMs(SocketHandle s, int ms);
bool SetReceiveTimeoutMs(SocketHandle s, int ms);
bool SetNonBlocking(SocketHandle s, bool on);

bool BindSocket(SocketHandle s, const SockAddress& local);
// Limits the socket to one adapter (by its system name).
bool BindToAdapter(SocketHandle s, const std::string& adapter_name);
bool GetLocalAddress(SocketHandle s, SockAddress& local);
// For a datagram socket this fixes the peer; nothing goes on the wire.
bool ConnectSocket(SocketHandle s, const SockAddress& remote);

// Bytes sent, or -1. Sends never raise SIGPIPE.
int64_t SendBytes(SocketHandle s, const void* data, size_t len);
int64_t SendBytesTo(SocketHandle s, const void* data, size_t len, const SockAddress& to);
// One datagram of at most capacity bytes, the sender in from (may be null). A longer datagram is
// taken off the queue and reported as -1 with the error EMSGSIZE: it is not delivered, not even in part.
int64_t ReceiveDatagram(SocketHandle s, void* buf, size_t capacity, SockAddress* from);
// The same, but it never waits, also on a blocking socket: -1 with EAGAIN when nothing is queued (a
// readable socket can still have nothing, when the system drops a datagram with a bad checksum on reading).
int64_t ReceiveDatagramNoWait(SocketHandle s, void* buf, size_t capacity, SockAddress* from);
// The datagrams queued on s, at most count of them, without waiting: datagram i goes to
// buf + i * capacity and lengths[i] is its length, or -1 for one longer than capacity (taken off the
// queue, not delivered). Returns how many were taken (0: none queued), or -1 when the receive failed.
int ReceiveDatagramBatch(SocketHandle s, uint8_t* buf, size_t capacity, int count, int64_t* lengths);
// Bytes received into buf (0 when the peer or a shutdown ended the stream), or -1.
int64_t ReceiveBytes(SocketHandle s, void* buf, size_t capacity);

enum class WaitResult {
  kReadable,   // data or a pending error: the next receive returns at once
  kException,  // urgent data only
  kTimeout,
  kFailed,     // the wait itself failed (closed handle, signal); LastSocketError tells why
  kWoken,      // only WaitReadableOrWoken: the wake-up descriptor became readable
};
WaitResult WaitReadable(SocketHandle s, int timeout_ms);
// Waits for s like WaitReadable, and also for wake (any readable descriptor, such as an eventfd) to become
// readable; wake wins when both are. A timeout_ms below 0 waits without time-out.
WaitResult WaitReadableOrWoken(SocketHandle s, int wake, int timeout_ms);

// Membership of group through the local interface address; both in host byte order.
bool JoinMulticastGroup(SocketHandle s, uint32_t group, uint32_t interface_ip);
// Outgoing interface of the socket's multicast sends.
bool SetMulticastInterface(SocketHandle s, uint32_t interface_ip);

}  // namespace platform
}  // namespace SQAPI
