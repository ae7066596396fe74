/*
 * Resets, releases and reads the GigE geometry state. Reset and the copy getters take xyz_lock_
 * themselves, while ReleaseTables and RebuildParameters take no lock of their own, so whoever
 * calls them decides what is held. RawInfo decodes one double of the raw image information from
 * its stored bytes.
 */
#include "gige_geometry.h"

#include <cstring>

namespace SQAPI {

void GigeGeometry::Reset() {
  std::lock_guard<std::mutex> lock(xyz_lock_);
  m_image_size.tof_width = m_image_size.tof_height = 0;
  m_image_size.rgb_width = m_image_size.rgb_height = 0;
  m_image_size.raw_width = m_image_size.raw_height = 0;
  depth_width_ = depth_height_ = rgb_width_ = rgb_height_ = 0;
  tof_parameters_ = QzIntrinsicParameters{};
  rgb_parameters_ = QzIntrinsicParameters{};
  // Reset leaves raw_ray_table_ and its capacity as they are; only ReleaseTables drops both
  // tables.
  ray_table_.reset();
  ray_table_capacity_ = 0;
  ray_table_length_ = 0;
  size_changed_ = false;
}

void GigeGeometry::ReleaseTables() {
  ray_table_.reset();
  raw_ray_table_.reset();
  ray_table_capacity_ = 0;
  raw_ray_table_capacity_ = 0;
  ray_table_length_ = 0;
}

double GigeGeometry::RawInfo(const ImageSizeRecord& sizes, int entry) {
  uint64_t bits = 0;
  // Reads bytes entry*8+7 down to entry*8, so the byte at entry*8 lands in the low byte of bits.
  // This makes it a little-endian read whatever the host order; entry 2 takes bytes 16 to 23.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | sizes.raw_size_info[entry * 8 + i];
  double value = 0;
  // memcpy moves the 64 bits into a double without breaking aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void GigeGeometry::RebuildParameters() {
  tof_parameters_.width = depth_width_;
  tof_parameters_.height = depth_height_;
  IntrinsicToParameters(tof_intr_, tof_parameters_);
  rgb_parameters_.width = rgb_width_;
  rgb_parameters_.height = rgb_height_;
  IntrinsicToParameters(rgb_intr_, rgb_parameters_);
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
