/*
 * Receives one image frame over UDP and assembles it from a leader datagram followed by numbered
 * sub-frame datagrams. captureFrame loops on UdpSocket::receive and hands each datagram to
 * take_datagram. take_datagram parses the head with ReadHead, filters by sender and protocol
 * header, starts a frame on a leader and passes later datagrams to take_sub_frame. The frame under
 * assembly (m_currentFrame, m_frameId, m_currentFrameSize, m_hasFrameInfo) outlives a single
 * captureFrame call, so a call ended by a socket error leaves a partial frame for the next call.
 * ensure_socket must succeed first, because captureFrame does not open the socket itself.
 */
#include "protocol_pri.h"

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "qz_log.h"

namespace priprotocal {
namespace {

namespace platform = SQAPI::platform;

constexpr int kWindowsTimeoutCode = 10060;  // a receive time-out as the log has always shown it

// Reads four bytes as a little-endian value: bytes 01 02 03 04 give 0x04030201. Each byte is
// widened before shifting, so the top byte never shifts into a signed int.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Reads two bytes little-endian: 90 EB give 0xEB90, which is PROTOCOL_HEADER.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Uses the steady clock, so changes to the wall clock neither shorten nor stretch the frame
// time-outs.
int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// Bytes 0–1 are the header, byte 3 the packet type and bytes 6–7 the packet id. The seven 32-bit
// fields follow from byte 8, and each is read only when it fits wholly in len. With len 20,
// FrameID, SubFrameID and TotalSubFrames are read (8 + 4·2 + 4 = 20) and the rest stay 0; len 36
// fills them all.
UdpImageLeader ReadHead(const uint8_t* data, size_t len) {
  UdpImageLeader h;
  if (len >= kBaseHeadBytes) {
    h.header = Le16(data);
    h.packet_type = data[3];
    h.packetid = Le16(data + 6);
  }
  uint32_t* fields[] = {&h.FrameID, &h.SubFrameID, &h.TotalSubFrames, &h.FrameSize, &h.Width, &h.Height, &h.Format};
  for (size_t i = 0; i < 7 && kBaseHeadBytes + 4 * i + 4 <= len; ++i) *fields[i] = Le32(data + kBaseHeadBytes + 4 * i);
  return h;
}

ImageFrameParser::UdpSocket::~UdpSocket() {
  if (fd_ >= 0) platform::CloseSocket(fd_);
}

// Binding to port 0 lets the system pick a free port, which is read back into port. If the
// read-back fails, the socket is still kept and port is left unchanged. The receive time-out makes
// receive return periodically, so captureFrame can check its own time-outs.
bool ImageFrameParser::UdpSocket::init(unsigned short& port) {
  fd_ = platform::OpenUdpSocket();
  if (fd_ < 0) return false;
  platform::SetReceiveTimeoutMs(fd_, kReceiveTimeoutMs);
  platform::SetIntOption(fd_, platform::SocketOption::kReceiveBuffer, kReceiveBufferBytes);
  // On a bind failure the handle is closed and reset to kInvalidSocket, so the destructor does not
  // close it a second time.
  if (!platform::BindSocket(fd_, platform::MakeIpv4Address(platform::kIpv4Any, 0))) {
    platform::CloseSocket(fd_);
    fd_ = platform::kInvalidSocket;
    return false;
  }
  platform::SockAddress local;
  if (platform::GetLocalAddress(fd_, local)) {
    port = local.port;
    QZLOG(INFO) << "PRI UdpSocket init real_port " << port;
  }
  return true;
}

// Returns ReceiveDatagram's count as the length; the sender is written only on success.
int ImageFrameParser::UdpSocket::receive(void* buffer, unsigned long long size, uint32_t* sender_ip) {
  platform::SockAddress from;
  const int64_t n = platform::ReceiveDatagram(fd_, buffer, static_cast<size_t>(size), &from);
  if (n >= 0) {
    if (sender_ip != nullptr) *sender_ip = from.ipv4;
    return static_cast<int>(n);
  }
  const int error = platform::LastSocketError();
  // A datagram too long for the buffer is dropped like any other unusable one, not taken as a failure
  // of the socket (anyone can send one).
  if (error == EMSGSIZE) {
    QZLOG(WARNING) << "datagram longer than " << size << " bytes dropped";
    return 0;
  }
  // A time-out returns 0 like an empty datagram, and take_datagram drops anything shorter than
  // kBaseHeadBytes, so the capture loop simply goes round and rechecks its time-outs.
  const bool timeout = error == EAGAIN || error == EWOULDBLOCK;
  QZLOG(WARNING) << "WSAGetLastError err() " << (timeout ? kWindowsTimeoutCode : error);
  return timeout ? 0 : -1;
}

ImageFrameParser::ImageFrameParser() = default;
ImageFrameParser::~ImageFrameParser() = default;

// A failed init is retried on the next call; once the socket is ready it is never reopened, so the
// port stays the same.
bool ImageFrameParser::ensure_socket() {
  if (!m_socketReady) m_socketReady = socket_.init(m_port);
  return m_socketReady;
}

// receivedSize is left as it is; the next leader resets it together with the sub-frames.
void ImageFrameParser::drop_frame() {
  m_hasFrameInfo = false;
  m_currentFrame.subFrames.clear();
}

// Rules in order: the FrameID must be the leader's, the SubFrameID below TotalSubFrames, and the
// datagram at least one full head long. It must not be a bare repeated leader or a sub-frame
// already held. Its payload (len − 36) must not push receivedSize past m_currentFrameSize.
// Example: 3 sub-frames of FrameSize 1000 give 3000; payloads of 1000, 1500 and 1000 are refused
// at the third (3500 > 3000), so that frame ends only by time-out.
bool ImageFrameParser::take_sub_frame(const UdpImageLeader& head, const uint8_t* data, size_t len) {
  if (head.FrameID != m_frameId) {
    QZLOG(WARNING) << "Frame ID mismatch: expected " << m_frameId << ", got " << head.FrameID;
    return false;
  }
  if (head.SubFrameID >= m_currentFrame.totalSubFrames) {
    QZLOG(WARNING) << "Invalid subframe ID: " << head.SubFrameID;
    return false;
  }
  if (len < kLeaderBytes) return false;
  // A leader again (the camera repeating it) carries no sub-frame: it must not take sub-frame 0's place.
  if (head.packet_type == 1 && len == kLeaderBytes) return false;
  // A repeated sub-frame, or one that would take the frame past its announced size, is not taken.
  if (m_currentFrame.subFrames.count(head.SubFrameID) != 0) {
    QZLOG(WARNING) << "Repeated subframe ID: " << head.SubFrameID;
    return false;
  }
  const size_t payload = len - kLeaderBytes;
  if (m_currentFrame.receivedSize + payload > m_currentFrameSize) {
    QZLOG(WARNING) << "Subframe beyond the frame size, SubFrameID: " << head.SubFrameID << " bytes: " << payload
                   << ",m_currentFrameSize " << m_currentFrameSize;
    return false;
  }
  // Each accepted sub-frame refreshes lastPacketTime, which the capture loop's frame time-out is
  // measured from.
  m_currentFrame.subFrames[head.SubFrameID].assign(data + kLeaderBytes, data + len);
  m_currentFrame.receivedSize += static_cast<uint32_t>(payload);
  m_currentFrame.lastPacketTime = Clock::now();
  // Completion needs both the count and the byte total. Since the IDs held are unique and below
  // TotalSubFrames, a full count means every ID from 0 upward is present.
  return m_currentFrame.subFrames.size() == m_currentFrame.totalSubFrames &&
         m_currentFrame.receivedSize == m_currentFrameSize;
}

// Two time-outs apply. TIMEOUT_MS since the last packet of a frame under assembly drops that
// frame; TIMEOUT_MS since this call began ends the wait while no leader has arrived. Each receive
// blocks for up to kReceiveTimeoutMs, so a check can run up to that much later than the limit.
int ImageFrameParser::captureFrame(std::vector<unsigned char>& out) {
  const Clock::time_point started = Clock::now();
  std::vector<uint8_t> buffer(kReceiveBytes);
  for (;;) {
    if (m_hasFrameInfo && MsSince(m_currentFrame.lastPacketTime) > TIMEOUT_MS) {
      QZLOG(WARNING) << ">  TIMEOUT_MS " << TIMEOUT_MS;
      QZLOG(WARNING) << "m_currentFrame.receivedSize " << m_currentFrame.receivedSize;
      drop_frame();
      return -1;
    }
    // Without a leader the wait ends after the frame time-out as well.
    if (!m_hasFrameInfo && MsSince(started) > TIMEOUT_MS) {
      QZLOG(WARNING) << "no leader within TIMEOUT_MS " << TIMEOUT_MS;
      return -1;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    uint32_t sender = 0;
    const int n = socket_.receive(buffer.data(), buffer.size(), &sender);
    // A socket error returns at once and keeps any frame under assembly.
    if (n < 0) {
      QZLOG(WARNING) << "m_currentFrame.receivedSize " << m_currentFrame.receivedSize << ",m_currentFrameSize "
                     << m_currentFrameSize;
      return -1;
    }
    // The datagram length (0 on a time-out) is judged in take_datagram; any result other than
    // kMoreDatagrams ends the call.
    const int result = take_datagram(buffer.data(), static_cast<size_t>(n), sender, out);
    if (result != kMoreDatagrams) return result;
  }
}

// Datagrams are dropped in order when too short for the base head, when they come from another
// sender while a peer is set (m_peer 0 takes any), or when they lack PROTOCOL_HEADER. A leader is
// taken only while no frame is under assembly. A leader arriving during assembly goes on to
// take_sub_frame, which refuses it when it is exactly one head long.
int ImageFrameParser::take_datagram(const uint8_t* data, size_t len, uint32_t sender, std::vector<unsigned char>& out) {
  if (len < kBaseHeadBytes) {
    QZLOG(WARNING) << "recvSize < sizeof(UdpBaseHead),recvSize: " << len;
    return kMoreDatagrams;
  }
  if (m_peer != 0 && sender != m_peer) {
    QZLOG(WARNING) << "packet from another address dropped: " << SQAPI::platform::Ipv4ToText(sender);
    return kMoreDatagrams;
  }
  const UdpImageLeader head = ReadHead(data, len);
  if (head.header != PROTOCOL_HEADER) {
    QZLOG(WARNING) << "baseHead->header != PROTOCOL_HEADER";
    return kMoreDatagrams;
  }
  if (head.packet_type == 1 && !m_hasFrameInfo) {
    if (len < kLeaderBytes) {
      QZLOG(WARNING) << "recvSize < sizeof(UdpImageLeader)";
      return kMoreDatagrams;
    }
    // The frame's size is the product of two camera fields: refused beyond what a frame can be, so
    // that neither the product wraps nor the sub-frames held grow without bound.
    const uint64_t frame_size = static_cast<uint64_t>(head.FrameSize) * head.TotalSubFrames;
    // Example: FrameSize 1400 with TotalSubFrames 100 gives 140000 bytes, which is accepted;
    // TotalSubFrames 70000 is refused whatever the size. After this check the product is at most
    // kMaxFrameBytes, so it fits the 32-bit m_currentFrameSize.
    if (head.TotalSubFrames > kMaxSubFrames || frame_size > kMaxFrameBytes) {
      QZLOG(WARNING) << "leader refused, TotalSubFrames: " << head.TotalSubFrames << " FrameSize: " << head.FrameSize;
      return kMoreDatagrams;
    }
    // Starting a frame clears any sub-frames left from an earlier one and starts its time-out from
    // now.
    m_frameId = head.FrameID;
    m_currentFrame.totalSubFrames = head.TotalSubFrames;
    m_currentFrame.receivedSize = 0;
    m_currentFrame.subFrames.clear();
    m_currentFrame.lastPacketTime = Clock::now();
    m_currentFrameSize = static_cast<uint32_t>(frame_size);
    m_hasFrameInfo = true;
    QZLOG(WARNING) << "\n[Leader Info]\n"
                   << "FrameID: " << head.FrameID << "\nSubFrameID: " << head.SubFrameID
                   << "\nTotalSubFrames: " << head.TotalSubFrames << "\nFrameSize: " << head.FrameSize
                   << "\nWidth: " << head.Width << "\nHeight: " << head.Height << "\npacketid: " << head.packetid
                   << "\nFormat: 0x" << std::hex << head.Format << std::dec;
    return kMoreDatagrams;
  }
  // Non-leader datagrams before any leader are dropped, since there is no FrameID or size yet to
  // check them against.
  if (!m_hasFrameInfo) {
    QZLOG(INFO) << "!m_hasFrameInfo";
    return kMoreDatagrams;
  }
  if (!take_sub_frame(head, data, len)) return kMoreDatagrams;

  std::cout << "m_currentFrame.receivedSize " << m_currentFrame.receivedSize << ",m_currentFrameSize "
            << m_currentFrameSize << std::endl;
  // The sub-frames are joined in ascending SubFrameID order, whatever order they arrived in. out
  // is reserved to the byte total, so it grows only once.
  out.clear();
  out.reserve(m_currentFrame.receivedSize);
  for (uint32_t i = 0; i < m_currentFrame.totalSubFrames; ++i) {
    const auto it = m_currentFrame.subFrames.find(i);
    if (it == m_currentFrame.subFrames.end()) {
      drop_frame();
      QZLOG(WARNING) << "返回帧不完整错误";
      return -2;
    }
    out.insert(out.end(), it->second.begin(), it->second.end());
  }
  QZLOG(WARNING) << "m_currentFrame.receivedSize " << m_currentFrame.receivedSize;
  // The frame state is cleared after the copy, so the next call waits for a new leader.
  drop_frame();
  return 0;
}

}  // namespace priprotocal
