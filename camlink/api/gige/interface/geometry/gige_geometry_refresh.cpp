// InterfaceGige::UpdateParams: the image-geometry refresh after an open, a reconnection or a write
// that changes the image geometry.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "capability/map_lock.h"
#include "interface_gige.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

constexpr int kOutputFormatNv12 = 5;  // 2-D rows are 1.5 x the height

// NV12 stores 1.5 times the height in rows, so height 480 gives 720 rows; every other format keeps
// the height.
int Rows2d(int height, int output_format) {
  return output_format == kOutputFormatNv12 ? static_cast<int>(height * 1.5) : height;
}

}  // namespace

QZ_STATE InterfaceGige::UpdateParams(bool full, int force) {
  QZLOG(DEBUG) << "UpdateParams";
  const std::shared_ptr<DeviceGige> device = Device();
  if (!device) return QZ_E_INPUT_ILLEGAL;
  const int output_format = frames_.output_2d_format();
  // Current value of an integer capability record, read under its map lock; 0 when the id has no
  // record.
  const auto record_value = [this](int id) {
    MapLock lock(int_capability_mutex_);
    const auto it = int_capability_.find(id);
    return it == int_capability_.end() ? 0 : it->second.cur_value;
  };

  // Image sizes.
  if (device->get_version_flags()->support_preget_imagesize) {
    // The read starts from the stored record, and whatever get_image_size leaves in sizes is
    // stored back even when it reports failure.
    ImageSizeRecord sizes = geometry_.image_size();
    const bool read = device->get_image_size(sizes, full);
    int depth_width = 0, depth_height = 0;
    {
      std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
      geometry_.m_image_size = sizes;
      // Only a successful read sets the processed sizes and the size-change flag; the 2-D height
      // is stored as rows through Rows2d.
      if (read) {
        geometry_.depth_width_ = sizes.tof_width;
        geometry_.depth_height_ = sizes.tof_height;
        geometry_.rgb_width_ = sizes.rgb_width;
        geometry_.rgb_height_ = Rows2d(sizes.rgb_height, output_format);
        geometry_.size_changed_ = true;
      }
      depth_width = geometry_.depth_width_;
      depth_height = geometry_.depth_height_;
    }
    if (read) {
      QZLOG(WARNING) << device_name_ << " get current image size from device success, tof_width:" << depth_width
                     << " tof_height:" << depth_height;
    } else {
      QZLOG(ERROR) << device_name_ << " get current image size from device failed";
      // On failure the processed sizes fall back to the capability records. These are read before
      // xyz_lock_ is taken, so the map lock is not held inside it here.
      const int w3 = record_value(QZ_INT_3D_IMAGE_WIDTH), h3 = record_value(QZ_INT_3D_IMAGE_HEIGHT);
      const int w2 = record_value(QZ_INT_2D_IMAGE_WIDTH), h2 = record_value(QZ_INT_2D_IMAGE_HEIGHT);
      std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
      geometry_.depth_width_ = w3;
      geometry_.depth_height_ = h3;
      geometry_.rgb_width_ = w2;
      geometry_.rgb_height_ = h2;
    }
  } else if (device->is_started()) {
    // The frame split takes the sizes of the frames that come; wait up to 5 s for them to change.
    const auto processed_3d = [this] {
      std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
      return std::make_pair(geometry_.depth_width_, geometry_.depth_height_);
    };
    const auto before = processed_3d();
    const auto start = std::chrono::steady_clock::now();
    // Polls about once a second for up to 5 s. Each round fetches a frame only once one has been
    // fetched before, and the loop stops as soon as the split has changed the processed 3-D size.
    for (int second = 1;; ++second) {
      if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(5)) break;
      if (frames_.frame_fetched()) device->get_one_frame(100);
      if (processed_3d() != before) break;
      // Sleeping until the next whole second after start keeps the rounds on a fixed grid, however
      // long the fetch took.
      std::this_thread::sleep_until(start + std::chrono::seconds(second));
    }
  }

  // Intrinsics and extrinsics of the camera.
  const DeviceInfo info = device->device_info();
  {
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
    GigeGeometry& g = geometry_;
    std::memcpy(&g.tof_intr_, info.tof_intr, sizeof g.tof_intr_);
    std::memcpy(&g.rgb_intr_, info.rgb_intr, sizeof g.rgb_intr_);
    g.RebuildParameters();
    float raw[18];
    // Raw information entries 2 to 10 and 34 to 42 become 18 floats, copied as one block into
    // raw_tof_intr_.
    for (int i = 0; i < 9; ++i) raw[i] = static_cast<float>(GigeGeometry::RawInfo(g.m_image_size, 2 + i));
    for (int i = 0; i < 9; ++i) raw[9 + i] = static_cast<float>(GigeGeometry::RawInfo(g.m_image_size, 34 + i));
    std::memcpy(&g.raw_tof_intr_, raw, sizeof raw);
    std::copy(info.tof_rgb_extr, info.tof_rgb_extr + 12, g.tof_extr_);
  }

  // Runs after the intrinsics are stored. Its failure is only logged; buffers and tables are still
  // sized and filled, and the failure is returned at the end.
  const QZ_STATE result = update_image_process_info(full, force);
  if (result != QZ_SUCCESS) QZLOG(ERROR) << device_name_ << " update_image_process_size failed";

  ImageSizeRecord sizes;
  int depth_width = 0, depth_height = 0, rgb_width = 0, rgb_rows = 0;
  {
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
    sizes = geometry_.m_image_size;
    depth_width = geometry_.depth_width_;
    depth_height = geometry_.depth_height_;
    rgb_width = geometry_.rgb_width_;
    rgb_rows = geometry_.rgb_height_;
  }

  // Depth and amplitude buffers: large enough for the processed and the camera's 3-D image.
  const size_t pixels = std::max(static_cast<size_t>(std::max(depth_width, 0)) * std::max(depth_height, 0),
                                 static_cast<size_t>(std::max(sizes.tof_width, 0)) * std::max(sizes.tof_height, 0));
  // The recorded 3-D height times width, read before the records are overwritten below, with
  // negative values counted as 0.
  const size_t limit = static_cast<size_t>(std::max(record_value(QZ_INT_3D_IMAGE_HEIGHT), 0)) *
                       std::max(record_value(QZ_INT_3D_IMAGE_WIDTH), 0);
  if (frames_.RenewDepthBuffers(pixels, limit)) {
    QZLOG(WARNING) << " realloc depth & amp, depth width * depth height: " << pixels;
  }

  {
    MapLock lock(int_capability_mutex_);
    const std::pair<int, int> records[] = {
        {QZ_INT_3D_IMAGE_WIDTH, depth_width}, {QZ_INT_3D_IMAGE_HEIGHT, depth_height},
        {QZ_INT_2D_IMAGE_WIDTH, rgb_width},   {QZ_INT_2D_IMAGE_HEIGHT, rgb_rows},
        {QZ_INT_RAW_WIDTH, sizes.raw_width},  {QZ_INT_RAW_HEIGHT, sizes.raw_height},
    };
    for (const auto& r : records) int_capability_[r.first].cur_value = r.second;
  }

  // Ray tables. The arrays are made large enough whenever the sizes need more, whatever the
  // size-change flag says, before they are zeroed and filled. A set-up that failed after the library
  // changed the processed sizes leaves the 3-D record at the sizes before: the tables then hold
  // what that record fills, too.
  {
    std::lock_guard<std::mutex> lock(geometry_.xyz_lock_);
    GigeGeometry& g = geometry_;
    // Three floats per processed 3-D pixel, e.g. 640 x 480 gives 921600.
    const size_t l3 = 3 * static_cast<size_t>(std::max(depth_width, 0)) * std::max(depth_height, 0);
    const int raw_width = static_cast<int>(GigeGeometry::RawInfo(sizes, 0));
    const int raw_height = static_cast<int>(GigeGeometry::RawInfo(sizes, 1));
    const size_t lr = 3 * static_cast<size_t>(std::max(raw_width, 0)) * std::max(raw_height, 0);
    const QzIntrinsicParameters& p = g.tof_parameters_;
    // Also covers the size held in tof_parameters_, which can differ from the processed one as
    // described above, so the table has room for the size Undistort is given.
    const size_t filled = std::max(l3, 3 * static_cast<size_t>(std::max(p.width, 0)) * std::max(p.height, 0));
    // Without raw sizes (lr 0), the raw table is built from the same parameters as the processed
    // table.
    const size_t raw_needed = lr == 0 ? filled : lr;
    const bool changed = g.size_changed_;
    // A size change always renews the tables; otherwise they are kept while large enough.
    // ray_table_length_ is updated only on renewal.
    if (changed || !g.ray_table_ || g.ray_table_capacity_ < filled) {
      g.ray_table_.reset(new float[filled]());
      g.ray_table_capacity_ = filled;
      g.ray_table_length_ = static_cast<int32_t>(l3);
    }
    if (changed || xyz_.capacity() < l3) xyz_.Renew(l3);
    if (changed || !g.raw_ray_table_ || g.raw_ray_table_capacity_ < raw_needed) {
      g.raw_ray_table_.reset(new float[raw_needed]());
      g.raw_ray_table_capacity_ = raw_needed;
    }
    // Zeroing first clears what an earlier fill left in the first filled floats before Undistort
    // writes.
    std::fill(g.ray_table_.get(), g.ray_table_.get() + filled, 0.0f);
    Undistort(g.ray_table_.get(), p);
    if (lr == 0) {
      std::fill(g.raw_ray_table_.get(), g.raw_ray_table_.get() + filled, 0.0f);
      Undistort(g.raw_ray_table_.get(), p);
    } else {
      // The raw table uses parameters from raw_tof_intr_, with the width and height taken from raw
      // information entries 0 and 1.
      QzIntrinsicParameters raw;
      IntrinsicToParameters(g.raw_tof_intr_, raw);
      raw.width = raw_width;
      raw.height = raw_height;
      std::fill(g.raw_ray_table_.get(), g.raw_ray_table_.get() + lr, 0.0f);
      Undistort(g.raw_ray_table_.get(), raw);
    }
  }
  return result;
}

}  // namespace SQAPI
