// The camera's small data streams: the IMU stream (56-byte samples into QzImuData), the MSOP stream
// (976-byte datagrams handed over unread) and laser scans sent to the camera's port 9700.
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common.h"
#include "device_gige.h"
#include "gige_registers.h"
#include "qz_log.h"
#include "repeat_log.h"
#include "wire_bytes.h"

namespace SQAPI {
namespace {

// Register writes of this file wait up to 2000 ms each, except the MSOP disable sent to a camera
// that is lost or being retaken.
constexpr int kSideRegisterMs = 2000;
// Used only by stop_msop while reconnecting or after the heartbeat reports the link lost, so that
// a stop does not hang for the full register timeout.
constexpr int kLostCameraMs = 50;
constexpr int kSocketTimeoutMs = 1000;
// Wait passed to both receive tasks, in milliseconds.
constexpr unsigned kReceiveWaitMs = 500;
constexpr int kImuCameraPort = 20001;
constexpr int kMsopPort = 21001;
constexpr int kLaserPort = 9700;
// The only length deal_imu_data accepts; any other datagram is refused and logged.
constexpr int kImuDatagramBytes = 56;
// MSOP datagrams are copied whole into MsopData, so only a datagram of exactly its size is
// delivered.
constexpr int kMsopDatagramBytes = static_cast<int>(sizeof(MsopData));
// Fixed head size sent to port 9700; only the first 40 bytes come from the QzLaser record and the
// last 8 stay zero.
constexpr size_t kLaserHeadBytes = 48;
constexpr size_t kLaserHeadMeaningful = 40;  // the rest is the record's ranges reference
// Piece size used only when the camera does not answer the whole range block sent in one request.
constexpr size_t kLaserPieceBytes = 1472;
constexpr unsigned kLaserReplyBytes = 1472;
constexpr unsigned kLaserHeadWaitMs = 1000;
// The whole block gets five times the wait of a single piece.
constexpr unsigned kLaserAllWaitMs = 5000;
constexpr unsigned kLaserPieceWaitMs = 1000;
constexpr size_t kLaserReplyMin = 16;
// The largest scan taken: 4 bytes a range must stay within what one datagram and an int can carry.
constexpr float kMaxRangeCount = 16384.0f;
constexpr double kGravity = 9.800000190734863;  // 9.8 as a float
constexpr double kPi = 3.14159265358979323846;

// deal_imu_data zeroes and fills a whole QzImuData, and send_laser_info copies the first 40 bytes
// of a QzLaser as the head, so both layouts are pinned here.
static_assert(sizeof(QzImuData) == 112, "QzImuData is 112 bytes");
static_assert(sizeof(QzLaser) == 48, "QzLaser is 48 bytes");

// The camera's acknowledgement of a laser message: at least 16 bytes, zero at bytes 8 to 15.
bool LaserAcknowledged(const std::string& reply) {
  // Bytes 8 to 15 of the reply are read big-endian; a reply shorter than 16 bytes or with any
  // nonzero byte there counts as refused.
  uint64_t status = 0;
  return reply.size() >= kLaserReplyMin && wire::GetBe64(reply, 8, status) && status == 0;
}

}  // namespace

// Each pair changes under its call lock, which a receiver holds while it calls: once a change returns,
// the earlier callback is neither running nor called again (unless the change came from inside it).
void DeviceGige::set_imu_callback(SqImuDataCallback cb, void* user) {
  // The same recursive mutex is held by deal_imu_data around the call, which is why a set made
  // from inside the callback does not deadlock.
  std::lock_guard<std::recursive_mutex> lock(imu_call_mutex_);
  imu_user_ = user;
  imu_cb_ = cb;
}

// Same rules as set_imu_callback, with msop_call_mutex_ held by deal_msop_data.
void DeviceGige::set_msop_callback(SqMsopDataCallback cb, void* user) {
  std::lock_guard<std::recursive_mutex> lock(msop_call_mutex_);
  msop_user_ = user;
  msop_cb_ = cb;
}

QZ_STATE DeviceGige::start_imu_stream(unsigned short acc_range, unsigned short gyro_range) {
  std::lock_guard<std::mutex> lock(side_data_mutex_);
  const std::string name = device_info_.GetDeviceName(false);
  // A second start changes nothing, not even the ranges, until stop_imu or close_side_data clears
  // the flag.
  if (is_imu_started_) {
    QZLOG(INFO) << name << " has start_imu_stream before";
    return QZ_SUCCESS;
  }
  QZLOG(WARNING) << name << " begin start imu ";
  // The receive thread of an earlier start reads the scales: it ends before they change.
  imu_socket_.CloseSock();
  // Example: gyro_range 1 gives a shift of 3, and with acc_range 2 imu_config is (3 << 16) | 2.
  const int32_t gyro_shift = 4 - static_cast<int32_t>(gyro_range);
  imu_coefficient.imu_config = static_cast<int32_t>((static_cast<uint32_t>(gyro_shift) << 16) | acc_range);
  // Full scale in g: for imu_type 1 it is 3 x 2^acc_range (acc_range 2 gives 12 g), otherwise
  // 2^(acc_range + 1) (acc_range 2 gives 8 g).
  const double full_range_g =
      imu_coefficient.imu_type == 1 ? 3.0 * std::ldexp(1.0, acc_range) : std::ldexp(1.0, acc_range + 1);
  // One count is the full scale spread over 32768 counts; 8 g gives 8 x 9.8 / 32768, about 0.00239
  // m/s² per count.
  imu_coefficient.acc_scale = static_cast<float>(full_range_g * kGravity / 32768.0);
  const uint16_t gyro_exponent = static_cast<uint16_t>(4 - gyro_range);
  // Each step of gyro_range up halves the divisor 2^(4 - gyro_range); the result is converted from
  // degrees to radians.
  imu_coefficient.gyro_scale = static_cast<float>(0.06103515625 / std::ldexp(1.0, gyro_exponent) * kPi / 180.0);

  int remote_port = kImuCameraPort;
  // The port kept from an earlier start is asked for again; InitWithBindConn takes it by reference
  // and may change it.
  int local_port = imu_coefficient.imu_port;
  if (!imu_socket_.InitWithBindConn(device_info_.localip, device_info_.remoteip, local_port, remote_port,
                                    kSocketTimeoutMs)) {
    QZLOG(ERROR) << name << " InitWithBindConn failed";
    return QZ_E_NETWORK_ERROR;
  }
  // The port actually bound is what the camera is told in arm_imu_registers, so this must run
  // before that call.
  imu_coefficient.imu_port = local_port;
  uint32_t host = 0;
  const bool resolved = ResolveIpv4(device_info_.localip, host);
  QZLOG(WARNING) << "imu local ipv4 is " << device_info_.localip << " ,port is " << imu_coefficient.imu_port;
  // Cleared before the registers are armed so that the first samples after a restart are not
  // dropped as leftovers of a stop.
  imu_stopped_by_host_ = false;
  if (!resolved || !arm_imu_registers(host)) {
    imu_socket_.CloseSock();
    QZLOG(ERROR) << name << " start_imu_stream stream failed.";
    return QZ_ERROR;
  }
  // The receiver starts only after every register write succeeded; each datagram then goes to
  // deal_imu_data on the receive task.
  imu_socket_.StartRecvTaskSelect(
      [this](const char* from, const char* data, int& len, SocketUdp* sock, void* user) {
        return deal_imu_data(from, data, len, sock, user);
      },
      this, kReceiveWaitMs);
  // Set last, so a failed start leaves the stream counted as stopped and a later start tries
  // again.
  is_imu_started_ = true;
  return QZ_SUCCESS;
}

// Writes stop at the first failure, so a later register, such as the host IP after the enable, is
// then not written.
bool DeviceGige::arm_imu_registers(uint32_t host) {
  return set_reg<int>(reg::IMU_CONFIG_REG, imu_coefficient.imu_config, kSideRegisterMs) &&
         set_reg<int>(reg::IMU_PORT_REG, imu_coefficient.imu_port, kSideRegisterMs) &&
         set_reg<unsigned int>(reg::IMU_ENABLE_REG, 1u, kSideRegisterMs) &&
         set_reg<unsigned int>(reg::IMU_HOST_IP_REG, host, kSideRegisterMs);
}

// Only the camera is told to stop; the socket and receive task stay open until the next start or
// close_side_data closes them.
bool DeviceGige::stop_imu() {
  std::lock_guard<std::mutex> lock(side_data_mutex_);
  // On a closed device nothing is sent and the flags stay as they are.
  if (!is_imu_started_ || !is_opened_) return true;
  QZLOG(WARNING) << device_info_.GetDeviceName(false) << " begin stop imu ";
  // A failed write is not reported: the call returns true in every case.
  set_reg<unsigned int>(reg::IMU_ENABLE_REG, 0u, kSideRegisterMs);
  is_imu_started_ = false;
  // Makes deal_imu_data drop every sample that still arrives on the open socket.
  imu_stopped_by_host_ = true;
  return true;
}

// Called on the receive task for each datagram.
bool DeviceGige::deal_imu_data(const char* /*sender*/, const char* data, int& length, SocketUdp* /*sock*/,
                               void* /*user*/) {
  // After a stop the samples still on their way are not delivered.
  if (imu_cb_ == nullptr || imu_stopped_by_host_) return true;
  // Each check has its own static site, shared by all devices, so repeated failures of one kind
  // are not logged one by one.
  static RepeatLogSite null_site;
  static RepeatLogSite length_site;
  const std::string& name = device_info_.device_name;
  if (!RepeatLogCheck(QZ_LOG_PLACE, null_site, data != nullptr,
                      [&] { return "deal_imu_data " + name + "imu packet data is null"; })) {
    return false;
  }
  // Exactly 56 bytes; anything else returns false without a callback.
  if (!RepeatLogCheck(QZ_LOG_PLACE, length_site, length == kImuDatagramBytes, [&] {
        return "deal_imu_data " + name + "imu packet data length not correct ,len is " + std::to_string(length);
      })) {
    return false;
  }
  QzImuData record;
  std::memset(&record, 0, sizeof record);
  // The whole datagram is kept unread in raw next to the decoded fields.
  std::memcpy(record.raw, data, kImuDatagramBytes);
  record.state = 0;
  record.host_timestamp = static_cast<uint64_t>(get_timestamp_us());
  const wire::Bytes in(data, kImuDatagramBytes);
  uint64_t stamp = 0;
  (void)wire::GetBe64(in, 16, stamp);
  // The camera timestamp is the big-endian 64-bit value at bytes 16 to 23; host_timestamp holds
  // the host's time of arrival in microseconds.
  record.timestamp = stamp;
  // Six big-endian signed 16-bit counts at bytes 0 to 11: three accelerometer axes, then three
  // gyro axes.
  int32_t counts[6];
  for (int i = 0; i < 6; ++i) {
    uint16_t v = 0;
    (void)wire::GetBe16(in, static_cast<size_t>(2 * i), v);
    // Kept as int32 so that negating -32768 below yields 32768 instead of overflowing a 16-bit
    // value.
    counts[i] = static_cast<int16_t>(v);
  }
  const float acc = imu_coefficient.acc_scale;
  const float gyro = imu_coefficient.gyro_scale;
  // In the other frame the axes turn: x takes the third count, y the negated first, z the negated
  // second, for both sensors alike.
  if (xyz_coordinate_ == 0) {
    record.acc_x = static_cast<float>(counts[0]) * acc;
    record.acc_y = static_cast<float>(counts[1]) * acc;
    record.acc_z = static_cast<float>(counts[2]) * acc;
    record.gyro_x = static_cast<float>(counts[3]) * gyro;
    record.gyro_y = static_cast<float>(counts[4]) * gyro;
    record.gyro_z = static_cast<float>(counts[5]) * gyro;
  } else {
    record.acc_x = static_cast<float>(counts[2]) * acc;
    record.acc_y = static_cast<float>(-counts[0]) * acc;
    record.acc_z = static_cast<float>(-counts[1]) * acc;
    record.gyro_x = static_cast<float>(counts[5]) * gyro;
    record.gyro_y = static_cast<float>(-counts[3]) * gyro;
    record.gyro_z = static_cast<float>(-counts[4]) * gyro;
  }
  // The callback is checked again under the lock, since a set_imu_callback with null may have run
  // after the unlocked check above.
  std::lock_guard<std::recursive_mutex> lock(imu_call_mutex_);
  // The record lives on this stack frame and is only valid during the call.
  if (imu_cb_ != nullptr) imu_cb_.load()(&record, imu_user_);
  return true;
}

QZ_STATE DeviceGige::start_msop_stream() {
  std::lock_guard<std::mutex> lock(side_data_mutex_);
  const std::string name = device_info_.GetDeviceName(false);
  // The camera is told the port and enabled before the host socket exists; a failed write closes
  // any socket left from an earlier start.
  if (!set_reg<int>(reg::MSOP_PORT_REG, kMsopPort, kSideRegisterMs) ||
      !set_reg<unsigned int>(reg::MSOP_ENABLE_REG, 1u, kSideRegisterMs)) {
    msop_socket_.CloseSock();
    is_msop_started_ = false;
    QZLOG(ERROR) << name << " start stream failed.";
    return QZ_ERROR;
  }
  is_msop_started_ = true;  // the camera sends: a stop disables it even when the receiver failed
  // Both ends use 21001 and the local address is left empty, which binds on any interface.
  int local_port = kMsopPort;
  int remote_port = kMsopPort;
  if (!msop_socket_.InitWithBindConn("", device_info_.remoteip, local_port, remote_port, kSocketTimeoutMs)) {
    QZLOG(ERROR) << name << " InitWithBindConn failed";
    return QZ_E_NETWORK_ERROR;
  }
  // Each datagram goes to deal_msop_data on the receive task.
  msop_socket_.StartRecvTaskSelect(
      [this](const char* from, const char* data, int& len, SocketUdp* sock, void* user) {
        return deal_msop_data(from, data, len, sock, user);
      },
      this, kReceiveWaitMs);
  return QZ_SUCCESS;
}

bool DeviceGige::stop_msop() {
  std::lock_guard<std::mutex> lock(side_data_mutex_);
  if (!is_msop_started_) return true;
  QZLOG(WARNING) << device_info_.GetDeviceName(false) << " begin stop msop ";
  // A camera lost and not retaken is not waited for.
  const int wait_ms = is_reconnecting_ || heartbeat_.link_lost() ? kLostCameraMs : kSideRegisterMs;
  // The disable is sent only while the device is open, and its result is not checked.
  if (is_opened_) set_reg<unsigned int>(reg::MSOP_ENABLE_REG, 0u, wait_ms);
  msop_socket_.CloseSock();
  is_msop_started_ = false;
  return true;
}

void DeviceGige::close_side_data() {
  // Called before side_data_mutex_ is taken here, because stop_msop takes the same non-recursive
  // mutex itself.
  stop_msop();
  std::lock_guard<std::mutex> lock(side_data_mutex_);
  // Giving control back ends the camera's IMU stream; the host side goes with it.
  imu_socket_.CloseSock();
  is_imu_started_ = false;
  // The laser socket is connected again by the next send_laser_info.
  laser_socket_.CloseSock();
}

bool DeviceGige::deal_msop_data(const char* /*sender*/, const char* data, int& length, SocketUdp* /*sock*/,
                                void* /*user*/) {
  // Read once for the null check; the call below reads the field again under the lock.
  const SqMsopDataCallback cb = msop_cb_;
  static RepeatLogSite callback_site;
  const std::string& name = device_info_.device_name;
  // With no callback set the datagram is refused and false returned, logged through the repeat
  // site.
  if (!RepeatLogCheck(QZ_LOG_PLACE, callback_site, cb != nullptr,
                      [&] { return "deal_msop_data " + name + "deal_msop_data packet data error"; })) {
    return false;
  }
  // A datagram of another size or a null buffer is dropped silently and reported as handled.
  if (data == nullptr || length != kMsopDatagramBytes) return true;
  MsopData record;
  std::memcpy(record.data, data, sizeof record.data);
  std::lock_guard<std::recursive_mutex> lock(msop_call_mutex_);
  if (msop_cb_ != nullptr) msop_cb_.load()(&record, msop_user_);
  return true;
}

// Sends one scan as a 48-byte head and then 4 bytes per range, each step waiting for the camera's
// acknowledgement; the size argument is not used.
QZ_STATE DeviceGige::send_laser_info(void* laser, unsigned long long /*size*/) {
  const std::string name = device_info_.GetDeviceName(false);
  static RepeatLogSite open_site;
  static RepeatLogSite null_site;
  static RepeatLogSite connect_site;
  static RepeatLogSite head_site;
  static RepeatLogSite head_status_site;
  static RepeatLogSite all_site;
  static RepeatLogSite mid_site;
  static RepeatLogSite end_site;
  // Builds the message only when RepeatLogCheck logs it; the inner lambda keeps name by reference
  // and lives only within this call.
  const auto text = [&](const char* what) { return [&name, what] { return "send_laser_info " + name + what; }; };
  if (!RepeatLogCheck(QZ_LOG_PLACE, open_site, is_opened_, text(" device not open"))) return QZ_E_DEVICE_NOT_CONNECTED;
  if (!RepeatLogCheck(QZ_LOG_PLACE, null_site, laser != nullptr, text(" input laser data is NULL"))) {
    return QZ_E_INPUT_ILLEGAL;
  }
  // The caller's record is written to below when range_count is derived.
  QzLaser& scan = *static_cast<QzLaser*>(laser);
  // Written as a negated comparison so that NaN, zero and negative increments are all refused,
  // which also keeps the division below from dividing by zero.
  if (!(scan.angle_increment > 0)) {
    QZLOG(ERROR) << name << " input device laser data error, angle_increment:" << scan.angle_increment;
    return QZ_E_INPUT_ILLEGAL;
  }
  // Compared as floats: a count that is not a number or beyond the bound is refused before its
  // conversion to int, which would be undefined for it.
  const auto bounded = [](float count) { return !std::isnan(count) && count <= kMaxRangeCount; };
  if (!bounded(scan.range_count)) {
    QZLOG(ERROR) << name << " input device laser data error, range_count:" << scan.range_count;
    return QZ_E_INPUT_ILLEGAL;
  }
  // A count below 1 is derived and stored in the caller's record; for example angle_min -1.5,
  // angle_max 1.5 and angle_increment 0.01 give 300 + 1 = 301.
  if (scan.range_count < 1.0f) scan.range_count = (scan.angle_max - scan.angle_min) / scan.angle_increment + 1;
  // A derived count can still be NaN, too large or below 1, such as when angle_max is less than
  // angle_min.
  if (!bounded(scan.range_count) || scan.range_count < 1.0f) {
    // Static across calls and devices: only every 50th refusal of this kind is logged.
    static std::atomic<int> occurrences{0};
    if (++occurrences % 50 == 0) {
      QZLOG(ERROR) << name << "[50] input device laser data error, angle_max:" << scan.angle_max
                   << " angle_min:" << scan.angle_min << " angle_increment:" << scan.angle_increment;
    }
    return QZ_E_INPUT_ILLEGAL;
  }
  // Truncated toward zero, so 301.7 becomes 301 ranges; at most 16384 ranges, or 65536 bytes.
  const size_t n = static_cast<size_t>(static_cast<int>(scan.range_count));
  // Checked only after the count is known, and reported through the same site as a null record.
  if (scan.ranges == nullptr) {
    RepeatLogFailed(QZ_LOG_PLACE, null_site, "send_laser_info " + name + " input laser data is NULL");
    return QZ_E_INPUT_ILLEGAL;
  }
  // The socket to port 9700 is connected once and reused by later sends until close_side_data
  // closes it.
  if (laser_socket_.handle() < 0) {
    int port = kLaserPort;
    if (!RepeatLogCheck(QZ_LOG_PLACE, connect_site, laser_socket_.ConnectByIp(device_info_.remoteip, port),
                        text(" connect device laser socket error"))) {
      return QZ_E_NETWORK_ERROR;
    }
  }
  // The head as the record lies in memory, without the ranges reference.
  std::vector<uint8_t> head(kLaserHeadBytes, 0);
  std::memcpy(head.data(), &scan, kLaserHeadMeaningful);
  // Ranges are sent as 4-byte values exactly as they lie in the caller's memory.
  std::vector<uint8_t> ranges(4 * n);
  std::memcpy(ranges.data(), scan.ranges, ranges.size());

  // Cleared before the head so that a reply left from an earlier message is not read as this
  // head's answer.
  laser_socket_.CleanSocketBuff();
  // An empty reply means no answer within 1000 ms; a reply that is not an acknowledgement fails
  // the call too.
  const std::string head_reply = laser_socket_.DoRequest(head.data(), head.size(), kLaserHeadWaitMs, kLaserReplyBytes);
  if (!RepeatLogCheck(QZ_LOG_PLACE, head_site, !head_reply.empty(), text(" send laser head error"))) {
    return QZ_E_NETWORK_ERROR;
  }
  if (!RepeatLogCheck(QZ_LOG_PLACE, head_status_site, LaserAcknowledged(head_reply),
                      text(" send laser head response error"))) {
    return QZ_E_NETWORK_ERROR;
  }
  // First the whole block is sent in one request with the longer 5000 ms wait.
  const std::string all_reply = laser_socket_.DoRequest(ranges.data(), ranges.size(), kLaserAllWaitMs, kLaserReplyBytes);
  // Any reply to the whole block decides the result; only when none came are the ranges sent again
  // in pieces.
  if (!all_reply.empty()) {
    return RepeatLogCheck(QZ_LOG_PLACE, all_site, LaserAcknowledged(all_reply), text(" send all laser data response error"))
               ? QZ_SUCCESS
               : QZ_E_NETWORK_ERROR;
  }
  // Example: 1081 ranges are 4324 bytes, sent as two pieces of 1472 and a last piece of 1380
  // bytes.
  const size_t whole = ranges.size() / kLaserPieceBytes;
  for (size_t i = 0; i < whole; ++i) {
    const std::string reply =
        laser_socket_.DoRequest(ranges.data() + i * kLaserPieceBytes, kLaserPieceBytes, kLaserPieceWaitMs, kLaserReplyBytes);
    if (!RepeatLogCheck(QZ_LOG_PLACE, mid_site, LaserAcknowledged(reply), text(" send mid laser data response error"))) {
      return QZ_E_NETWORK_ERROR;
    }
  }
  const size_t rest = ranges.size() % kLaserPieceBytes;
  // When the block is an exact multiple of 1472, no last piece is sent.
  if (rest >= 1) {
    const std::string reply =
        laser_socket_.DoRequest(ranges.data() + whole * kLaserPieceBytes, rest, kLaserPieceWaitMs, kLaserReplyBytes);
    if (!RepeatLogCheck(QZ_LOG_PLACE, end_site, LaserAcknowledged(reply), text(" send end laser data response error"))) {
      return QZ_E_NETWORK_ERROR;
    }
  }
  return QZ_SUCCESS;
}

}  // namespace SQAPI
