/*
 * Saves a coloured cloud as a binary PCD file, printing its path and point count first; an empty
 * cloud is only reported and gives -1.
 */
#include "pcd_save.h"

#include <cstdio>

#include <pcl/io/pcd_io.h>

namespace brevane {
namespace detail {

int saveCloudPcd(const std::string& name, const pcl::PointCloud<pcl::PointXYZRGB>& cloud)
{
    if (cloud.empty()) {
        std::printf("::[Save] Empty Cloud for %s.\n", name.c_str());
        return -1;
    }
    std::printf("::[Save] PCD at [%s]. PTS [%d]\n", name.c_str(), static_cast<int>(cloud.size()));
    pcl::PCDWriter writer;
    return writer.writeBinary(name, cloud);
}

}  // namespace detail
}  // namespace brevane
