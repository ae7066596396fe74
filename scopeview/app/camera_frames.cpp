// Camera: frame intake on Camlink's frame thread, and the copies of images, result blocks, point
// values and the ray table handed to the rest of the viewer.
#include "camera_wrapper.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <chrono>
#include <cstring>

#include "message_log.h"
#include "ui_language.h"

namespace {

// Size in bytes of one point entry behind a result block's point pointer; CopyArray multiplies it
// by the stored count, so 3 points take 48 bytes.
constexpr size_t kPointEntrySize = 16;

// Entry size of the boxes behind the obstacle blocks' pointers; 0 for blocks without pointers.
size_t BoxEntrySize(int mode) { return mode == 1 ? 120 : mode == 4 ? 1688 : 0; }

// The undistorted (x', y', 1) of every pixel, row-major; empty when OpenCV refuses the input.
cv::Mat UndistortGrid(const cv::Mat& k, const cv::Mat& coefficients, bool fisheye, int width, int height,
                      QString* problem) {
  // An empty size gives an empty table without asking OpenCV.
  if (width <= 0 || height <= 0) return {};
  // Every pixel goes in as one 1×(width·height) list of (x, y), row by row; a 2×1 image gives
  // (0,0), (1,0).
  cv::Mat points(1, width * height, CV_64FC2);
  auto* p = points.ptr<cv::Vec2d>(0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) *p++ = cv::Vec2d(x, y);
  }
  cv::Mat undistorted;
  try {
    // Without a projection matrix OpenCV returns normalised coordinates with the distortion
    // removed, so each result is a ray direction at unit depth.
    if (fisheye) {
      cv::fisheye::undistortPoints(points, undistorted, k, coefficients);
    } else {
      cv::undistortPoints(points, undistorted, k, coefficients);
    }
  } catch (const cv::Exception& e) {
    if (problem != nullptr) *problem = LanguageText("去畸变失败: ", "Undistortion failed: ") + QString::fromStdString(e.msg);
    return {};
  }
  // The undistorted list is read in the same row-major order with z = 1 added, so rays(y, x)
  // belongs to pixel (x, y).
  cv::Mat rays = cv::Mat::zeros(height, width, CV_32FC3);
  const auto* u = undistorted.ptr<cv::Vec2d>(0);
  for (int y = 0; y < height; ++y) {
    auto* row = rays.ptr<cv::Vec3f>(y);
    for (int x = 0; x < width; ++x, ++u) row[x] = cv::Vec3f(float((*u)[0]), float((*u)[1]), 1.0f);
  }
  return rays;
}

// Wall-clock microseconds since the epoch; this is the frame time that readers get back.
uint64_t SystemMicroseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// Maps a get_data type to its blocks_ slot, which is always mode − 1, the same slot that OnFrame
// and ResetResultBlocks fill; any other type gives −1 and get_data hands out nothing.
int BlockIndex(int get_data_type) {
  switch (get_data_type) {
    case 4: return 1;  // pallet, mode 2
    case 5: return 2;  // vision location, mode 3
    case 6: return 0;  // obstacle, mode 1
    case 7: return 3;  // obstacle 2.0, mode 4
    default: return -1;
  }
}

}  // namespace

// Byte size of a result record per mode; any mode outside 1..4 gives 0, which Copy takes as "no
// block".
size_t AppResultBlock::SizeOf(int mode) {
  switch (mode) {
    case 1: return kObstacleSize;
    case 2: return kPalletSize;
    case 3: return kLocationSize;
    case 4: return kObstacle2Size;
    default: return 0;
  }
}

// The bytes start zeroed, so an empty block has null pointers and zero counts.
AppResultBlock::AppResultBlock(int mode) : mode_(mode), bytes_(SizeOf(mode), 0) {}

// Re-points one array field of the copied record at data the block owns; the count sits at
// count_at and the pointer at pointer_at inside bytes_. A null pointer or a count of 0 or above
// bound writes back count 0 and a null pointer. Otherwise count × entry_size bytes are copied,
// e.g. 3 boxes of mode 4 take 5064 bytes.
void AppResultBlock::CopyArray(size_t count_at, size_t pointer_at, size_t entry_size, uint32_t bound,
                               std::vector<uint8_t>& copy) {
  uint32_t count = 0;
  const uint8_t* source = nullptr;
  std::memcpy(&count, bytes_.data() + count_at, sizeof count);
  std::memcpy(&source, bytes_.data() + pointer_at, sizeof source);
  uint8_t* kept = nullptr;
  if (source != nullptr && count > 0 && count <= bound) {
    copy.assign(source, source + size_t(count) * entry_size);
    kept = copy.data();
  } else {
    count = 0;
  }
  std::memcpy(bytes_.data() + count_at, &count, sizeof count);
  // From here the record's pointer refers to copy's buffer, so that vector must not be resized
  // while the block lives.
  std::memcpy(bytes_.data() + pointer_at, &kept, sizeof kept);
}

// For the modes with box arrays (1 and 4) the point and box arrays are copied as well, so the
// block no longer points into the frame's data.
std::shared_ptr<const AppResultBlock> AppResultBlock::Copy(int mode, const void* record) {
  const size_t size = SizeOf(mode);
  if (size == 0 || record == nullptr) return nullptr;
  auto block = std::make_shared<AppResultBlock>(mode);
  std::memcpy(block->bytes_.data(), record, size);
  if (BoxEntrySize(mode) != 0) {
    block->CopyArray(20, 24, kPointEntrySize, kMaxPoints, block->points_);
    block->CopyArray(32, 40, BoxEntrySize(mode), kMaxBoxes, block->boxes_);
  }
  return block;
}

void Camera::ResetResultBlocks() {
  // Fills all four slots with zeroed blocks, so get_data never hands out a null block for a known
  // type; callers hold frame_lock or run before any frame callback is registered.
  for (int mode = 1; mode <= 4; ++mode) blocks_[size_t(mode - 1)] = std::make_shared<AppResultBlock>(mode);
}

void Camera::ClearResultBlocks() {
  std::lock_guard<std::mutex> lock(frame_lock);
  ResetResultBlocks();
}

// Static frame callback whose context is the Camera registered in open or SwitchFrameMode; frames
// are dropped in frame mode 0 and when they come from another handle.
void Camera::OnFrame(FrameInfo* frame, void* context) {
  if (frame == nullptr || context == nullptr) return;
  Camera* camera = static_cast<Camera*>(context);
  if (camera->frame_mode == 0 || frame->handle != camera->handle()) return;
  // Counts every frame of this handle, accepted or not.
  ++camera->frame_count;
  const int state = frame->frame_state;
  // State 0 is always taken, a frame-id mismatch only when sync_frame is off, and a multi-machine
  // frame only when preserve_frames is set; everything else counts as an error frame.
  const bool accepted = state == 0 || (state == QZ_E_FRAME_ID_NOT_MATCH && !camera->sync_frame) ||
                        (state == QZ_E_FRAME_MULTI_MACHINE && camera->preserve_frames);
  if (!accepted) {
    ++camera->error_frame_count;
    return;
  }
  if (!camera->alive) return;
  while (!camera->frame_lock.try_lock()) {
  }
  // The lock is adopted, so every early return below releases it; alive is checked again because
  // it may have changed while waiting.
  std::unique_lock<std::mutex> lock(camera->frame_lock, std::adopt_lock);
  if (!camera->alive) return;

  // Wraps the SDK buffer without copying, taking a channel count of 0 as 1; each use below clones
  // or converts, so no stored image keeps pointing into the frame.
  const auto matrix = [](const FrameDataInfo& r) {
    return cv::Mat(r.height, r.width, CV_MAKETYPE(r.data_type, std::max(1, r.channels)), r.data);
  };
  // data_type 0..6 are OpenCV's depth codes CV_8U to CV_64F; a buffer failing these checks leaves
  // the previous image and stamp in place.
  const auto usable = [](const FrameDataInfo& r) {
    return r.data != nullptr && r.width > 0 && r.height > 0 && r.data_type >= 0 && r.data_type <= 6 &&
           r.channels >= 0 && r.channels <= 4;
  };
  if (usable(frame->amp_data)) {
    camera->amp_image = matrix(frame->amp_data).clone();
    camera->amp_stamp = frame->amp_data.sensor_timestamp;
  }
  if (usable(frame->rgb_data)) {
    const cv::Mat rgb = matrix(frame->rgb_data);
    if (frame->rgb_data.data_type == CV_16U) {
      // 16-bit colour is scaled by a quarter with saturation, so 400 becomes 100 and 1023 becomes
      // 255.
      rgb.convertTo(camera->rgb_image, CV_8U, 0.25);
    } else {
      camera->rgb_image = rgb.clone();
    }
    camera->rgb_stamp = frame->rgb_data.sensor_timestamp;
  }
  if (usable(frame->depth_data)) {
    camera->depth_image = matrix(frame->depth_data).clone();
    camera->depth_stamp = frame->depth_data.sensor_timestamp;
    // The point cloud is read without messages and taken as depth width × height entries of three
    // floats.
    void* xyz = camera->GetPtrValue(6004, true);
    if (xyz != nullptr) {
      camera->xyz_image = cv::Mat(frame->depth_data.height, frame->depth_data.width, CV_32FC3, xyz).clone();
    }
  }
  if (frame->app_data.data != nullptr) {
    QzIntValueInfo mode{};
    // The application mode (1065) is asked of the SDK once, then taken from the cache; a failure
    // other than "not supported" clears set_enable, and the entry is cached either way so later
    // frames do not ask again.
    if (!camera->FindCached(camera->int_cache, 1065, &mode)) {
      int id = 1065;
      if (!camera->CmdValue(&id, camera->ReadLabel(id), 0, &mode, nullptr)) {
        const int e = camera->last_error;
        if (e != QZ_E_NOT_SUPPORT && e != QZ_W_NOT_SUPPORT) mode.set_enable = false;
      }
      camera->StoreCached(camera->int_cache, 1065, mode);
    }
    // Copy returns null for a mode outside 1..4, so the slot index is 0..3 whenever it is used.
    AppResultBlockPtr block = AppResultBlock::Copy(mode.cur_value, frame->app_data.data);
    if (block != nullptr) camera->blocks_[size_t(mode.cur_value - 1)] = std::move(block);
  }
  // Only frames that got this far move frame_time.
  camera->frame_time = SystemMicroseconds();
}

// Type 0 depth, 1 amplitude, 2 colour, 3 point cloud; another type, attributes not ready or a
// camera no longer alive give an empty Mat, with the time still returned.
std::pair<uint64_t, cv::Mat> Camera::GetImage(int type) {
  const uint64_t time = frame_time;
  cv::Mat copy;
  if (attributes_ready && alive) {
    std::lock_guard<std::mutex> lock(frame_lock);
    switch (type) {
      case 0: copy = depth_image.clone(); break;
      case 1: copy = amp_image.clone(); break;
      case 2: copy = rgb_image.clone(); break;
      case 3: copy = xyz_image.clone(); break;
      default: break;
    }
  }
  return {time, copy};
}

// The block handed out is the one of the last frame; a later frame replaces it with a new one, so
// the caller's block never changes while it reads it.
std::pair<uint64_t, AppResultBlockPtr> Camera::get_data(int type) {
  const uint64_t time = frame_time;
  AppResultBlockPtr block;
  if (!attributes_ready) return {time, block};
  // Waits for frame_lock by pumping events instead of blocking, so the window keeps running while
  // a frame is stored; ends with no block once the camera stops being alive.
  while (alive) {
    if (frame_lock.try_lock()) {
      std::lock_guard<std::mutex> lock(frame_lock, std::adopt_lock);
      const int index = BlockIndex(type);
      if (alive && index >= 0) block = blocks_[size_t(index)];
      break;
    }
    WaitAndPumpEvents(owner, "get_data");
  }
  return {time, block};
}

std::array<float, 3> Camera::get_point_val(int x, int y) {
  std::array<float, 3> value{};
  // Negative coordinates return zeros and leave point_value unchanged; coordinates outside the
  // cloud, or a cloud of another type, store zeros.
  if (x >= 0 && y >= 0) {
    while (!frame_lock.try_lock()) WaitAndPumpEvents(owner, "get_point_val");
    std::lock_guard<std::mutex> lock(frame_lock, std::adopt_lock);
    if (y < xyz_image.rows && x < xyz_image.cols && xyz_image.type() == CV_32FC3) {
      const cv::Vec3f v = xyz_image.at<cv::Vec3f>(y, x);
      value = {v[0], v[1], v[2]};
    }
    point_value = value;
  }
  return value;
}

bool Camera::ImagesInSync() const {
  std::lock_guard<std::mutex> lock(frame_lock);
  // Both stamps are cut to 32 bits and subtracted modulo 2^32, then read as signed, so a wrap
  // still gives a small gap: amplitude 5 and colour 4294967290 give 11.
  const int32_t gap = static_cast<int32_t>(static_cast<uint32_t>(amp_stamp) - static_cast<uint32_t>(rgb_stamp));
  // In sync means depth and amplitude carry the same stamp and colour lies within 50 stamp units
  // of amplitude.
  return depth_stamp == amp_stamp && gap >= -50 && gap <= 50;
}

cv::Mat RayTableFromArray(const float record[18], int width, int height, QString* problem) {
  // The record holds fx, fy, cx, cy, then the coefficients from index 4: four for fisheye,
  // otherwise fourteen, which fill all 18 floats.
  const cv::Mat k = (cv::Mat_<double>(3, 3) << record[0], 0, record[2], 0, record[1], record[3], 0, 0, 1);
  // A fifth coefficient above 1e10 marks fisheye intrinsics: four coefficients.
  const bool fisheye = record[8] > 1e10f;
  cv::Mat coefficients(fisheye ? 4 : 14, 1, CV_64F);
  for (int i = 0; i < coefficients.rows; ++i) coefficients.at<double>(i) = record[4 + i];
  return UndistortGrid(k, coefficients, fisheye, width, height, problem);
}

cv::Mat RayTableFromIntrinsics(const CameraIntrinsics& record, int width, int height, QString* problem) {
  const int model = record.distortion_model;
  const int count = record.coefficients != nullptr ? record.coefficient_count : 0;
  // Model 16 is refused outright with a message.
  if (model == 16) {
    if (problem != nullptr) *problem = LanguageText("不支持的畸变模型: ", "Unsupported distortion model: ") + "16";
    return {};
  }
  const bool fisheye = model == 15;
  // Fisheye needs at least four coefficients and uses the first four; other models need a count
  // OpenCV accepts; a null coefficient array counts as 0.
  const bool count_ok = fisheye ? count >= 4 : (count == 0 || count == 4 || count == 5 || count == 8 || count == 12 || count == 14);
  if (!count_ok) {
    if (problem != nullptr) {
      *problem = LanguageText("畸变系数个数无效: ", "Invalid number of distortion coefficients: ") + QString::number(count);
    }
    return {};
  }
  cv::Mat k(3, 3, CV_64F);
  // K is read row-major: K[0..2] is the first row.
  for (int i = 0; i < 9; ++i) k.at<double>(i / 3, i % 3) = record.K[i];
  cv::Mat coefficients(fisheye ? 4 : count, 1, CV_64F);
  for (int i = 0; i < coefficients.rows; ++i) coefficients.at<double>(i) = record.coefficients[i];
  return UndistortGrid(k, coefficients, fisheye, width, height, problem);
}

// With an origin size set, rays come from record 6012 at that size; otherwise from the depth
// intrinsics (6014) at the depth size, read straight from the SDK without CmdValue's messages or
// locks. Any failure gives an empty Mat, and an OpenCV or coefficient problem is also posted at
// level 1.
cv::Mat Camera::GetUndistortMap() {
  QString problem;
  cv::Mat rays;
  if (origin_width != 0 && origin_height != 0) {
    const auto* record = static_cast<const float*>(GetPtrValue(6012, false));
    if (record == nullptr) return {};
    rays = RayTableFromArray(record, origin_width, origin_height, &problem);
  } else {
    void* pointer = nullptr;
    if (SqGetPtrValue(handle(), 6014, &pointer) != QZ_SUCCESS || pointer == nullptr) return {};
    rays = RayTableFromIntrinsics(*static_cast<const CameraIntrinsics*>(pointer), depth_width, depth_height, &problem);
  }
  if (!problem.isEmpty()) Message(problem, 1);
  return rays;
}
