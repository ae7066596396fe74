// The point image of the second family's depth and its point files.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "interface_varrik.h"
#include "qz_log.h"

namespace SQAPI {

namespace {

constexpr int kXyzDepthId = 6003;
// A depth must be above this to give a point; GetXYZ leaves other pixels at (0,0,0), so SaveXYZ's
// test of z >= this also drops them.
constexpr float kMinValidDepth = 1.0f;

// Lowercases a copy one byte at a time. The unsigned char parameter keeps bytes above 127 out of
// tolower's undefined range. SaveXYZ uses it so ".PLY" matches ".ply".
std::string VarrikLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// One line of floats in printf's %g form, then the tail.
void VarrikPointLine(std::string& out, const float* p, const char* tail) {
  char line[96];
  // snprintf returns the length it wanted, which can exceed the buffer, so only what was really
  // written is appended. E.g. (0.5, -2, 1500) with an empty tail gives "0.5 -2 1500\n", 12 chars.
  const int n = std::snprintf(line, sizeof line, "%g %g %g%s\n", static_cast<double>(p[0]),
                              static_cast<double>(p[1]), static_cast<double>(p[2]), tail);
  if (n > 0) out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

}  // namespace

QZ_STATE InterfaceVarrik::GetXYZ(float** out) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  // Cleared first, so a caller never keeps a pointer from an earlier call on any failure path.
  if (out != nullptr) *out = nullptr;
  // Without the rays of the intrinsics there are no points.
  if (!rays_filled_) {
    QZLOG(ERROR) << channel_.log_prefix << " GetXYZ: no 3-D intrinsics, no ray table";
    return QZ_ERROR;
  }
  // The depth is fetched through the pointer feature only when this trigger's depth part was not
  // fetched yet. Its result pointer is not used; the buffers below are read instead.
  if (!part_fetched_[kDepthPart]) {
    void* depth = nullptr;
    const QZ_STATE r = GetPtrValue(kXyzDepthId, &depth);
    if (r != QZ_SUCCESS) {
      varrik::PauseAfterFailure();
      return r;
    }
  }
  if (!depth_arrived_) {
    QZLOG(ERROR) << channel_.log_prefix << " GetXYZ: the depth of this trigger did not arrive";
    return QZ_E_IMAGE_PARTITION_ERROR;
  }
  const std::vector<float>& depth = *depth_buffer_;
  const std::vector<float>& rays = *ray_table_;
  std::vector<float>& xyz = *xyz_buffer_;
  // Zeroed first, so pixels without a valid depth, and any tail past n, read as (0,0,0).
  std::fill(xyz.begin(), xyz.end(), 0.0f);
  // The three buffers can differ in length, so n is the pixel count all three cover. E.g. depth
  // 307200, rays 614400 and xyz 921600 give 307200.
  const size_t n = std::min({depth.size(), rays.size() / 2, xyz.size() / 3});
  for (size_t k = 0; k < n; ++k) {
    const float d = depth[k];
    if (d > kMinValidDepth) {
      // Each ray is (x, y) at depth 1, so scaling by d gives the point: depth 2000 with ray (0.1,
      // -0.05) gives (200, -100, 2000).
      xyz[3 * k] = d * rays[2 * k];
      xyz[3 * k + 1] = d * rays[2 * k + 1];
      xyz[3 * k + 2] = d;
    }
  }
  // The pointer is into the object's own xyz buffer, and the next GetXYZ overwrites it in place.
  if (out != nullptr) *out = xyz.data();
  QZLOG(INFO) << channel_.log_prefix << "GetXYZ done ";
  return QZ_SUCCESS;
}

QZ_STATE InterfaceVarrik::SaveXYZ(const std::string& path, int /*point_type*/) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  // rfind takes the last dot, so "points.PLY" yields ".PLY". A path with no dot at all is refused
  // before anything is fetched.
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) {
    SetLastError("Error Filename");
    QZLOG(ERROR) << channel_.log_prefix << "Error Filename";
    return QZ_E_FILE_INVALID;
  }
  // The format and the points come first: a save that cannot be made leaves the file as it was.
  const std::string extension = VarrikLower(path.substr(dot));
  if (extension != ".txt" && extension != ".ply" && extension != ".pcd") {
    QZLOG(ERROR) << channel_.log_prefix << "SaveXYZ: no point format for " << path;
    return QZ_E_NOT_SUPPORT;
  }
  float* points = nullptr;
  const QZ_STATE r = GetXYZ(&points);
  if (r != QZ_SUCCESS) return r;
  const size_t n = xyz_buffer_->size() / 3;
  size_t valid = 0;
  // The header's vertex count must equal the lines written below, so both use the same z >=
  // minimum test.
  for (size_t k = 0; k < n; ++k) valid += points[3 * k + 2] >= kMinValidDepth ? 1 : 0;

  std::string text;
  // About 40 chars a line plus room for a header.
  text.reserve((extension == ".txt" ? n : valid) * 40 + 256);
  if (extension == ".txt") {
    // The text format writes every pixel, zero points included, so line k is pixel k.
    for (size_t k = 0; k < n; ++k) VarrikPointLine(text, points + 3 * k, "");
  } else {
    const std::string count = std::to_string(valid);
    if (extension == ".ply") {
      text += "ply\nformat ascii 1.0\ncomment PCL generated\nelement vertex " + count +
              "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
              "property uchar green\nproperty uchar blue\nend_header\n";
    } else {
      text += "# .PCD v.5 - Point Cloud Data file format\nVERSION .5\nFIELDS x y z rgb\nSIZE 4 4 4 4\n"
              "TYPE F F F U\nCOUNT 1 1 1 1\nWIDTH " +
              count + "\nHEIGHT 1\nPOINTS " + count + "\nDATA ascii\n";
    }
    // Each ply or pcd line ends with the colour fields its header declares: three uchar values for
    // ply, one number for the pcd rgb field.
    const char* tail = extension == ".ply" ? " 255 255 255" : " 33554431";
    for (size_t k = 0; k < n; ++k) {
      if (points[3 * k + 2] >= kMinValidDepth) VarrikPointLine(text, points + 3 * k, tail);
    }
  }
  // Written beside the target and moved over it whole.
  const std::string part = path + ".part";
  std::FILE* file = std::fopen(part.c_str(), "w");
  if (file == nullptr) {
    SetLastError("Open File Error");
    QZLOG(ERROR) << channel_.log_prefix << "Open File Error";
    return QZ_E_FILE_INVALID;
  }
  // fclose counts too: buffered bytes are flushed at close, and a failed flush only shows there.
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  // The rename runs only after a full write and close. On any failure the .part file is removed
  // and the target keeps its earlier content.
  if (!written || !closed || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    SetLastError("Open File Error");
    QZLOG(ERROR) << channel_.log_prefix << "Open File Error";
    return QZ_E_FILE_INVALID;
  }
  return QZ_SUCCESS;
}

}  // namespace SQAPI
