#pragma once

#include <cstddef>

#include <pcl/point_cloud.h>

namespace brevane {
namespace detail {

// Copies the header, width, height, dense flag, sensor pose and the x, y, z of every point;
// every other field of out's points keeps the default of its point type.
template <typename In, typename Out>
void copyXyz(const pcl::PointCloud<In>& in, pcl::PointCloud<Out>& out)
{
    out.header = in.header;
    out.points.assign(in.points.size(), Out());
    for (std::size_t i = 0; i < in.points.size(); ++i) {
        out.points[i].x = in.points[i].x;
        out.points[i].y = in.points[i].y;
        out.points[i].z = in.points[i].z;
    }
    out.width = in.width;
    out.height = in.height;
    out.is_dense = in.is_dense;
    out.sensor_origin_ = in.sensor_origin_;
    out.sensor_orientation_ = in.sensor_orientation_;
}

}  // namespace detail
}  // namespace brevane
