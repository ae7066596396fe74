#include "gige_geometry.h"

namespace SQAPI {

void GigeGeometry::Reset() {
  std::lock_guard<std::mutex> lock(xyz_lock_);
  m_image_size.tof_width = m_image_size.tof_height = 0;
  m_image_size.rgb_width = m_image_size.rgb_height = 0;
  m_image_size.raw_width = m_image_size.raw_height = 0;
  depth_width_ = depth_height_ = rgb_width_ = rgb_height_ = 0;
  tof_parameters_ = QzIntrinsicParameters{};
  rgb_parameters_ = QzIntrinsicParameters{};
  ray_table_.reset();
  ray_table_length_ = 0;
  size_changed_ = false;
}

ImageSizeRecord GigeGeometry::image_size() {
  std::lock_guard<std::mutex> lock(xyz_lock_);
  return m_image_size;
}

double GigeGeometry::origin_width() {
  std::lock_guard<std::mutex> lock(xyz_lock_);
  return origin_width_;
}

double GigeGeometry::origin_height() {
  std::lock_guard<std::mutex> lock(xyz_lock_);
  return origin_height_;
}

}  // namespace SQAPI
