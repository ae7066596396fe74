// The algorithm image of the second family: datagrams from the camera's port 21000, in pieces of
// 1448 bytes after a 24-byte header.
#include <cstring>

#include "interface_varrik.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

constexpr int kAlgoImageCommand = 6008;
constexpr unsigned kAlgoReceiveMs = 2000;
constexpr int kAlgoHeaderBytes = 24;
constexpr size_t kAlgoPiecePayload = 1448;
// An image larger than this many bytes is refused in the header check.
constexpr uint32_t kAlgoMaxImage = 4194304;
constexpr uint16_t kAlgoMagic = 0xEB90;

// Byte-by-byte little-endian reads give the same result whatever the host byte order.
uint16_t AlgoLe16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}
uint32_t AlgoLe32(const char* p) {
  return static_cast<uint32_t>(AlgoLe16(p)) | static_cast<uint32_t>(AlgoLe16(p + 2)) << 16;
}

}  // namespace

// Returns true once every piece has arrived, and also on a range fault; FetchAlgorithmImage
// rejects that case through algo_range_error_.
bool InterfaceVarrik::on_recv_algo_image(const char* remote, const char* message, int& length, SocketUdp*, void*) {
  if (remote == nullptr || message == nullptr) {
    // Only every fifth bad datagram is logged, to limit log volume.
    if (length != 0 && ++algo_bad_datagrams_ % 5 == 0) {
      QZLOG(WARNING) << channel_.log_prefix << "remoteip == NULL || msg == NULL";
    }
    return false;
  }
  // Shorter than its header: nothing of it can be read.
  if (length < kAlgoHeaderBytes) return false;
  if (AlgoLe16(message) != kAlgoMagic || AlgoLe16(message + 2) != 1) {
    if (++algo_bad_datagrams_ % 5 == 0) {
      QZLOG(ERROR) << channel_.log_prefix << "packet->version != 0x01 || packet->header != 0xEB90";
    }
    return false;
  }
  const uint32_t size = AlgoLe32(message + 8);
  const uint16_t count = AlgoLe16(message + 16);
  const uint16_t order = AlgoLe16(message + 18);
  // The header carries the image size at offset 8, the piece count at 16 and the piece order at
  // 18.
  if (size > kAlgoMaxImage || count == 0 || order >= count) return false;
  // The first piece of this receive (in any order) sizes the image; the others must agree with it.
  if (!algo_receiving_) {
    algo_receiving_ = std::make_shared<std::vector<uint8_t>>(size, 0);
    algo_piece_count_ = count;
    algo_pieces_.assign(count, false);
    algo_pieces_left_ = count;
  }
  if (size != algo_receiving_->size() || count != algo_piece_count_) return false;
  // Pieces are placed by their order, so they may arrive in any sequence. For example, order 2
  // starts at 2896, and a full 1448-byte payload then ends at 4344, which must not exceed size.
  const size_t offset = static_cast<size_t>(order) * kAlgoPiecePayload;
  const size_t payload = static_cast<size_t>(length - kAlgoHeaderBytes);
  if (payload > kAlgoPiecePayload || offset + payload > size) {
    algo_range_error_ = true;
    QZLOG(WARNING) << channel_.log_prefix << "Caught an exception: "
                   << "packet->piece_order * max_payload_len + payload_len > algo_image_buffer.size";
    return true;
  }
  std::memcpy(algo_receiving_->data() + offset, message + kAlgoHeaderBytes, payload);
  // A repeated piece is copied again but counted only once.
  if (!algo_pieces_[order]) {
    algo_pieces_[order] = true;
    --algo_pieces_left_;
  }
  return algo_pieces_left_ == 0;
}

QZ_STATE InterfaceVarrik::FetchAlgorithmImage(void** out) {
  // A second call within one trigger returns success without setting *out; GetPtrValue recognises
  // this case by the pointer it left null.
  if (part_fetched_[kAlgoPart].exchange(true)) return QZ_SUCCESS;
  QZ_STATE r = channel_.SendCmd(kAlgoImageCommand);
  if (r == QZ_SUCCESS) r = channel_.RevCmd();
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  if (!algo_socket_) {
    QZLOG(ERROR) << channel_.log_prefix << " algorithm image socket not set up, start the stream first";
    return QZ_E_IMAGE_PARTITION_ERROR;
  }
  // The receive state is reset, so pieces of an earlier, unfinished receive cannot mix into this
  // image.
  algo_receiving_.reset();
  algo_pieces_.clear();
  algo_pieces_left_ = 0;
  algo_range_error_ = false;
  algo_socket_->StartRecvBlock(
      kAlgoReceiveMs,
      [this](const char* ip, const char* data, int& len, SocketUdp* s, void* user) {
        return on_recv_algo_image(ip, data, len, s, user);
      },
      nullptr);
  // Only a whole image is handed out.
  if (algo_range_error_ || !algo_receiving_ || algo_pieces_left_ != 0) {
    QZLOG(ERROR) << channel_.log_prefix << " algorithm image incomplete";
    algo_receiving_.reset();
    return QZ_E_IMAGE_PARTITION_ERROR;
  }
  // algo_image_ keeps the buffer alive after the return, so *out stays valid until a later
  // successful fetch replaces it.
  algo_image_ = std::move(algo_receiving_);
  *out = algo_image_->data();
  return QZ_SUCCESS;
}

}  // namespace SQAPI
