// Camera: the viewer's road to one device of the device list. Every Camlink call for the device goes
// through it: open, close, streaming, typed reads and writes (cached), commands, text commands,
// uploads, register access and the IP change, each slow call on a std::async worker while the
// calling thread keeps processing GUI events. It also receives the frame and status callbacks and
// keeps copies of the latest images and on-board result blocks.
//
// Threads and locks:
// - GUI thread: every public operation except OnFrame and OnStatus (the image saver also calls
//   GetImage on its own thread). Waits pump GUI events, so operations run re-entrantly.
// - Camlink's frame thread: OnFrame. It reads features 6004 and 1065 through CmdValue.
// - Camlink's status thread: OnStatus, which may re-read every attribute through CmdValue.
// - std::async workers: one per open, start, stop and CmdValue call.
// Locks, taken in this order: mode_lock (framing changes, reload writes, stream enabling, start),
// frame_lock (images, stamps, result blocks, point value), call_lock (one SDK call of CmdValue at a
// time). cache_lock_ guards the four caches only and is held for no call. The flags, the attribute
// ints and the counters are atomics that any thread reads without a lock. device_info is written
// only by open on the GUI thread before the callbacks are registered.
#pragma once

#include <QString>
#include <QStringList>

#include <opencv2/core/mat.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qz_camera_api.h"
#include "viewer_types.h"

class MainWindow;

namespace camlink_answers {
// The answers of Camlink that say the camera lacks the feature.
inline bool NotSupported(int code) { return code == QZ_E_NOT_SUPPORT || code == QZ_W_NOT_SUPPORT; }
}  // namespace camlink_answers

// The on-board application result of one frame, copied byte for byte in the size of its algorithm
// mode. The obstacle results (modes 1 and 4) point to box and point arrays that live only during the
// frame callback: those arrays are copied with the block, at most kMaxBoxes boxes and kMaxPoints
// points (a larger count copies none of them and reads as 0), and the block's pointer fields point to
// the copies. A block never changes once made; a frame makes a new one.
class AppResultBlock {
 public:
  static constexpr size_t kObstacleSize = 48;      // mode 1
  static constexpr size_t kPalletSize = 32784;     // mode 2
  static constexpr size_t kLocationSize = 32792;   // mode 3
  static constexpr size_t kObstacle2Size = 4144;   // mode 4
  static constexpr uint32_t kMaxBoxes = 256;
  static constexpr uint32_t kMaxPoints = 640 * 480;

  // A block of zero bytes of the mode's size.
  explicit AppResultBlock(int mode);
  // The block of the mode copied from an application record; mode 0 or another mode: nullptr.
  static std::shared_ptr<const AppResultBlock> Copy(int mode, const void* record);
  // Size in bytes of the mode's block; 0 for a mode without one.
  static size_t SizeOf(int mode);

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  int mode() const { return mode_; }

 private:
  // Copies the array behind the pointer at pointer_at (count at count_at) and points the field at the copy.
  void CopyArray(size_t count_at, size_t pointer_at, size_t entry_size, uint32_t bound, std::vector<uint8_t>& copy);

  int mode_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> boxes_;
  std::vector<uint8_t> points_;
};
using AppResultBlockPtr = std::shared_ptr<const AppResultBlock>;

// The 3-D intrinsics record answered for pointer feature 6014.
struct CameraIntrinsics {
  int width = 0;
  int height = 0;
  float K[9] = {0};
  int distortion_model = 0;  // 5 RADTAN_5, 14 RADTAN_14, 15 FISHEYE, 16 SCARAMUZZA
  float* coefficients = nullptr;
  uint8_t coefficient_count = 0;
};

// Ray tables: per pixel (x', y', 1) as three 32-bit floats, the normalised coordinates of the pixel
// undistorted. An empty matrix when the model or the coefficients cannot be used; `problem` then
// holds the reason (a message of the current language).
cv::Mat RayTableFromArray(const float record[18], int width, int height, QString* problem);
cv::Mat RayTableFromIntrinsics(const CameraIntrinsics& record, int width, int height, QString* problem);

// The camera id as a folder name: [0-9a-zA-Z_-] kept, every other character "_".
std::string FolderSafeId(const std::string& id);

// What a successful write of the feature makes the camera re-read: 1 the image attributes, 2 all
// device attributes, 0 nothing.
int ParamReloadKind(int id);

class Camera {
 public:
  static constexpr const char* kNotSupportedText = "!@#$%^&*##QZ_W_NOT_SUPPORT##*&^%$#@!";

  Camera(const QzDeviceInfo& info, MainWindow* window);
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Lifecycle.
  bool open(int mode);
  bool close();
  bool start();
  bool stop();
  bool SetPrivilege(int level);
  void SwitchFrameMode(int mode);
  bool CmdValue(int* id, QString label, int op, void* data1, void* data2);
  static void OnStatus(CameraStatus* status, void* context);
  static void OnFrame(FrameInfo* frame, void* context);

  // Typed access; a read without refresh answers the cached value when there is one.
  QzIntValueInfo GetIntValue(int id, bool refresh);
  QzFloatValueInfo GetFloatValue(int id, bool refresh);
  int GetBoolValue(int id, bool refresh);  // 0 off, 1 on, 2 not supported
  QString GetStringValue(int id, bool refresh);
  void* GetPtrValue(int id, bool quiet);
  bool SetIntValue(int id, int value);
  bool SetFloatValue(int id, float value);
  bool SetBoolValue(int id, bool value);
  bool SetStringValue(int id, QString text);
  int SpecialControl(const char* command, void* value);
  bool UpLoadFiles(QStringList files, int type);
  void OperCustomReg(int sensor_type, bool write, unsigned address, unsigned* value);
  bool SetROI(int offset_x, int offset_y, int width, int height, int image);
  bool EnableStream(int stream, bool on);
  bool SoftTrigger();
  bool ResetParam();
  bool RestartDevice();
  void CollectOnce();
  bool ModifyIp(QString ip, QString netmask, QString gateway);
  bool GetImageAttribute();
  bool InitDeviceAttribute();

  // Frame hand-out.
  std::pair<uint64_t, cv::Mat> GetImage(int type);
  std::pair<uint64_t, AppResultBlockPtr> get_data(int type);
  std::array<float, 3> get_point_val(int x, int y);
  cv::Mat GetUndistortMap();
  bool ImagesInSync() const;
  void ClearResultBlocks();

  SqHandle handle() const { return device_info.handle; }
  QString CameraId() const;

  QzDeviceInfo device_info{};
  std::atomic<int> access_mode{1};
  std::atomic<bool> depth_on{false}, amp_on{false}, rgb_on{false};
  std::atomic<bool> depth_supported{false}, amp_supported{false}, rgb_supported{false};
  MainWindow* owner;
  std::atomic<int> frame_mode{0};
  std::atomic<bool> initialising{false};
  std::atomic<bool> opened{false};
  std::atomic<bool> streaming{false};
  std::atomic<bool> attributes_ready{false};
  std::atomic<bool> reconnecting{false};
  std::atomic<int> last_error{0};
  mutable std::mutex frame_lock;
  std::mutex mode_lock;
  std::array<float, 3> point_value{};
  cv::Mat depth_image, amp_image, rgb_image, xyz_image;
  uint64_t depth_stamp = 0, amp_stamp = 0, rgb_stamp = 0;
  std::atomic<int> depth_width{0}, depth_height{0}, amp_channels{0}, depth_type{0}, amp_type{0};
  std::atomic<int> origin_width{0}, origin_height{0};
  std::atomic<int> rgb_width{0}, rgb_height{0}, rgb_channels{0}, rgb_type{0};
  std::atomic<bool> preserve_frames{false};
  std::atomic<bool> sync_frame{false};
  std::atomic<uint32_t> frame_count{0}, error_frame_count{0};
  std::atomic<bool> alive{true};
  std::timed_mutex call_lock;
  std::string save_dir;
  std::string params_dir;
  std::atomic<uint64_t> frame_time{0};
  uint64_t shown_frame_time = 0;  // GUI thread only

 private:
  friend struct CameraProbe;  // the tests' seam into the caches and flags

  void Message(const QString& text, int level) const;
  void MessageWithId(const QString& text, int level) const;
  QString ReadLabel(int id) const;
  QString WriteLabel(int id) const;
  bool Command(int id);
  // Processes GUI events once when called on the GUI thread; elsewhere it yields briefly.
  void Pump(const char* place) const;
  int AwaitWorker(std::future<int>& worker, std::chrono::microseconds slice, const char* place) const;
  int CallWorker(int* id, const QString& label, int op, void* data1, void* data2);
  int RunOperation(int* id, int op, void* data1, void* data2);
  // mode_lock for a caller that pumps events while it waits: false when alive turned false first.
  bool LockModeWhilePumping();
  void LockModeBlocking();
  void UnlockMode();
  // True when this thread holds mode_lock further out (a pump inside a reload write reached here).
  bool ModeLockHeldHere() const;
  void RefuseWhileModeHeld(const QString& what) const;
  void SendRestrictedLists();
  void KeepIntAttribute(int id, int value);
  void KeepBoolFlags(int id, int value);
  void ResetResultBlocks();
  // The cache entry of id into *entry: false when there is none.
  template <typename Entry>
  bool FindCached(const std::map<int, Entry>& cache, int id, Entry* entry) {
    std::lock_guard<std::mutex> lock(cache_lock_);
    const auto it = cache.find(id);
    if (it == cache.end()) return false;
    *entry = it->second;
    return true;
  }
  template <typename Entry>
  void StoreCached(std::map<int, Entry>& cache, int id, const Entry& entry) {
    std::lock_guard<std::mutex> lock(cache_lock_);
    cache[id] = entry;
  }

  std::mutex cache_lock_;  // guards the four caches
  std::map<int, int> bool_cache;
  std::map<int, QzIntValueInfo> int_cache;
  std::map<int, QzFloatValueInfo> float_cache;
  std::map<int, QString> string_cache;

  std::atomic<std::thread::id> mode_holder_{};
  // Result blocks by algorithm mode 1 to 4 (index mode - 1); guarded by frame_lock.
  std::array<AppResultBlockPtr, 4> blocks_;
};
