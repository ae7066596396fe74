// ASCII point files of an XYZ buffer: bare point lines (".txt"), PLY and PCD 0.7, by extension.
#pragma once

#include <cstddef>
#include <string>

namespace SQAPI {

enum class PointFileKind { kNone, kTxt, kPly, kPcd };

// The kind named by an extension (".txt", ".ply" or ".pcd", in any case); kNone for any other.
PointFileKind PointFileKindOf(const std::string& extension);

// Writes the kept points of xyz (points × x, y, z) to path as kind: those whose z is at least 1e-6
// in magnitude (NaN is not kept), in buffer order, one "x y z" line each with the stream's default
// float format (6 significant digits); PLY and PCD lead with a header that states the count. False
// when the file cannot be opened or written; kept is the number of point lines.
bool WritePointFile(const std::string& path, PointFileKind kind, const float* xyz, size_t points, size_t& kept);

}  // namespace SQAPI
