// One frame over the private protocol of stream channel 5: the camera is told where to send and asked
// for the frame, which the parser puts together.
#include <mutex>
#include <vector>

#include "common.h"
#include "device_gige.h"
#include "gvcp_channel.h"

namespace SQAPI {
namespace {

constexpr uint32_t kPriFrameControlRegister = 0x1000708C;
constexpr uint32_t kGrayDataRegister = 0x1000001C;  // QZ_BOOL_ENABLE_GRAY_DATA
constexpr uint32_t kChannel5PortRegister = 0x0E40;  // GVSP_RECV_PORT_REG + 5 x 0x40
constexpr uint32_t kChannel5IpRegister = 0x0E58;    // GVSP_RECV_IP_REG + 5 x 0x40

}  // namespace

QZ_STATE DeviceGige::capture_pri_frame(int /*kind*/, std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> capture(pri_mutex_);
  const bool ready = pri_socket_.ensure_socket();
  uint32_t host = 0;
  const bool resolved = ResolveIpv4(device_info_.localip, host);
  uint32_t camera = 0;
  if (!ready || !resolved || !ResolveIpv4(device_info_.remoteip, camera)) return QZ_ERROR;
  pri_socket_.set_peer(camera);
  const int timeout = gvcp_timing::kRegisterMs;
  if (!set_reg<int>(kPriFrameControlRegister, 2, timeout) || !set_reg<int>(kGrayDataRegister, 1, timeout) ||
      !set_reg<unsigned short>(kChannel5PortRegister, pri_socket_.port(), timeout) ||
      !set_reg<unsigned int>(kChannel5IpRegister, host, timeout)) {
    return QZ_ERROR;
  }
  switch (pri_socket_.captureFrame(out)) {
    case 0:
      return QZ_SUCCESS;
    case -1:
      return QZ_E_NOT_RECEIVE_STREAM;
    case -2:
      return QZ_E_PARSE_STREAM_FAILED;
    default:
      return QZ_ERROR;
  }
}

}  // namespace SQAPI
