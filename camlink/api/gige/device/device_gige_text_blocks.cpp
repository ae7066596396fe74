// Text blocks of device memory (JSON texts of the camera) moved through READMEM and WRITEMEM, and the
// calibration texts of the two-TOF model that travel that way.
#include <string>
#include <vector>

#include "calibration_data.h"
#include "device_gige.h"
#include "gige_registers.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

constexpr unsigned short kTextReadBytes = 3072;
constexpr size_t kTextWriteBytes = 1472;

}  // namespace

bool DeviceGige::operate_file_from_devmem(unsigned int address, std::string& text, bool read) {
  if (!read) {
    if (text.size() <= kTextWriteBytes) {
      // Exactly the text's bytes: the camera takes the text's length from the write.
      std::vector<char> bytes(text.begin(), text.end());
      const bool written = set_mem(address, bytes.data(), static_cast<unsigned short>(bytes.size()));
      if (!written) QZLOG(ERROR) << device_info_.GetDeviceName(false) << " set_mem failed, filestr:" << text;
      return written;
    }
    // Longer filter and algorithm texts go over the TCP file channel.
    return devmem_text_by_tcp(address, text, false);
  }
  // The whole block in one acknowledge: a receive buffer of the request's size, so that a camera
  // that answers with all 3072 bytes is not cut off at 1472.
  std::vector<char> block(kTextReadBytes + 1, '\0');
  unsigned short received = 0;
  if (get_mem(address, kTextReadBytes, block.data(), received, true) && received <= kTextReadBytes) {
    text.assign(block.data());
    return true;
  }
  // The four JSON blocks fall back to the TCP file channel.
  return devmem_text_by_tcp(address, text, true);
}

QZ_STATE DeviceGige::operate_camera_intr(std::string& json, int camera_index, bool is_read) {
  const std::string name = device_info_.GetDeviceName(false);
  if (camera_index != 0 && camera_index != 1) {
    QZLOG(ERROR) << name << " operate_camera_intr failed, not support camera_index:" << camera_index;
    return QZ_E_INPUT_ILLEGAL;
  }
  const unsigned int address = camera_index == 0 ? reg::tof_rgb_intr_json_mem_addr : reg::tof_rgb_intr_json_mem_addr2;
  if (!operate_file_from_devmem(address, json, is_read)) {
    QZLOG(ERROR) << name << " operate_camera_intr json failed, camera_index:" << camera_index << " is_read:" << is_read;
    return QZ_E_NETWORK_ERROR;
  }
  if (!is_read) return QZ_SUCCESS;
  DeviceInfo& info = device_info_;
  const CalibrationArrays arrays =
      camera_index == 0
          ? CalibrationArrays{info.tof_intr, info.rgb_intr, info.tof_rgb_extr, info.virtual_tof_extr, info.dist_coeffs}
          : CalibrationArrays{info.tof_intr2, info.rgb_intr2, info.tof_rgb_extr2, info.virtual_tof_extr2,
                              info.dist_coeffs2};
  ReadCalibrationText(json, arrays);
  return QZ_SUCCESS;
}

}  // namespace SQAPI
