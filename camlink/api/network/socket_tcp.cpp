/*
 * Client side of the camera's file protocol over one blocking TCP connection. Uploads send a begin
 * message, data messages and an end message; each is answered by a 16-byte response that CheckRsp
 * compares with the request id and type. Downloads send a download request, read an 88-byte head
 * and acknowledge it, then acknowledge each data message until the announced length has arrived
 * and its MD5 matches. InitWithBindConn must succeed first, because every transfer refuses a
 * socket that is closed or not connected. Each transfer calls SetSock again with its own time-out,
 * which timeout_override_ms_ can replace.
 */
#include "socket_tcp.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "common.h"
#include "md5.h"
#include "net_tcp.h"
#include "qz_log.h"
#include "socket_tcp_msg.h"
#include "socket_udp.h"

namespace plat = SQAPI::platform;

namespace {

// Fixed time-outs of the transfers.
constexpr int kUploadTimeoutMs = 3000;
// 30 000 ms: upload file type 5 and text types 20 and 21.
constexpr int kJsonTimeoutMs = 30000;
// 18 000 000 ms, five hours: upload file type 11 and download types 7, 12 and 13.
constexpr int kLongTimeoutMs = 18000000;
// Downloads take a data message's bytes in pieces of at most this size, whatever length the camera announces.
constexpr size_t kMaxReceivePiece = 1048576;
// SetSock asks for the current send buffer size times this: a reported 16384 bytes becomes a
// request for 2 097 152.
constexpr int kSendBufferFactor = 128;
// Inclusive range of file types RecvFile accepts; any other type is refused with kBadArgument
// before anything is sent.
constexpr int kMinRecvFileType = 0;
constexpr int kMaxRecvFileType = 26;
// Appended to the download target's name to name the file that receives the bytes until they are
// checked.
constexpr const char* kPartSuffix = ".part";

// File types that SendFile refuses unless the MD5 reader reports the local file as a zip archive.
bool IsZipType(int file_type) { return file_type == 0 || file_type == 1 || file_type == 4; }

// An answer is accepted when it repeats the message's id and type and carries error code 0.
bool CheckRsp(const std::string& reply, uint32_t reqid, uint32_t type) {
  // DecodeRsp fills what it can from a short reply but reports it incomplete, so a reply under 16
  // bytes fails here even when its id and type match; the log then shows the missing fields as 0.
  file_msg::Rsp rsp;
  const bool complete = file_msg::DecodeRsp(reply, rsp);
  if (complete && rsp.reqid == reqid && rsp.type == type && rsp.errcode == 0) return true;
  QZLOG(ERROR) << " recv rsp msg_errcode:" << rsp.errcode << " msg_reqid:" << rsp.reqid << " msg_type:" << rsp.type
               << ", not match req msg_id:" << reqid << " req msg_type:" << type << " except msg_errcode:" << 0;
  return false;
}

// Closes the stream when a FilePtr goes out of scope, so every early return of a transfer releases
// its file; ReceiveFileData releases it instead to see fclose's result.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// Example: kRecvFile with type 12 gets 18 000 000 ms whatever the caller passed, type 3 gets the
// caller's value, and kSendFile with type 2 gets 3000 ms.
int SocketTcp::TransferTimeoutMs(Transfer transfer, int file_type, int caller_timeout_ms) {
  switch (transfer) {
    case Transfer::kSendFile:
      if (file_type == 11) return kLongTimeoutMs;
      if (file_type == 5) return kJsonTimeoutMs;
      return kUploadTimeoutMs;
    case Transfer::kSendString:
      return (file_type == 20 || file_type == 21) ? kJsonTimeoutMs : kUploadTimeoutMs;
    case Transfer::kRecvFile:
      return (file_type == 7 || file_type == 12 || file_type == 13) ? kLongTimeoutMs : caller_timeout_ms;
  }
  // Reached only for a value outside the three enumerators.
  return kUploadTimeoutMs;
}

// A positive override wins for all three operations, including the caller's own download time-out.
int SocketTcp::TimeoutFor(Transfer transfer, int file_type, int caller_timeout_ms) const {
  return timeout_override_ms_ > 0 ? timeout_override_ms_ : TransferTimeoutMs(transfer, file_type, caller_timeout_ms);
}

SocketTcp::~SocketTcp() { CloseSock(); }

// Can be called repeatedly: the handle is reset to invalid, so a later call, as in the destructor,
// does nothing.
void SocketTcp::CloseSock() {
  if (sock_ >= 0) plat::CloseSocket(sock_);
  sock_ = plat::kInvalidSocket;
}

bool SocketTcp::InitWithBindConn(const std::string& local_ip, const std::string& remote_ip, int& local_port,
                                 int& remote_port, int timeout_ms) {
  // Written back through the reference, so the caller learns the port used.
  if (remote_port <= 0) remote_port = kDefaultRemotePort;
  // Drops any earlier connection of this object before a new socket is opened.
  CloseSock();
  const plat::SocketHandle s = plat::OpenTcpSocket();
  if (s < 0) {
    QZLOG(ERROR) << "create socket failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
    return false;
  }
  sock_ = s;
  // The options are set before bind, so the address-reuse flag is in place when the socket binds.
  SetSock(timeout_ms > 0 ? timeout_ms : kDefaultTimeoutMs);
  // The address starts as 0 and ParseIpv4Text fills it in; a port above 65535 would wrap in the
  // uint16_t cast, so remote_valid refuses it as well.
  remote_ = plat::MakeIpv4Address(0, static_cast<uint16_t>(remote_port));
  const bool remote_valid = remote_port <= 65535 && plat::ParseIpv4Text(remote_ip, remote_.ipv4);
  if (!BindSock(local_ip, local_port)) {
    QZLOG(ERROR) << "SOCKET: BindSock error, local ip " << local_ip << " local port: " << local_port;
    CloseSock();
    return false;
  }
  // An address text that does not parse must not connect to 0.0.0.0, which is this host.
  if (!remote_valid || !Connect(remote_)) {
    QZLOG(ERROR) << "SOCKET: Connect error, remote ip " << remote_ip << " remote port: " << remote_port;
    CloseSock();
    return false;
  }
  return true;
}

// Does nothing without an open socket. Each failure is only logged, so a transfer goes on with
// whatever options took effect.
void SocketTcp::SetSock(int timeout_ms) {
  if (sock_ < 0) return;
  if (!plat::SetIntOption(sock_, plat::SocketOption::kReuseAddress, 1)) {
    QZLOG(ERROR) << "setsockopt(SO_REUSEADDR) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  int size = 0;
  if (!plat::GetIntOption(sock_, plat::SocketOption::kSendBuffer, size)) {
    QZLOG(ERROR) << "getsockopt(SO_SNDBUF) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  // The product is formed in 64 bits and capped at INT_MAX, so a large reported size cannot
  // overflow int.
  const int wanted = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(size) * kSendBufferFactor, INT_MAX));
  if (!plat::SetIntOption(sock_, plat::SocketOption::kSendBuffer, wanted)) {
    QZLOG(ERROR) << "setsockopt(SO_SNDBUF) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  if (!plat::SetSendTimeoutMs(sock_, timeout_ms)) {
    QZLOG(ERROR) << "setsockopt(SO_SNDTIMEO) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  if (!plat::SetReceiveTimeoutMs(sock_, timeout_ms)) {
    QZLOG(ERROR) << "setsockopt(SO_RCVTIMEO) failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
  }
  // The system caps the buffer; the size it granted is what counts.
  int granted = wanted;
  // If this read fails, granted keeps the requested size.
  plat::GetIntOption(sock_, plat::SocketOption::kSendBuffer, granted);
  QZLOG_N_TIMES(1, INFO) << "setsockopt(SO_SNDBUF) socket_SendBuf=" << granted;
}

// An empty local_ip binds to any address; a local port of 0 or less asks the system for one.
bool SocketTcp::BindSock(const std::string& local_ip, int& local_port) {
  uint32_t ip = plat::kIpv4Any;
  if ((!local_ip.empty() && !plat::ParseIpv4Text(local_ip, ip)) || local_port > 65535) {
    QZLOG(ERROR) << "bind localip failed, invalid local address " << local_ip << ":" << local_port;
    return false;
  }
  // The range test above keeps the uint16_t cast from wrapping.
  const plat::SockAddress local = plat::MakeIpv4Address(ip, static_cast<uint16_t>(local_port > 0 ? local_port : 0));
  if (!plat::BindSocket(sock_, local)) {
    QZLOG(ERROR) << "bind localip failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError());
    return false;
  }
  if (local_port <= 0) {
    plat::SockAddress bound;
    if (plat::GetLocalAddress(sock_, bound)) {
      const std::string text = SockAddrToString(bound, true);
      const size_t colon = text.rfind(':');
      if (colon != std::string::npos) local_port = static_cast<int>(std::strtol(text.c_str() + colon + 1, nullptr, 10));
    }
    QZLOG(WARNING) << "round bind tcp localport:" << local_port;
  }
  return true;
}

// connected_ is set only here; a failed connect closes the socket, so a new attempt needs
// InitWithBindConn again.
bool SocketTcp::Connect(const plat::SockAddress& remote) {
  if (plat::ConnectSocket(sock_, remote)) {
    connected_ = true;
    return true;
  }
  const int error = plat::LastSocketError();
  QZLOG(ERROR) << "Failed to connect to remote " << SockAddrToString(remote, true) << ", errno=" << plat::SocketErrorDescription(error);
  CloseSock();
  return false;
}

// When this returns false after a partial send, part of the message is already on the stream.
bool SocketTcp::Send(const void* data, int64_t len) {
  if (data == nullptr || len <= 0) {
    QZLOG(ERROR) << "msg is NULL or msg len <= 0";
    return false;
  }
  if (!connected_ || sock_ < 0) {
    QZLOG(ERROR) << "not connect before Send";
    return false;
  }
  // A blocking send may still move only part of a message (signal, send time-out): send the rest.
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (int64_t sent = 0; sent < len;) {
    const int64_t n = plat::SendBytes(sock_, p + sent, static_cast<size_t>(len - sent));
    if (n > 0) {
      sent += n;
    } else if (n < 0 && plat::IsInterrupted(plat::LastSocketError())) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// The time-out covers the whole call, not each receive: with timeout_ms 3000 and 2500 ms already
// spent, the next wait lasts at most 500 ms. On failure got still counts the bytes that did
// arrive.
int SocketTcp::ReceiveInto(uint8_t* buf, size_t want, unsigned timeout_ms, bool all, const char* caller,
                           size_t& got) {
  got = 0;
  const int64_t start = SQAPI::SteadyNowNs();
  while (got < want && (all || got == 0)) {
    const int64_t remaining = static_cast<int64_t>(timeout_ms) - SQAPI::ElapsedMsSince(start);
    plat::WaitResult wait = plat::WaitResult::kTimeout;
    // No time left counts as a time-out without waiting.
    if (remaining > 0) wait = plat::WaitReadable(sock_, static_cast<int>(std::min<int64_t>(remaining, INT_MAX)));
    if (wait == plat::WaitResult::kTimeout) {
      QZLOG(ERROR) << "recv timeout when " << caller;
      return kReceiveFailed;
    }
    int64_t n = -1;
    // A failed wait skips the receive and takes the error path below with n = -1.
    if (wait != plat::WaitResult::kFailed) n = plat::ReceiveBytes(sock_, buf + got, want - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      QZLOG(ERROR) << "tcp socket server closed";
      return kReceiveFailed;
    }
    const int error = plat::LastSocketError();
    // Checked before a retry, so repeated retryable errors cannot run past the deadline.
    if (SQAPI::ElapsedMsSince(start) >= static_cast<int64_t>(timeout_ms)) {
      QZLOG(ERROR) << "recv timeout when " << caller;
      return kReceiveFailed;
    }
    if (plat::IsRetryableReceiveError(error)) {
      QZLOG(ERROR) << " retry ";
      continue;
    }
    QZLOG(ERROR) << "errno=" << plat::SocketErrorDescription(error) << " recv num:" << n << " error when " << caller;
    return kReceiveFailed;
  }
  return kOk;
}

int SocketTcp::DoRequest(const void* data, int64_t len, unsigned timeout_ms, std::string& reply) {
  if (data == nullptr || len <= 0) {
    QZLOG(ERROR) << "sent failed, input param illegal, dlen=" << len << " when DoRequest";
    return kBadArgument;
  }
  if (!Send(data, len)) {
    QZLOG(ERROR) << "sent failed, errno=" << plat::SocketErrorDescription(plat::LastSocketError()) << " , dlen=" << len
                 << " when DoRequest";
    return kSendFailed;
  }
  // Every answer is one file_msg_rsp: read exactly its 16 bytes, however the stream splits or joins them.
  uint8_t answer[file_msg::kRspSize];
  size_t got = 0;
  const int rc = ReceiveInto(answer, sizeof answer, timeout_ms, true, "DoRequest", got);
  // A failure with no byte received returns its code; once some bytes have come, the partial
  // answer is handed on as success.
  if (rc != kOk && got == 0) return rc;
  // A peer that stops after part of an answer has given a short answer, which the check refuses.
  reply.assign(reinterpret_cast<const char*>(answer), got);
  return kOk;
}

// With all false the count of bytes received is not returned, so the caller cannot tell how much
// of buf was filled.
int SocketTcp::RecvBuff(void* buf, int64_t len, unsigned timeout_ms, bool all) {
  if (buf == nullptr || len <= 0) {
    QZLOG(ERROR) << "recvbuff failed, input param illegal, len=" << len << " when RecvBuff";
    return kBadArgument;
  }
  size_t got = 0;
  return ReceiveInto(static_cast<uint8_t*>(buf), static_cast<size_t>(len), timeout_ms, all, "RecvBuff", got);
}

// Returns DoRequest's code when sending or receiving fails, and kMismatch when the answer does not
// match.
int SocketTcp::UploadMessage(const void* data, size_t len, uint32_t reqid, uint32_t type, unsigned timeout_ms,
                             const char* send_error, const char* check_error) {
  std::string reply;
  const int rc = DoRequest(data, static_cast<int64_t>(len), timeout_ms, reply);
  if (rc != kOk) {
    QZLOG(ERROR) << send_error;
    return rc;
  }
  if (!CheckRsp(reply, reqid, type)) {
    QZLOG(ERROR) << check_error;
    return kMismatch;
  }
  return kOk;
}

// The answer must repeat reqid with type kTypeEnd.
int SocketTcp::SendEnd(uint32_t reqid, unsigned timeout_ms) {
  const auto end = file_msg::EncodeEnd(reqid);
  return UploadMessage(end.data(), end.size(), reqid, file_msg::kTypeEnd, timeout_ms, "send file_msg_end error",
                       "check file_msg_end rsp error");
}

int SocketTcp::SendFile(const char* local_file, int file_type, int msg_index) {
  if (sock_ < 0 || !connected_) {
    QZLOG(ERROR) << "socket have not create or connect before sendfile";
    return kNotConnected;
  }
  if (local_file == nullptr) {
    QZLOG(ERROR) << "local_file is NULL";
    return kBadArgument;
  }
  // Caller time-out 0: uploads never use it, as TransferTimeoutMs shows.
  const int timeout = TimeoutFor(Transfer::kSendFile, file_type, 0);
  SetSock(timeout);
  // The digest and size come from one full read of the file here; the begin message announces them
  // before the data messages read the file a second time.
  MD5 md5(local_file, MD5::Input::kFile);
  const std::string digest = md5.hexdigest();
  if (IsZipType(file_type) && !md5.is_zip()) {
    QZLOG(ERROR) << "file not zip, local file:" << local_file << " send_file_type:" << file_type;
    return kLocalFile;
  }

  file_msg::FileHead begin;
  // All messages of this transfer carry this one request id, and each answer must repeat it.
  begin.reqid = NextRequestId();
  begin.type = file_msg::kTypeBegin;
  begin.index = static_cast<uint32_t>(msg_index);
  begin.file_type = static_cast<uint32_t>(file_type);
  begin.file_length = md5.file_size();
  begin.md5 = digest;
  QZLOG(WARNING) << "send file, begin send local_file:" << local_file << " send_file_type:" << file_type
                 << " msg_index:" << msg_index << " md5val:" << digest;
  const auto begin_bytes = file_msg::EncodeBegin(begin);
  int rc = UploadMessage(begin_bytes.data(), begin_bytes.size(), begin.reqid, file_msg::kTypeBegin,
                         static_cast<unsigned>(timeout), "send file_msg_begin error", "check file_msg_begin rsp error");
  if (rc != kOk) return rc;

  FilePtr file(std::fopen(local_file, "rb"));
  if (!file) {
    QZLOG(ERROR) << "can't open local file:" << local_file;
    return kLocalFile;
  }
  std::vector<uint8_t> buffer(file_msg::kDataHeadSize + file_msg::kMaxUploadChunk);
  // Indices count from 0. The loop ends at the first read that yields no bytes, so an empty file
  // sends begin and end with no data message.
  for (uint32_t index = 0;; ++index) {
    const size_t nread = std::fread(buffer.data() + file_msg::kDataHeadSize, 1, file_msg::kMaxUploadChunk, file.get());
    if (nread == 0) break;
    // The head is written in front of the payload in the same buffer, so one Send carries the
    // whole message.
    file_msg::EncodeDataHead({begin.reqid, file_msg::kTypeData, index, static_cast<uint32_t>(nread)}, buffer.data());
    std::string reply;
    rc = DoRequest(buffer.data(), static_cast<int64_t>(file_msg::kDataHeadSize + nread), static_cast<unsigned>(timeout),
                   reply);
    if (rc != kOk) {
      QZLOG(ERROR) << "send file_msg_data error, index:" << index << " nread:" << nread;
      return rc;
    }
    if (!CheckRsp(reply, begin.reqid, file_msg::kTypeData)) {
      QZLOG(ERROR) << "check file_msg_data rsp error, index:" << index << " nread:" << nread;
      return kMismatch;
    }
  }
  // Closed before the end message is sent.
  file.reset();

  rc = SendEnd(begin.reqid, static_cast<unsigned>(timeout));
  if (rc != kOk) return rc;
  QZLOG(WARNING) << " send file success...,file_name:" << local_file << " file_type:" << file_type
                 << " md5value:" << digest;
  return kOk;
}

// Same begin, data and end sequence as SendFile, with the text in memory instead of a file and no
// zip check.
int SocketTcp::SendString(std::string& text, int file_type) {
  if (sock_ < 0 || !connected_) {
    QZLOG(ERROR) << "socket have not create or connect before sendfile";
    return kNotConnected;
  }
  const int timeout = TimeoutFor(Transfer::kSendString, file_type, 0);
  SetSock(timeout);
  // The digest covers exactly the bytes that the data messages carry.
  const std::string digest = MD5(text).hexdigest();

  file_msg::FileHead begin;
  begin.reqid = NextRequestId();
  begin.type = file_msg::kTypeBegin;
  begin.file_type = static_cast<uint32_t>(file_type);
  begin.md5 = digest;
  QZLOG(WARNING) << "send long string, begin send_type:" << file_type << " msg_index:" << 0 << " md5val:" << digest;
  const auto begin_bytes = file_msg::EncodeBegin(begin);
  int rc = UploadMessage(begin_bytes.data(), begin_bytes.size(), begin.reqid, file_msg::kTypeBegin,
                         static_cast<unsigned>(timeout), "send file_msg_begin error", "check file_msg_begin rsp error");
  if (rc != kOk) return rc;

  // Messages 0..k with k = n / chunk; the last carries n % chunk bytes, so it is empty when n is a
  // multiple of the chunk size (an empty text sends one empty message).
  const size_t chunk = file_msg::kMaxUploadChunk;
  const size_t n = text.size();
  const size_t k = n / chunk;
  std::vector<uint8_t> buffer(file_msg::kDataHeadSize + chunk);
  // Example with chunk size C: n = 2C + 5 gives k = 2 and messages of C, C and 5 bytes; n = 2C
  // gives C, C and 0.
  for (size_t i = 0; i <= k; ++i) {
    const size_t len = i < k ? chunk : n % chunk;
    // An empty last piece copies nothing, and its length of 0 keeps the buffer's older bytes out
    // of the message.
    if (len > 0) std::copy_n(text.data() + i * chunk, len, buffer.data() + file_msg::kDataHeadSize);
    file_msg::EncodeDataHead({begin.reqid, file_msg::kTypeData, static_cast<uint32_t>(i), static_cast<uint32_t>(len)},
                             buffer.data());
    std::string reply;
    rc = DoRequest(buffer.data(), static_cast<int64_t>(file_msg::kDataHeadSize + len), static_cast<unsigned>(timeout),
                   reply);
    if (rc != kOk) {
      QZLOG(ERROR) << "send file_msg_data error, index:" << i << " size:" << len;
      return rc;
    }
    if (!CheckRsp(reply, begin.reqid, file_msg::kTypeData)) {
      QZLOG(ERROR) << "check file_msg_data rsp error, index:" << i << " size:" << len;
      return kMismatch;
    }
  }

  rc = SendEnd(begin.reqid, static_cast<unsigned>(timeout));
  if (rc != kOk) return rc;
  QZLOG(WARNING) << " send string success..., file_type:" << file_type << " md5value:" << digest;
  return kOk;
}

int SocketTcp::RecvFile(const char* local_file, int file_type, int msg_index, int timeout_ms) {
  if (sock_ < 0 || !connected_) {
    QZLOG(ERROR) << "socket have not create or connect before recvfile";
    return kNotConnected;
  }
  if (local_file == nullptr) {
    QZLOG(ERROR) << "local_file_name is NULL";
    return kBadArgument;
  }
  if (file_type < kMinRecvFileType || file_type > kMaxRecvFileType) {
    QZLOG(ERROR) << "recv_file_type is illegal, recv_file_type:" << file_type;
    return kBadArgument;
  }
  // A result of 0 or less can come only from the caller's time-out, for a type with no fixed one
  // and no override.
  const int timeout = TimeoutFor(Transfer::kRecvFile, file_type, timeout_ms);
  if (timeout <= 0) {
    QZLOG(ERROR) << "recv timeout is illegal, timeout:" << timeout_ms;
    return kBadArgument;
  }
  SetSock(timeout);

  file_msg::FileHead request;
  request.reqid = NextRequestId();
  request.type = file_msg::kTypeDownload;
  request.index = static_cast<uint32_t>(msg_index);
  request.file_type = static_cast<uint32_t>(file_type);
  QZLOG(WARNING) << "receive file, begin file_msg_begin msg_type:" << file_msg::kTypeDownload
                 << " file_type:" << file_type << " msg_index:" << msg_index;
  const auto request_bytes = file_msg::EncodeBegin(request);
  std::string reply;
  int rc = DoRequest(request_bytes.data(), static_cast<int64_t>(request_bytes.size()), static_cast<unsigned>(timeout),
                     reply);
  if (rc != kOk) {
    QZLOG(ERROR) << "send file_msg_begin error, sendrc:" << rc;
    return rc;
  }
  // The same test as CheckRsp, written out so its log names the download answer.
  file_msg::Rsp rsp;
  const bool complete = file_msg::DecodeRsp(reply, rsp);
  if (!complete || rsp.reqid != request.reqid || rsp.type != file_msg::kTypeDownload || rsp.errcode != 0) {
    QZLOG(ERROR) << " receive rsp_file_msg_head error" << ", msg_reqid:" << rsp.reqid << ", msg_type:" << rsp.type
                 << ", msg_errcode:" << rsp.errcode;
    return kMismatch;
  }

  // The head follows the answer at once and may share a segment with it: read exactly its 88 bytes.
  uint8_t head_bytes[file_msg::kHeadSize] = {};
  rc = RecvBuff(head_bytes, sizeof head_bytes, static_cast<unsigned>(timeout), true);
  if (rc != kOk) {
    QZLOG(ERROR) << " receive file_msg_head error, errcode:" << rc;
    return rc;
  }
  file_msg::FileHead head;
  file_msg::DecodeHead(head_bytes, sizeof head_bytes, head);
  // The head must be a begin message for the requested file type and carry a digest; its reqid is
  // what the data messages are checked against.
  if (head.type != file_msg::kTypeBegin || head.file_type != static_cast<uint32_t>(file_type) || head.md5.empty()) {
    QZLOG(ERROR) << " receive file_msg_head error" << ", msg_type:" << head.type << ", file_type:" << head.file_type
                 << ", file_md5:" << head.md5;
    return kMismatch;
  }
  // A zero length is refused, so an empty file cannot be downloaded.
  if (head.file_length == 0) {
    QZLOG(ERROR) << " receive file_msg_head error, file_length:" << head.file_length;
    return kMismatch;
  }
  // Acknowledges the head with its own id and index; the data messages are read only after this
  // acknowledgement.
  const auto head_rsp = file_msg::EncodeRsp({head.reqid, file_msg::kTypeBegin, head.index, 0});
  if (!Send(head_rsp.data(), static_cast<int64_t>(head_rsp.size()))) {
    QZLOG(ERROR) << " send file_msg_head_rsp error";
    return kSendFailed;
  }
  return ReceiveFileData(local_file, head, static_cast<unsigned>(timeout));
}

int SocketTcp::ReceiveFileData(const std::string& local_file, const file_msg::FileHead& head, unsigned timeout_ms) {
  // The download goes to a file beside the target, which replaces the target only once it is complete
  // and checked, so a failure never destroys an earlier good copy.
  const std::string part = local_file + kPartSuffix;
  FilePtr file(std::fopen(part.c_str(), "wb"));
  if (!file) {
    QZLOG(ERROR) << "can't open local file:" << local_file;
    return kLocalFile;
  }
  int rc = ReceiveDataMessages(file.get(), head, timeout_ms);
  // release() hands the stream to fclose, whose result is checked because buffered writes can fail
  // only at close; the FilePtr then closes nothing.
  if (std::fclose(file.release()) != 0 && rc == kOk) {
    QZLOG(ERROR) << " fwrite error, errcode:" << 0;
    rc = kLocalFile;
  }
  std::error_code ec;
  if (rc == kOk) {
    // rename replaces an existing target file.
    std::filesystem::rename(part, local_file, ec);
    if (ec) {
      QZLOG(ERROR) << "can't replace local file:" << local_file << ", " << ec.message();
      rc = kLocalFile;
    }
  }
  // On any failure the partial file is removed; an error from that removal is ignored.
  if (rc != kOk) std::filesystem::remove(part, ec);
  return rc;
}

int SocketTcp::ReceiveDataMessages(std::FILE* file, const file_msg::FileHead& head, unsigned timeout_ms) {
  MD5 md5;
  uint64_t total = 0;
  std::vector<uint8_t> piece_buffer;
  for (;;) {
    uint8_t data_head[file_msg::kDataHeadSize];
    // The head is read as its three id fields and then its length field, 16 bytes in all.
    int rc = RecvBuff(data_head, 12, timeout_ms, true);
    if (rc != kOk) {
      QZLOG(ERROR) << " receive file_msg_data_head error, errcode:" << rc;
      return rc;
    }
    rc = RecvBuff(data_head + 12, 4, timeout_ms, true);
    if (rc != kOk) {
      QZLOG(ERROR) << " receive file_msg_data_len error, errcode:" << rc;
      return rc;
    }
    file_msg::DataHead data;
    file_msg::DecodeDataHead(data_head, sizeof data_head, data);
    // A message with another request id, another type or no bytes ends the download; the index is
    // not checked, only echoed in the acknowledgement.
    if (data.reqid != head.reqid || data.type != file_msg::kTypeData || data.len == 0) {
      QZLOG(ERROR) << " receive file_msg_data_head error, errcode:" << kMismatch << " msg_reqid:" << data.reqid
                   << " tmp_msg_type:" << data.type << " tmp_msg_len:" << data.len;
      return kMismatch;
    }
    // msg_len comes from the camera and sizes no buffer: the bytes are taken in bounded pieces.
    piece_buffer.resize(std::min<size_t>(data.len, kMaxReceivePiece));
    for (uint64_t left = data.len; left > 0;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, piece_buffer.size()));
      rc = RecvBuff(piece_buffer.data(), static_cast<int64_t>(piece), timeout_ms, true);
      if (rc != kOk) {
        QZLOG(ERROR) << " receive file_msg_data error, errcode:" << rc;
        return rc;
      }
      const size_t written = std::fwrite(piece_buffer.data(), 1, piece, file);
      if (written != piece) {
        QZLOG(ERROR) << " fwrite error, errcode:" << written;
        return kLocalFile;
      }
      md5.update(piece_buffer.data(), piece);
      left -= piece;
    }
    total += data.len;
    // Done once the count reaches or passes the announced length; the digest covers every byte
    // written.
    const bool complete = total >= head.file_length;
    if (complete) {
      const std::string local = md5.hexdigest();
      // A wrong digest ends the download before the last message is acknowledged.
      if (local != head.md5) {
        QZLOG(ERROR) << "md5sum error, local sum md5 val:" << local << "  recv md5 val:" << head.md5;
        return kMd5Mismatch;
      }
    }
    // Each message is acknowledged after its bytes are written, and the last one only after the
    // digest has matched.
    const auto rsp = file_msg::EncodeRsp({head.reqid, file_msg::kTypeData, data.index, 0});
    if (!Send(rsp.data(), static_cast<int64_t>(rsp.size()))) {
      QZLOG(ERROR) << " send file_msg_data_rsp error, msg_index:" << data.index;
      return kSendFailed;
    }
    if (complete) {
      QZLOG(WARNING) << " receive all file data success, total_receive_len:" << total;
      return kOk;
    }
  }
}
