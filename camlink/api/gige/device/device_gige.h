// SQAPI::DeviceGige: the host-side object of one main-family camera. This header is the whole class;
// its operations live in several sources by concern (control channel, memory, register names, ...).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "device_info.h"
#include "frame_ring.h"
#include "gige_heartbeat.h"
#include "gvcp_codec.h"
#include "gvsp_channel.h"
#include "gvsp_receiver.h"
#include "protocol_pri.h"
#include "qz_camera_types.h"
#include "rw_guard.h"
#include "socket_udp.h"

class Ptp;
class SocketTcp;

namespace SQAPI {

// Firmware capabilities, set by the firmware-version check of an open.
struct DeviceVersionFlags {
  bool resend_req_enable = false;  // register and memory requests take the retrying path
  bool tcpfile_transmission_enable = false;
  bool avoid_io_result_enable = false;  // the obstacle-result registers exist
  bool support_algor = false;
  bool support_preget_imagesize = false;
  bool dev_ver_lower = false;
};

// Image sizes as the camera reports them, and its raw size block (read only on request).
struct ImageSizeInfo {
  int32_t tof_width = 0;
  int32_t tof_height = 0;
  int32_t rgb_width = 0;
  int32_t rgb_height = 0;
  int32_t raw_width = 0;
  int32_t raw_height = 0;
  int32_t dtof_width = 0;
  int32_t dtof_height = 0;
  uint8_t raw_size_info[416] = {0};
};

// Scaling of the IMU samples; imu_type is read at open.
struct ImuCoefficient {
  int32_t imu_type = 0;
  float acc_scale = 9.8f / 16384;
  float gyro_scale = 2000.0f / 32768 * 3.14159265f / 180;
  int32_t imu_config = 0;
  int32_t imu_port = 0;
};

// Wall-clock time since 1970-01-01 UTC.
int64_t get_timestamp_us();
int64_t get_timestamp_ms();

// The device object of one main-family camera.
//
// Composition. The class keeps the operation and field names of the device protocol; the stream
// receiver and the heartbeat are parts with their own state and lock, each a class in a sub-folder
// of gige/device/, and the outer class forwards its operations (deal_gvsp_data, thread_heartbeat,
// reconnect, ...) to them:
//   - stream/: GvspReceiver (gvsp_receiver.h/.cpp; the packet reader, bytes in and a leader,
//     payload or trailer record out, in gvsp_packet.h/.cpp; the rings in frame_ring.h). Owns the
//     frame ring of each image type (five slots, the ring's mutex held for preparing a slot,
//     publishing it and the hand-over), the wait slots (mutex and condition variable each), the
//     lost-frame counts, no_data_count_, is_recv_started_ and gvsp_real_data_size_. GvspChannel
//     (gvsp_channel.h/.cpp) is one stream socket with its receive thread. Stream start and stop
//     (device_gige_stream.cpp) and the frame hand-over (device_gige_frames.cpp, takes in
//     tool_gige.h/.cpp) stay operations of this class: they program the camera over the control
//     channel, each under stream_mutex_.
//   - heartbeat/: GigeHeartbeat (gige_heartbeat.h/.cpp, the reconnection in gige_reconnect.cpp).
//     Owns heart_thread_, reconnect_thread_ and heart_stop_, heart_fail_count_ (atomic),
//     reconnect_mutex_ (the test of is_reconnecting_, the join of a finished reconnection thread and
//     the start of the next one are one step under it) and link_speed_; it writes heart_time_ and
//     float_cache_ below, and reads and clears heart_check_now_ (which the stream receiver raises).
//     It reaches this class as its friend: the register traffic, the information reload, the stream
//     restart and the flags force_close_ and is_reconnecting_.
//   - IMU, MSOP and laser data (device_gige_side_data.cpp): the three sockets, the IMU and MSOP
//     callbacks and xyz_coordinate_, operations of this class.
// Parts talk through this class or a narrow reference it hands them (the control channel for their
// register traffic, a callable that raises heart_check_now_), never through exported functions.
// Nothing in gige/device/ includes decode/, gige/interface/ or manager/: the device protocol never
// calls the processing library.
//
// Threads. API threads (through the owning interface), the heartbeat and reconnection threads, the
// stream, IMU and MSOP receive threads. Every field below says who writes it, who reads it and what
// guards it; "set at open" means written by open under open_mutex_ before any thread of this object
// starts, read-only afterwards. The reconnection's reload of the device information writes those
// fields again on the reconnection thread: it reads into records of its own and publishes them
// under a lock that readers on other threads take for their copy. Every GVCP exchange is serialised
// by control_mutex_. Callbacks bound into this object are called on its threads with no lock held.
// The members the owning interface calls are virtual, so that unit tests of the interface can put a
// scripted stand-in behind it (tests/fake_device_gige.h).
class DeviceGige {
  friend class GigeHeartbeat;

 public:
  DeviceGige(int device_type, int privilege);
  virtual ~DeviceGige();
  DeviceGige(const DeviceGige&) = delete;
  DeviceGige& operator=(const DeviceGige&) = delete;

  // Connects the control channel to ip (port 3956 whatever port says), takes control, reads the base
  // and extended information and checks the firmware. An empty local_ip picks the host addresses on
  // the camera's subnet in turn. 0, or -4 bad address, -1 no local address, -3 network, -9 control
  // refused, -10 information not read, -8 firmware newer than this SDK. A failed attempt gives back
  // the control it took.
  virtual QZ_STATE open(const std::string& ip, int& port, const std::string& local_ip);
  // Stops the threads, gives control back and closes the control socket; harmless when closed.
  virtual bool close();
  // Bootstrap registers, MAC, version and identity texts, device type and IMU type. force: every
  // step runs and the result is their conjunction; else the first failed step ends it.
  bool get_device_base_info(bool force);
  // Parses the firmware version into the version flags and writes the host time; 0 or -8.
  QZ_STATE check_device_version();
  // Keeps the first PTP master given.
  void set_ptp(const std::shared_ptr<Ptp>& ptp);
  virtual const DeviceVersionFlags* get_version_flags() const { return &version_flags_; }
  virtual int get_last_error_code() const { return last_error_code_; }

  // Writes a feature by id: its register, the save command where the feature needs it, and a
  // read-back; keeps the value cache and the host-side switches. False on any failure.
  virtual bool enabled_capability(int feature_id, unsigned int value);
  bool enabled_capability_bool(int feature_id, bool value);
  // A feature value from the cache, or (unless cached_only) from the camera, which refreshes the
  // cache. False when no value was produced; value is then unchanged.
  virtual bool get_one_param(int feature_id, unsigned int& value, bool cached_only);
  // Polled temperatures and the confidence register; -999.999 when there is no value.
  virtual float get_float_value(int feature_id);
  virtual bool set_float_value(int feature_id, float value);
  // Inserts or overwrites cache entries; always true.
  bool init_params_list(const std::map<int, unsigned int>& params);
  // The per-stream enable flags from the cache (an absent id counts as 0).
  void update_stream_enable();

  // Calibration, status, quality record, feature cache, 2-D encode type and rotation. force: every
  // step runs (an unreadable register is read twice) and the result is their conjunction; else the
  // first failure ends it.
  virtual bool get_device_info_extend(bool force);
  // Reads the hardware status bits into the device record.
  bool get_system_status(bool log_all);
  // The calibration text of TOF camera 0 or 1: read into json and the record, or written from json.
  // 0, -3 device memory not transferred, -4 camera_index not 0 or 1.
  virtual QZ_STATE operate_camera_intr(std::string& json, int camera_index, bool is_read);
  // A text block of device memory: read up to its first zero byte (falling back to the TCP file channel
  // for the four JSON texts), or written as exactly its bytes (texts over 1472 bytes over the channel).
  virtual bool operate_file_from_devmem(unsigned int address, std::string& text, bool read);
  // The eight size registers (refreshing their cache entries) and, on request, the raw size block.
  virtual bool get_image_size(ImageSizeInfo& sizes, bool with_raw_info);
  virtual bool get_custom_id(std::string& id);
  // Writes the id padded with zeros to the whole 128-byte block.
  virtual bool set_custom_id(const std::string& id);
  // Factory identity texts; empty texts are left alone.
  virtual bool set_camera_info(std::string mac, std::string sn, std::string camera_id);
  // The persistent IPv4 setting; the camera applies it as its firmware decides.
  virtual bool set_camera_ipv4(std::string ip, std::string mask, std::string gateway);
  // The 3-D region of interest, saved, read back and followed by a re-read of the TOF intrinsics.
  virtual bool set_roi_offset(int offset_x, int offset_y, int roi_brx, int roi_bry);

  // One 32-bit register over GVCP READREG / WRITEREG. get_reg is instantiated for unsigned int and
  // float, set_reg for unsigned short, int, unsigned int and float. False: logged, value unchanged.
  template <typename T>
  bool get_reg(unsigned int address, T& value, int timeout_ms);
  template <typename T>
  bool set_reg(unsigned int address, T value, int timeout_ms);

  // One exchange of the retrying path (caller holds control_mutex_): 0 accepted, -1 nothing (or fewer
  // than 8 bytes) in time, -4 other acknowledge code, -2 other id, -3 status error. The read waits
  // 300 ms with the given receive size, the write the given time-out with 1472 bytes.
  int send_get_req_once(std::string& request, unsigned short& req_id, tagGVCP_CMD expected_ack, std::string& reply,
                        int& length, int& status, unsigned int receive_size);
  int send_set_req_once(std::string& request, unsigned short& req_id, tagGVCP_CMD expected_ack, std::string& reply,
                        int& status, int timeout_ms);

  // " NAME(0x........) " for a named register; else a WARNING line and the address in decimal
  // (valid until the next unnamed address on the calling thread).
  static const char* get_regname(unsigned int& address);

  // Device memory over READMEM / WRITEMEM: reads at most count bytes (exact_size: receive count + 12
  // bytes instead of 1472, forced for the large text blocks); writes 1 to 3072 bytes.
  bool get_mem(unsigned int address, unsigned short count, void* out, unsigned short& received, bool exact_size);
  bool set_mem(unsigned int address, void* data, unsigned short length);
  // Up to 67 registers in one WRITEREG request, in ascending address order.
  bool set_reg_list(std::map<unsigned int, unsigned int> registers);
  // One register for the device interface: 0, -5 reconnecting, -7 register unknown to the firmware,
  // -3 network error.
  virtual QZ_STATE operate_register(const unsigned int& address, unsigned int& value, bool read);
  // A register of image sensor sensor_type (0..3) through the sensor window; write_or_read 0 read, 1 write.
  bool oper_custom_reg(int sensor_type, int write_or_read, unsigned int& address, unsigned int& value);
  // size bytes at start_addr of the user-data area (user_area) or the SDK-data area, both 0x20000
  // bytes, in 1472-byte pieces. A read points *data at a buffer of this object that stays valid until
  // the next read of the same area.
  bool oper_custom_mem(int write_or_read, unsigned int start_addr, unsigned char** data, unsigned int& size,
                       bool user_area);

  // What the owning interface reads of this object: the open flag, the stream flag, a copy of the
  // device record, the auto-reconnect switch (feature 3122, a host-side switch).
  virtual bool is_opened() const { return is_opened_; }
  virtual bool is_started() const { return is_started_; }
  virtual DeviceInfo device_info() const {
    std::lock_guard<std::mutex> lock(device_info_mutex_);
    return device_info_;
  }
  bool auto_reconnect_enabled() const { return enable_auto_reconnect_; }
  // Callbacks the owning interface binds at open (before any thread of this object calls them):
  // the reconnection notice (connected false: a reconnection starts; true: it succeeded); the
  // per-stream error report is set_stream_error_cb below.
  using ReconnectCallback = std::function<void(bool connected, void* user)>;
  void set_reconnect_callback(ReconnectCallback callback, void* user) {
    reconnect_cb_ = std::move(callback);
    reconnect_user_ = user;
  }
  // Streams (stream/device_gige_stream.cpp; the packets are assembled by receiver_).
  // Programs the stream-channel registers of every open stream socket; false on the first failure.
  bool set_start_param();
  // Opens the stream sockets, programs and starts the camera and, in free run, waits for a first
  // frame: 0, -13 not open, -3 socket, -1 camera refused, -21 no frame (stream stopped again).
  virtual QZ_STATE start_stream();
  // Closes the stream sockets, stops the camera and empties the rings; always true. Takes
  // stream_mutex_: a stop waits for a start in progress, which opens the sockets it would close.
  virtual bool stop_stream();
  // Waits for a frame of every enabled stream (matched by frame id in sync mode) and hands each over:
  // 0, -13, -26 not started, -21 nothing enabled, -18 nothing came, -28 sync incomplete, -29 the depth
  // frame carries the interference flag (the frames are handed over all the same).
  virtual QZ_STATE get_one_frame(int timeout_ms);
  // The per-stream wait and hand-over; frameid is in and out.
  bool fetch_stream_frame(TImgData& ring, _ImageType type, uint32_t& frameid, uint64_t& sensor_time,
                          uint32_t& interference, bool is_rgb);
  // The frame handed over for types 1 to 5 as a pointer into the ring's current record (null on failure).
  bool get_img_data(uint8_t** data, int& width, int& height, int type, uint32_t& pixel_format,
                    uint16_t& payload_type);
  // The same for types 1, 2, 3, 4, 5, 7 as a record sharing the buffer.
  virtual bool get_img_data_ex(int type, Data& out);
  // The current 2-D frame as the device's record; keep_new leaves an encoded frame for the next take.
  virtual bool get_rgb_data(H264Data** out, bool keep_new);
  float get_fps(int type);
  // Empties the six rings and the encoded 2-D frame list.
  void clear_buf_data();
  void clear_encoded_frames();
  // Gives back the memory of the frames of a closed camera: every ring's slots and handed-over frame,
  // the 2-D record's bytes and the encoded frame list. The objects stay; a later start makes them anew.
  void release_frame_memory();
  // The counts of every stream's frames since the last stream start.
  void get_stream_statistics(QzStreamStatistics& out) const;
  // The receive callback of the stream sockets (one datagram, or data null for an empty wait), with
  // the assembly state of the calling thread.
  bool deal_gvsp_data(const char* from, const char* data, int& len, SocketUdp* sock, void* user);
  // Per-stream error report (image type, state, user), called on the thread that fetches frames.
  using StreamErrorCallback = void (*)(int, int, void*);
  void set_stream_error_cb(StreamErrorCallback cb, void* user);
  int get_frame_loss_count(int type) const { return receiver_.frame_loss_count(type); }

  // Heartbeat and reconnection (heartbeat/): the bodies of the two threads, forwarded to heartbeat_.
  void thread_heartbeat() { heartbeat_.thread_heartbeat(); }
  void reconnect() { heartbeat_.reconnect(); }
  bool is_reconnecting() const { return is_reconnecting_; }

  // IMU, MSOP and laser data (device_gige_side_data.cpp).
  // Arms the IMU stream: 0 (also when it runs), -3 socket not opened, -1 registers not written or
  // local address not resolved.
  QZ_STATE start_imu_stream(unsigned short acc_range, unsigned short gyro_range);
  // Disables the camera's IMU stream; true when stopped or not running.
  bool stop_imu();
  // Arms the MSOP stream and opens its receiver on port 21001: 0, -3 socket, -1 registers.
  QZ_STATE start_msop_stream();
  // Disables the camera's MSOP stream and closes its receiver; true when stopped or not running.
  bool stop_msop();
  // The receive callbacks of the IMU and MSOP sockets (data null: a wait without a datagram).
  bool deal_imu_data(const char* sender, const char* data, int& length, SocketUdp* sock, void* user);
  bool deal_msop_data(const char* sender, const char* data, int& length, SocketUdp* sock, void* user);
  // Sends one QzLaser scan to the camera's port 9700: 0, -13 not open, -4 bad scan, -3 network.
  QZ_STATE send_laser_info(void* laser, unsigned long long size);
  // The application's IMU and MSOP callbacks (null clears one) and the axis convention of feature 1078.
  void set_imu_callback(SqImuDataCallback cb, void* user);
  void set_msop_callback(SqMsopDataCallback cb, void* user);
  void set_xyz_coordinate(int value) { xyz_coordinate_ = value; }
  bool is_imu_started() const { return is_imu_started_; }

  // The register tool's entry (tools/gige_reg_tool): aims the control channel at ip:port (any port)
  // without opening the camera, so no control is taken, and sets the request path (retrying: the
  // path of firmware that resends). The register and memory operations above then run alone. False
  // when the channel cannot be set up.
  bool aim_control_channel(const std::string& ip, int port, bool retrying);

  // ---- Files, firmware and the private single frame (files/, device_gige_pri_frame.cpp) ----------
  // Every transfer opens its own connection to the camera's file port (9900) and runs on the caller's
  // thread; results are QZ_STATE codes.
  // One file to the camera as TCP file type file_type.
  QZ_STATE upload_tcp_file(const std::string& path, int file_type, int msg_index);
  // Firmware: type 4002 over the update protocol, others as file type 5 followed by feature 4003.
  QZ_STATE firmwareupgrade(const std::string& path);
  // The UDP update protocol of type 4002 (local and camera port 8889): firmware (is_param 0, a hex
  // text) or a parameter file; 0, -16 file refused, -3 the camera refused or did not answer.
  QZ_STATE update_w5_param_file(const std::string& path, int is_param);
  // Files of an upload kind: archived (kinds 0, 1, 4) or one by one; every file is sent and the first
  // failure is answered.
  QZ_STATE upload_files(const std::vector<std::string>& files, QZ_UPLOAD_FILE_TYPE kind);
  // The camera's file for a string-feature id (or 15) into path, its extension made sure of; a map
  // archive (4103) is unpacked beside it.
  QZ_STATE download_file(const char* path, int identifier, int msg_index);
  // One frame over the private protocol: 0, -21 nothing (complete) came, -22 a sub-frame missing,
  // -1 socket, address or register set-up failed. kind is not used.
  QZ_STATE capture_pri_frame(int kind, std::vector<uint8_t>& out);

 private:
  // stop_stream's body; the caller holds stream_mutex_.
  bool stop_stream_locked();
  // A text block of operate_file_from_devmem over the file channel (types 20 to 23).
  bool devmem_text_by_tcp(unsigned int address, std::string& text, bool read);
  // The answer of a transfer of the file channel, logged: 0, -16, -3, -6, -17, -1.
  QZ_STATE file_transfer_state(int result, int file_type, bool download);
  // A connection of the file channel from the record's local address to the camera.
  bool open_file_channel(SocketTcp& tcp);

  friend class DeviceGigeTestAccess;

  // One exchange of the single path: drains the socket first while gvcp_need_clean_ is set, and sets
  // it afterwards; the caller clears it when the acknowledge passed every check.
  std::string single_exchange(const std::string& request, unsigned timeout_ms, unsigned receive_size);
  // The retrying path: one drain, then up to tries exchanges under control_mutex_, stopping at 0 or -3.
  int retry_exchange(int tries, const std::function<int()>& once);
  // Gives the stream receiver what it asks of this device (constructor).
  void bind_receiver();
  // The 2-D frame of the ring (encode types 1 to 3) into the encoded frame list, oldest dropped when full.
  void push_encoded_frame();
  bool take_encoded_frame(bool keep_new);
  // Ring, the device-type rule and the stream enables for get_one_frame.
  bool any_image_stream_enabled() const;
  // At close: stops the MSOP stream and closes the IMU, MSOP and laser sockets.
  void close_side_data();
  // Writes the IMU configuration, port, enable and host address (host order), each after the previous
  // succeeded: the IMU start and the reconnection's re-arm.
  bool arm_imu_registers(uint32_t host);
  // Registers that device type 4002 reports in signed 1/128 units.
  bool is_fixed_point_register(unsigned int address) const;

  // One open attempt through one local address.
  QZ_STATE open_with_local_ip(const std::string& local_ip);
  // Gives back what an open attempt took (control register, privilege register); what names the
  // failure in the line of a release that fails.
  void release_control_after(const std::string& ip, const char* what);
  // Writes value and checks it: save command, read-back (into read_back, read_back_done), encode type.
  bool write_and_verify(int feature_id, unsigned int address, unsigned int value, unsigned int& read_back,
                        bool& read_back_done);
  // One calibration block of doubles into floats; the destination is kept when the read fails.
  bool read_calibration_block(unsigned int address, float* out, int count);
  // The calibration text of one TOF camera of the two-TOF model into the record, logged.
  void read_calibration_text(int camera_index);
  // The feature-cache refresh of get_device_info_extend.
  bool refresh_feature_cache(bool force);
  void store_param(int feature_id, unsigned int value);
  bool cached_param(int feature_id, unsigned int& value);

  // The control channel: connected by open and closed by close (under open_mutex_, with the
  // object's threads joined); every exchange on it holds control_mutex_.
  SocketUdp udp_util_gvcp_;
  DeviceInfo device_info_;  // set at open; the log prefix of every thread
  // Guards the copies of device_info_ handed out (device_info()) and the fields of it that change
  // while other threads run: the hardware status (the heartbeat) and the 2-D encode type (API threads).
  mutable std::mutex device_info_mutex_;
  // The 2-D encode type as the receive and fetching threads read it; written with device_info_'s.
  std::atomic<int> rgb_enc_type_{0};
  // Bootstrap values read at open, kept uninterpreted; set at open.
  uint32_t gvcp_capability_ = 0;
  uint32_t pri_app_port_ = 0;
  uint32_t num_stream_channels_ = 0;
  uint32_t stream_chann_capability_ = 0;
  uint32_t mess_channel_capability_ = 0;
  uint32_t ctrl_channel_value_ = 0;  // control register as read before taking control (open only)
  // What the running open attempt took: the control register (0: none) and the privilege register.
  // Open only.
  uint32_t held_control_register_ = 0;
  bool privilege_register_held_ = false;
  // Camera's heartbeat time-out in ms, last read: by the heartbeat and by a read of feature 1067.
  std::atomic<uint32_t> heart_time_{0};
  std::atomic<bool> is_opened_{false};  // written by open and close (under open_mutex_), read by all
  // The stream runs: written by stream start and stop, read by the heartbeat, the reconnection, the
  // frame fetch and the API threads.
  std::atomic<bool> is_started_{false};
  std::atomic<bool> is_imu_started_{false};  // the IMU stream runs: IMU start and stop; the reconnection reads it
  // stop_imu sets it, a start clears it: samples still on their way after a stop are not delivered.
  std::atomic<bool> imu_stopped_by_host_{false};
  // The streams the camera sends: written by update_stream_enable (API threads after a feature write,
  // the reconnection thread), read by stream start, the frame fetch and the reconnection.
  std::atomic<bool> enable_rgb_{false};
  std::atomic<bool> enable_depth_{false};
  std::atomic<bool> enable_amp_{false};
  std::atomic<bool> enable_raw_{false};
  std::atomic<bool> enable_algor_{false};
  std::atomic<bool> enable_dtof_{false};
  DeviceVersionFlags version_flags_;  // set at open (the reload leaves them)
  std::mutex ptp_mutex_;              // guards ptp_: set_ptp (API thread), copied by the reconnection
  std::shared_ptr<Ptp> ptp_;
  RWCounter params_guard_;                        // guards params_, never held across a request
  std::unordered_map<int, unsigned int> params_;  // feature id -> last known register value
  // Device temperature, sensor temperature, APD temperature, APD voltage, TOF2 temperature: polled by
  // the heartbeat, answered to API threads.
  std::atomic<float> float_cache_[5]{};
  std::mutex control_mutex_;  // serialises whole exchanges on udp_util_gvcp_
  // Held for the whole of open and of close, so that one runs after the other. None of the object's
  // own threads takes it: close joins them while holding it.
  std::mutex open_mutex_;
  std::atomic<bool> force_close_{false};      // set first by close, cleared by a successful open
  std::atomic<bool> is_reconnecting_{false};  // while the reconnection runs; register access refuses
  std::atomic<bool> gvcp_need_clean_{false};  // drain request of the control socket (any exchange)
  std::atomic<bool> is_enable_sync_frame{false};  // feature 3020: API threads write, the frame fetch reads
  const int privilege_mode_;  // from the constructor
  // Feature 1068, written by API threads, read by stream start and the reconnection.
  std::atomic<int> gvsp_packet_size_{1500};
  // Set at open from the device type (the reload sets the same values); read by the receive
  // threads, the heartbeat, the reconnection and stream start.
  std::atomic<int> no_data_limit_{10};
  std::atomic<int> retry_count_{8};
  std::atomic<bool> enable_auto_reconnect_{true};  // feature 3122: API threads write, the reconnection reads
  std::atomic<int> last_error_code_{0};  // status of the last retrying-path memory exchange
  ImuCoefficient imu_coefficient;  // imu_type set at open, read by the IMU receiver
  // Bound by the owning interface at open, before the threads that call them start.
  ReconnectCallback reconnect_cb_;
  void* reconnect_user_ = nullptr;
  // The last reads of the SDK-data and user-data areas, replaced by each read of the area (API
  // threads; the owning interface serialises its custom-memory calls under its API mutex).
  std::shared_ptr<unsigned char[]> sdk_data_buf_;
  std::shared_ptr<unsigned char[]> user_data_buf_;

  // Stream part. receiver_ owns the rings, the wait slots and the per-stream counts; its receive
  // threads run on the channels below, opened and closed by stream start and stop (start under
  // stream_mutex_); each channel's thread owns its assembly state.
  GvspReceiver receiver_;
  GvspChannel stream_sockets_[5];
  std::mutex stream_mutex_;  // held for the whole of start_stream and of stop_stream
  // Set by the silence watch; cleared by stream stop, the heartbeat when it beats and a reconnection.
  std::atomic<bool> heart_check_now_{false};
  // Set by the owning interface at open, before the stream starts; read by the fetching thread.
  std::atomic<StreamErrorCallback> stream_error_cb_{nullptr};
  std::atomic<void*> stream_error_user_{nullptr};
  // rgb_frame_mutex_ guards rgb_frame_ (the record handed to the interface) and encoded_frames_.
  std::mutex rgb_frame_mutex_;
  std::shared_ptr<H264Data> rgb_frame_;
  std::vector<std::shared_ptr<H264Data>> encoded_frames_;
  const uint16_t encoded_frame_capacity_ = 5;

  // Private single frame: the parser with its socket, made on the first capture and kept until the
  // object goes; pri_mutex_ is held for a whole capture (API threads), so captures run one at a time.
  std::mutex pri_mutex_;
  priprotocal::ImageFrameParser pri_socket_;

  // IMU, MSOP and laser. imu_socket_ and msop_socket_ are set up by their starts (API threads) and
  // closed by stop_msop and close; their receive threads call the callbacks below, which the
  // owning interface writes: each pair under its call lock, which the receiver holds for the call
  // (recursive: a callback may change its own pair); the atomics let a receiver skip a datagram
  // without the lock while no callback is set.
  // laser_socket_ is connected by the first scan and used only by send_laser_info (one caller at a time).
  SocketUdp imu_socket_;
  SocketUdp msop_socket_;
  SocketUdp laser_socket_;
  std::mutex side_data_mutex_;  // serialises the IMU and MSOP starts and stops (API threads, the reconnection)
  std::recursive_mutex imu_call_mutex_;   // guards the IMU pair's change and its call
  std::recursive_mutex msop_call_mutex_;  // guards the MSOP pair's change and its call
  std::atomic<SqImuDataCallback> imu_cb_{nullptr};
  std::atomic<void*> imu_user_{nullptr};
  std::atomic<SqMsopDataCallback> msop_cb_{nullptr};
  std::atomic<void*> msop_user_{nullptr};
  std::atomic<bool> is_msop_started_{false};
  std::atomic<int> xyz_coordinate_{0};  // feature 1078: the interface writes, the IMU receiver reads

  // Heartbeat and reconnection threads; started by open, stopped by close. Last member: its threads
  // use the members above, so it goes first.
  GigeHeartbeat heartbeat_;
};

}  // namespace SQAPI
