// The point files of the GigE interface: SaveXYZ and the ASCII writer it uses.
#include <cmath>
#include <fstream>
#include <locale>
#include <strings.h>

#include "interface_gige.h"
#include "point_files.h"
#include "qz_log.h"
#include "repeat_log.h"

namespace SQAPI {
namespace {

// A point is written only when the magnitude of its z is at least 1e-6. This drops the zeroed
// points that GetXYZ leaves for pixels without depth.
bool Kept(const float* point) { return std::fabs(point[2]) >= 1e-6f; }

void WriteLine(std::ostream& out, const float* point) {
  out << point[0] << ' ' << point[1] << ' ' << point[2] << '\n';
}

// PLY and PCD headers need the count of kept points, so WritePointFile counts them before this is
// called. TXT has no header and writes nothing here.
void WriteHeader(std::ostream& out, PointFileKind kind, size_t count) {
  if (kind == PointFileKind::kPly) {
    out << "ply\n"
           "format ascii 1.0\n"
           "comment PCL generated\n"
           "element vertex "
        << count
        << "\n"
           "property float x\n"
           "property float y\n"
           "property float z\n"
           "end_header\n";
  } else if (kind == PointFileKind::kPcd) {
    out << "# .PCD v0.7 - Point Cloud Data file format\n"
           "VERSION 0.7\n"
           "FIELDS x y z\n"
           "SIZE 4 4 4\n"
           "TYPE F F F\n"
           "COUNT 1 1 1\n"
           "WIDTH "
        << count
        << "\n"
           "HEIGHT 1\n"
           "VIEWPOINT 0 0 0 1 0 0 0\n"
           "POINTS "
        << count
        << "\n"
           "DATA ascii\n";
  }
}

}  // namespace

// Matches the extension including its dot and ignoring case, so ".PLY" and ".ply" both give kPly.
// Any other extension gives kNone.
PointFileKind PointFileKindOf(const std::string& extension) {
  if (strcasecmp(extension.c_str(), ".txt") == 0) return PointFileKind::kTxt;
  if (strcasecmp(extension.c_str(), ".ply") == 0) return PointFileKind::kPly;
  if (strcasecmp(extension.c_str(), ".pcd") == 0) return PointFileKind::kPcd;
  return PointFileKind::kNone;
}

// PLY and PCD take two passes: the first only counts the kept points for the header, and the
// second writes them. TXT lines are written during the first pass. kept is zeroed first, so a
// failed open reports 0.
bool WritePointFile(const std::string& path, PointFileKind kind, const float* xyz, size_t points, size_t& kept) {
  kept = 0;
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) return false;
  // The classic locale keeps the decimal separator a '.' whatever the global locale is, as the
  // ASCII formats require.
  out.imbue(std::locale::classic());
  for (size_t i = 0; i < points; ++i) {
    if (!Kept(xyz + 3 * i)) continue;
    ++kept;
    if (kind == PointFileKind::kTxt) WriteLine(out, xyz + 3 * i);
  }
  if (kind != PointFileKind::kTxt) {
    WriteHeader(out, kind, kept);
    for (size_t i = 0; i < points; ++i) {
      if (Kept(xyz + 3 * i)) WriteLine(out, xyz + 3 * i);
    }
  }
  out.close();
  // Closing flushes the stream, so a failure on any write or on the flush shows in fail().
  return !out.fail();
}

QZ_STATE InterfaceGige::SaveXYZ(const std::string& file, int data_type) {
  QZLOG(INFO) << device_name_ << " begin save xyz, file_name: " << file << ", datatype:" << data_type;
  // The checks in order, each with its own count of failures.
  static const char* const kTexts[] = {" device is NULL",        " call QZ_CMD_GET_NEW_FRAME before this function",
                                       " device is reconnecting", " not support this datatype",
                                       " Error Filename ",       " GetXYZ failed"};
  static const QZ_STATE kCodes[] = {QZ_E_INPUT_ILLEGAL, QZ_E_FUNCTION_CALL_LOGIC_ERROR, QZ_E_RECONNECTING,
                                    QZ_E_NOT_SUPPORT,   QZ_E_INPUT_ILLEGAL,             QZ_ERROR};
  constexpr int kChecks = 6;
  static RepeatLogSite sites[kChecks];
  static RepeatLogSite open_site;

  const size_t dot = file.rfind('.');
  float* xyz = nullptr;
  int width = 0, height = 0, count = 0;
  // failed stays kChecks when every check passes. Otherwise it holds the index of the first check
  // that failed, and that index picks both the log text and the return code.
  int failed = kChecks;
  if (!Device()) {
    failed = 0;
  } else if (!frames_.frame_fetched()) {
    failed = 1;
  } else if (!is_connected_) {
    failed = 2;
  } else if (data_type != 0 && data_type != 8) {
    failed = 3;
  } else if (dot == std::string::npos) {
    failed = 4;
  } else if (!GetXYZ(&xyz, width, height, count, data_type) || xyz == nullptr) {
    failed = 5;
  }
  // A failed index selects its code from kCodes. For example, a data_type of 5 sets failed to 3,
  // and the call returns QZ_E_NOT_SUPPORT.
  if (!RepeatLogChecks(QZ_LOG_PLACE, sites, kChecks, failed,
                       [this](int i) { return "SaveXYZ " + device_name_ + kTexts[i]; })) {
    return kCodes[failed];
  }

  // substr(dot) keeps the dot, so "cloud.pcd" passes ".pcd". A name like "a.b/cloud" gives an
  // unknown extension and returns QZ_E_NOT_SUPPORT.
  const PointFileKind kind = PointFileKindOf(file.substr(dot));
  if (kind == PointFileKind::kNone) {
    QZLOG(ERROR) << device_name_ << " not support this filetype";
    return QZ_E_NOT_SUPPORT;
  }
  // Never more points than the buffer holds values for.
  size_t points = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
  // Caps the points at count / 3 whole points. For example, a 640x480 image with a count of 3000
  // writes only 1000 points, so the writer reads no further than the values GetXYZ reported.
  if (count >= 0 && points > static_cast<size_t>(count) / 3) points = static_cast<size_t>(count) / 3;
  size_t kept = 0;
  const bool written = WritePointFile(file, kind, xyz, points, kept);
  if (!RepeatLogCheck(QZ_LOG_PLACE, open_site, written,
                      [this] { return "SaveXYZ " + device_name_ + " Open File Error"; })) {
    return QZ_E_FILE_INVALID;
  }
  QZLOG(INFO) << device_name_ << " save xyz to " << file << ",points size:" << kept;
  return QZ_SUCCESS;
}

}  // namespace SQAPI
