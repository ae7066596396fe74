#pragma once

#include <sstream>
#include <string>

#include <Eigen/Core>

namespace brevane {
namespace detail {

// The label followed by the vector in Eigen's default text form (one coefficient a line), as
// the two-camera calibration logs its normals and angles.
inline std::string columnText(const char* label, const Eigen::Vector3f& v)
{
    std::ostringstream text;
    text << label << v;
    return text.str();
}

}  // namespace detail
}  // namespace brevane
