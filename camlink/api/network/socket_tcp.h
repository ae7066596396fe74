// TCP client for one file transfer with a camera: upload of a file or a text, or download of a file,
// lock-step with an answer to every message and an MD5 check end to end. Runs in the caller's thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>

#include "net_address.h"
#include "net_socket.h"
#include "socket_tcp_msg.h"

class SocketTcp {
 public:
  static constexpr int kDefaultRemotePort = 9900;
  static constexpr int kDefaultTimeoutMs = 1000;

  // Results of the transfer operations.
  static constexpr int kOk = 0;
  static constexpr int kBadArgument = -1;
  static constexpr int kSendFailed = -2;
  static constexpr int kReceiveFailed = -3;
  static constexpr int kMismatch = -4;
  static constexpr int kMd5Mismatch = -5;
  static constexpr int kNotConnected = -6;
  static constexpr int kLocalFile = -7;

  enum class Transfer { kSendFile, kSendString, kRecvFile };
  // The time-out of a whole transfer, by operation and file type; caller_timeout_ms serves the
  // downloads whose type has no fixed time-out.
  static int TransferTimeoutMs(Transfer transfer, int file_type, int caller_timeout_ms);

  SocketTcp() = default;
  ~SocketTcp();
  SocketTcp(const SocketTcp&) = delete;
  SocketTcp& operator=(const SocketTcp&) = delete;

  // A new connection from local_ip:local_port to remote_ip:remote_port. A remote port of 0 or less
  // becomes 9900, a local port of 0 or less the one the system chose; both are written back.
  bool InitWithBindConn(const std::string& local_ip, const std::string& remote_ip, int& local_port, int& remote_port,
                        int timeout_ms);
  // Address reuse, a larger send buffer, send and receive time-outs; failures are only logged.
  void SetSock(int timeout_ms);
  bool BindSock(const std::string& local_ip, int& local_port);
  bool Connect(const SQAPI::platform::SockAddress& remote);

  // Sends the whole message.
  bool Send(const void* data, int64_t len);
  // Sends one message and receives its 16-byte answer into reply (shorter only when the peer stopped
  // sending before the answer was complete). 0, or -1, -2, -3.
  int DoRequest(const void* data, int64_t len, unsigned timeout_ms, std::string& reply);
  // Receives into buf: with all, exactly len bytes; otherwise what the first successful receive brings.
  int RecvBuff(void* buf, int64_t len, unsigned timeout_ms, bool all);

  int SendFile(const char* local_file, int file_type, int msg_index);
  int SendString(std::string& text, int file_type);
  // Downloads into local_file. The bytes go to "<local_file>.part" first, which replaces local_file
  // only once the whole file has arrived with the announced digest; a failure leaves local_file as it was.
  int RecvFile(const char* local_file, int file_type, int msg_index, int timeout_ms);

  // Replaces the fixed time-outs of the uploads and downloads (tests use short ones); 0 or less: none.
  void OverrideTransferTimeout(int timeout_ms) { timeout_override_ms_ = timeout_ms; }

  SQAPI::platform::SocketHandle handle() const { return sock_; }

 private:
  int TimeoutFor(Transfer transfer, int file_type, int caller_timeout_ms) const;
  void CloseSock();
  // Receives into buf until want bytes are in (all) or any byte is (not all); got counts them.
  // caller names the operation in the log lines.
  int ReceiveInto(uint8_t* buf, size_t want, unsigned timeout_ms, bool all, const char* caller, size_t& got);
  // One upload message and the check of its answer; send_error or check_error is logged on failure.
  int UploadMessage(const void* data, size_t len, uint32_t reqid, uint32_t type, unsigned timeout_ms,
                    const char* send_error, const char* check_error);
  int SendEnd(uint32_t reqid, unsigned timeout_ms);
  int ReceiveFileData(const std::string& local_file, const file_msg::FileHead& head, unsigned timeout_ms);
  int ReceiveDataMessages(std::FILE* file, const file_msg::FileHead& head, unsigned timeout_ms);

  SQAPI::platform::SocketHandle sock_ = SQAPI::platform::kInvalidSocket;
  bool connected_ = false;
  SQAPI::platform::SockAddress remote_;
  int timeout_override_ms_ = 0;
};
