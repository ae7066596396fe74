// SQAPI::InterfaceVarrik: the device interface of the second camera family (device type 5001), the
// object behind the handle of an open camera. The camera is driven over one TCP command channel to its
// port 8088 (channel/: the primitives, the socket set-up and the command encoding).
//
// Files: the object, its queries, the state gate and the status callbacks (interface_varrik.cpp); open
// and close (interface_varrik_open.cpp); the parameter set-up, the capability texts and the image sizes
// (setup/); the feature values, commands, region and user area (values/); the pointer features
// (frames/).
//
// Threads and locks. Callers of the exports (any number, through the registry) and the object's own
// heartbeat thread come in. Locks, always taken in this order: api_mutex_ (the base's recursive api
// lock: OpenDevice, Close, IsStarted, RegisterStatusCallback and every exchange of a caller hold it for
// their whole run), the command lock (*command_lock_: held by the heartbeat for a whole probe and by
// check for its wait), the last-error lock (the base's, only around writes of the text). The base's
// status_mutex_ is taken under the api lock or alone; the status callback runs with it held, on the
// thread that made the change, so a callback must not register or unregister a status callback of the
// same object. The shared flags are atomic: closed_ and initialised_ (written under the api lock, read
// by every thread), the channel's heartbeat-active flag and liveness-check request.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "channel/varrik_channel.h"
#include "socket_udp.h"
#include "device_info.h"
#include "interface_base.h"

namespace SQAPI {

class InterfaceVarrik : public InterfaceBase {
 public:
  static constexpr int kControlPort = 8088;
  static constexpr int kConnectWaitMs = 1000;
  static constexpr int64_t kGreetingLimitMs = 1000;
  static constexpr int kGreetingBytes = 1023;
  static constexpr int kReconnectWaitMs = 500;   // check waits this long for a reconnection
  static constexpr int kCheckPollMs = 5;
  // The parts of a trigger's frame, the index of their fetched flags.
  enum Part { kDepthPart = 0, kAmpPart = 1, kRgbPart = 2, kAlgoPart = 3 };

  InterfaceVarrik();
  ~InterfaceVarrik() override;

  bool GetDeviceInfo(DeviceInfo& info) override;
  // Connects to the camera, takes its greeting, runs the parameter set-up and reports status 1.
  // 0; -4 (address text), -3 (socket, connect, greeting), -18 (no connect within 1 s), -9 (another
  // client holds the camera), -14 (the camera greeted with another text: the greeting is the last
  // error). A failed open leaves the object closed. A negative port becomes 8088.
  QZ_STATE OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip, bool flag,
                      int privilege) override;
  void Close() override;
  void Stop() override;
  bool IsOpened() override;
  bool IsStarted() override;
  void RegisterStatusCallback(SqCameraStatusCallback callback, void* user) override;
  void UnRegisterStatusCallback() override;
  // The last-error text; an empty one is first replaced by "Success, No Error Information".
  std::string GetLastError() override;

  // The search record's identity, handed over by the registry after a successful open.
  void SetDiscoveryInfo(const std::string& cameraid, const std::string& mac, const uint64_t* handle);

  // Changes the camera's address with the "VRSET" broadcast; netmask, gateway, mac and serial are not used.
  QZ_STATE SetCameraInfo(std::string ip, std::string netmask, std::string gateway, std::string mac,
                         std::string serial_number, std::string cameraid);

  // The state gate of every operation that talks to the camera: 0, -15 (not open), -14 (no command
  // lock), -3 (the heartbeat is reconnecting). The feature id is not looked at.
  QZ_STATE check(int feature_id, bool wait);
  // The parameter set-up after every connection; 0 or -14 (the greeting was not clean, or a
  // capability text could not be read: the last error says which).
  QZ_STATE InitParams();
  // The capability texts into the int, float and feature-mode maps, with the fixed fill-ins.
  void init_params_capility();
  void init_func_capility();
  // One key of a capability entry: false when the entry lacks it (nothing written).
  bool LoadIntCapEntry(const nlohmann::json& entry, const char* key, int id, int min, int max, int current,
                       bool settable);
  bool LoadFloatCapEntry(const nlohmann::json& entry, const char* key, int id, float min, float max,
                         float current, bool settable);
  // Reads the image sizes and replaces the image buffers and the ray table.
  void update_size();

  // Feature values, by the rules of each id (values/).
  QZ_STATE GetIntValue(int id, QzIntValueInfo* value, bool from_cache) override;
  QZ_STATE SetIntValue(int id, int value) override;
  QZ_STATE GetFloatValue(int id, QzFloatValueInfo* value, bool unused) override;
  QZ_STATE SetFloatValue(int id, float value) override;
  QZ_STATE GetBoolValue(int id, bool* value, bool from_cache) override;
  QZ_STATE SetBoolValue(int id, bool value) override;
  QZ_STATE GetStringValue(int id, char** value) override;
  QZ_STATE SetStringValue(int id, const char* value) override;
  // The 3072-byte JSON texts; the read becomes the filter text. A text of 3072 bytes or more is -4.
  QZ_STATE GetStringValue_3072(int id, char** value);
  QZ_STATE SetStringValue_3072(int id, const std::string& text);
  QZ_STATE SetCmd(int id) override;
  QZ_STATE SetRoIOffset(int offset_x, int offset_y, int width, int height, int reserved) override;
  // The 64-byte user area (the value of 4111), read and written as raw bytes.
  QZ_STATE OperCustomMem(int write_or_read, unsigned start_addr, unsigned char** data, unsigned& size,
                         bool user_data) override;
  // The device temperature (the laser's is stored beside it); the previous one when the read fails.
  float GetTemperature();
  // The pointer features (frames/).
  QZ_STATE GetPtrValue(int id, void** value) override;
  // Streaming: the frame thread triggers the camera in free run and hands each trigger's frame to
  // the frame callback (frames/varrik_stream.cpp).
  QZ_STATE Start() override;
  bool RegistCallback(SqFrameCallback callback, void* user) override;
  void UnRegistCallback() override;
  void ContinueThread();
  // The point image of the current trigger's depth (fetched when not yet), and its point file (".txt",
  // ".ply" or ".pcd"); frames/varrik_xyz.cpp.
  QZ_STATE GetXYZ(float** out);
  QZ_STATE SaveXYZ(const std::string& path, int point_type) override;
  // The colour image of the current trigger (a JPEG, decoded into the 2-D buffer, or raw bytes).
  QZ_STATE GetColor(unsigned char** out, bool jpeg);
  // Stands in for the firmware upgrade of the string feature 4003: not built, -2.
  QZ_STATE FirmwareUpgrade(const std::string& path);

  // The ray of each pixel (x and y for a depth of 1), valid once filled from the 3-D intrinsics.
  const std::vector<float>* ray_table() const { return rays_filled_ ? ray_table_.get() : nullptr; }

  // The command-channel primitives (channel/varrik_channel.h).
  QZ_STATE SendCmd(int code) { return channel_.SendCmd(code); }
  QZ_STATE RevCmd() { return channel_.RevCmd(); }
  QZ_STATE RevCmdLongTime(int64_t timeout_ms) { return channel_.RevCmdLongTime(timeout_ms); }
  QZ_STATE RevData(char* buffer, long length, int64_t timeout_ms) {
    return channel_.RevData(buffer, length, timeout_ms);
  }
  QZ_STATE SendData(const char* data, long length) { return channel_.SendData(data, length); }
  void cleanSocketBuff() { channel_.cleanSocketBuff(); }
  varrik::VarrikChannel& channel() { return channel_; }

 protected:
  // Makes text the last error and logs it at Error after the log prefix.
  void Fail(const std::string& text);
  // Status change under the status lock; a registered callback gets the record with the time now.
  void ReportStatus(int status);
  // The open's steps after the address check, under the api lock.
  QZ_STATE Connect(const std::string& ip, int port, platform::SocketHandle& out);
  // Ends and joins the heartbeat thread of an earlier open (none runs yet in this build).
  void JoinHeartbeat();

  // The value exchanges (each failing step sleeps 100 ms and its code is returned).
  QZ_STATE GetValueExchange(int id, void* out, long length);
  QZ_STATE SetValueExchange(int id, const void* data, long length);
  QZ_STATE DirectRead(int code, void* out, long length);
  // Temperature read: 0, or the failing step's code with nothing stored.
  QZ_STATE ReadTemperature();
  // The filter way of 1090-1095 and 2001: the camera's filter JSON with one member changed, sent as
  // 4004; the entry's current value and the filter text change once the camera took it.
  QZ_STATE SetFilterValue(int id, const nlohmann::json& value);
  // The algorithm image of the current trigger: command 6008, its acknowledgement, then the datagrams
  // of the algorithm-image socket for up to 2000 ms (frames/varrik_algo_image.cpp).
  QZ_STATE FetchAlgorithmImage(void** out);
  // One datagram of the image being received; true once every piece arrived.
  bool on_recv_algo_image(const char* remote, const char* message, int& length, SocketUdp* socket, void* user);
  // Ends the frame thread's loop and joins it (not from the frame thread itself, not under the api lock).
  void JoinFrameThread();
  // Frame parts (frames/): one exchange of command, ack, continue and a read of length bytes into into.
  QZ_STATE FetchPart(int id, void* into, size_t length);
  // Fills the frame record from the parts of the current trigger; its frame state.
  QZ_STATE AssembleFrame();
  // Counts a fetched depth or amplitude frame (shared window) or a colour frame (own window).
  void CountPartRate(int id);
  // Set-up pieces.
  void InitFilterEntries();
  void SetCameraClock();
  void FillRayTable(const float* intrinsics);
  void StoreSize(int id, int value);
  // The capability maps, each under the base's own mutex for one lookup or change.
  bool FindInt(int id, QzIntValueInfo& out);
  void StoreInt(int id, const QzIntValueInfo& entry);
  bool FindFloat(int id, QzFloatValueInfo& out);
  void StoreFloat(int id, const QzFloatValueInfo& entry);
  bool FindMode(int id, int& mode);
  void StoreMode(int id, int mode);

  varrik::VarrikChannel channel_;
  std::atomic<bool> closed_{true};
  std::atomic<bool> initialised_{false};
  std::atomic<bool> triggered_{false};
  std::atomic<bool> streaming_{false};
  std::atomic<int> trigger_mode_{1};  // read by the frame thread without a lock
  // Under the api lock: the camera's greeting when it was neither "0" nor "1".
  std::string greeting_;
  // Filled at open (type, port, addresses) and by SetDiscoveryInfo; under the api lock.
  DeviceInfo device_info_;
  // Made anew at every successful open; read under the api lock (check) or copied by the heartbeat.
  std::shared_ptr<std::mutex> command_lock_;

  // Everything below is under the api lock unless it says otherwise.
  int bit_depth_ = 8;
  // Image sizes, written by GetIntValue (the fallback when the camera answers 0 or less).
  int64_t depth_height_ = 0;
  int64_t depth_width_ = 0;
  int64_t amp_channels_ = 3;
  int64_t rgb_height_ = 0;
  int64_t rgb_width_ = 0;
  int64_t rgb_channels_ = 0;
  int64_t raw_height_ = 0;
  int64_t raw_width_ = 0;
  // Image buffers, replaced by update_size: a holder of an old array keeps it until it lets go.
  std::shared_ptr<std::vector<uint8_t>> amp_buffer_;
  std::shared_ptr<std::vector<uint8_t>> rgb_buffer_;
  std::shared_ptr<std::vector<uint8_t>> raw_buffer_;
  std::shared_ptr<std::vector<float>> depth_buffer_;
  std::shared_ptr<std::vector<float>> xyz_buffer_;
  std::shared_ptr<std::vector<float>> ray_table_;
  bool rays_filled_ = false;
  // The part of the current trigger was fetched (or tried): depth, amplitude, 2-D, algorithm.
  std::array<std::atomic<bool>, 4> part_fetched_{};
  // The depth of the current trigger arrived (its fetch succeeded).
  std::atomic<bool> depth_arrived_{false};
  // Last bool value read from or written to the camera, by feature id.
  std::map<int, int> bool_cache_;
  // The camera's filter JSON is the base's m_filter_file, guarded by filter_mutex_ (taken inside the
  // api lock).
  std::mutex filter_mutex_;
  std::string algor_version_text_;
  // The user area: the 64 bytes of 4111 as read, and a terminator.
  std::array<char, 65> quality_sign_{};
  // The frame thread: the handle under frame_thread_mutex_ (never held while joining); running while
  // its loop has not ended.
  // The algorithm-image socket, set up by Start (local and camera port 21000); used under the api lock.
  std::unique_ptr<SocketUdp> algo_socket_;
  // The image being received (under the api lock): its bytes, size, piece count and the pieces seen;
  // the last complete one is algo_image_.
  std::shared_ptr<std::vector<uint8_t>> algo_receiving_;
  std::vector<bool> algo_pieces_;
  size_t algo_pieces_left_ = 0;
  uint32_t algo_piece_count_ = 0;
  bool algo_range_error_ = false;
  int algo_bad_datagrams_ = 0;
  std::shared_ptr<std::vector<uint8_t>> algo_image_;
  std::mutex frame_thread_mutex_;
  std::thread frame_thread_;
  std::atomic<bool> frame_thread_running_{false};
  // The last image-information block (6107-6109) and the extension record's floats.
  std::array<uint8_t, 48> image_info_{};
  // Rate windows (under the api lock): depth and amplitude share one, the colour image has its own.
  int64_t rate_window_start_ms_ = 0;
  int depth_count_ = 0;
  int amp_count_ = 0;
  int64_t rgb_window_start_ms_ = 0;
  int rgb_count_ = 0;
  // Written and read by any thread.
  std::atomic<float> depth_rate_{0.0f};
  std::atomic<float> amp_rate_{0.0f};
  std::atomic<float> rgb_rate_{0.0f};
  std::atomic<float> device_temperature_{0.0f};
  std::atomic<float> laser_temperature_{0.0f};
};

}  // namespace SQAPI
