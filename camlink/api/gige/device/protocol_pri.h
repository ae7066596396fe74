// The private single-frame protocol of stream channel 5: a leader, then numbered sub-frame datagrams
// that the parser puts together in sub-frame order. Every datagram starts with a little-endian 36-byte
// head (0xEB90, packet type, packet id, FrameID, SubFrameID, TotalSubFrames, FrameSize, Width, Height,
// Format). One capture at a time; everything runs on the calling thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "net_socket.h"

namespace priprotocal {

constexpr uint16_t PROTOCOL_HEADER = 0xEB90;
constexpr size_t kBaseHeadBytes = 8;     // UdpBaseHead
constexpr size_t kLeaderBytes = 36;      // UdpImageLeader, also the head of a sub-frame packet
constexpr size_t kReceiveBytes = 1472;

// The fields of a datagram's head (the little-endian wire form read field by field).
struct UdpImageLeader {
  uint16_t header = 0;
  uint8_t packet_type = 0;  // 1 leader
  uint16_t packetid = 0;
  uint32_t FrameID = 0;
  uint32_t SubFrameID = 0;
  uint32_t TotalSubFrames = 0;
  uint32_t FrameSize = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Format = 0;
};
// The head of the first len bytes (fields past len stay 0).
UdpImageLeader ReadHead(const uint8_t* data, size_t len);

class ImageFrameParser {
 public:
  static constexpr int TIMEOUT_MS = 6000;
  static constexpr int kReceiveTimeoutMs = 5000;
  static constexpr int kReceiveBufferBytes = 8388608;

  class UdpSocket {
   public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    // Creates the socket, bound to any address with a port the system chooses, written to port.
    bool init(unsigned short& port);
    // One datagram from any sender: its length, 0 on a receive time-out or for a datagram longer than
    // size (dropped), -1 on another error. The sender's IPv4 address goes to sender_ip when given.
    int receive(void* buffer, unsigned long long size, uint32_t* sender_ip = nullptr);

   private:
    SQAPI::platform::SocketHandle fd_ = SQAPI::platform::kInvalidSocket;
  };

  ImageFrameParser();
  ~ImageFrameParser();
  ImageFrameParser(const ImageFrameParser&) = delete;
  ImageFrameParser& operator=(const ImageFrameParser&) = delete;

  // Sets the socket up once; true when it is ready (the port is then port()).
  bool ensure_socket();
  unsigned short port() const { return m_port; }
  // Only datagrams from this IPv4 address (host order) are taken: the camera's.
  void set_peer(uint32_t ip) { m_peer = ip; }
  // 0 the frame is complete in out, -1 time-out or receive error, -2 a sub-frame is missing.
  int captureFrame(std::vector<unsigned char>& out);

  // The largest frame a leader may announce (FrameSize x TotalSubFrames) and the most sub-frames.
  static constexpr uint64_t kMaxFrameBytes = 64ull << 20;
  static constexpr uint32_t kMaxSubFrames = 65536;
  static constexpr int kMoreDatagrams = 1;
  // One datagram of len bytes from sender (IPv4, host order), as captureFrame takes it: 0 the frame is
  // complete in out, -2 a sub-frame is missing, kMoreDatagrams otherwise.
  int take_datagram(const uint8_t* data, size_t len, uint32_t sender, std::vector<unsigned char>& out);

 private:
  using Clock = std::chrono::steady_clock;
  struct Frame {
    std::map<uint32_t, std::vector<uint8_t>> subFrames;
    uint32_t totalSubFrames = 0;
    uint32_t receivedSize = 0;
    Clock::time_point lastPacketTime = Clock::now();
  };
  // A datagram from the camera with a complete head while a frame is under assembly; true when the
  // frame is complete.
  bool take_sub_frame(const UdpImageLeader& head, const uint8_t* data, size_t len);
  void drop_frame();

  UdpSocket socket_;
  Frame m_currentFrame;
  uint32_t m_frameId = 0;
  unsigned short m_port = 0;
  bool m_hasFrameInfo = false;
  uint32_t m_currentFrameSize = 0;
  bool m_socketReady = false;
  uint32_t m_peer = 0;
};

}  // namespace priprotocal
