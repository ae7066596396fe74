// Records the viewer's classes hand across threads: the camera handle, the camera pointer and the
// save request of one frame with its cloud part.
#pragma once

#include <QMetaType>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "qz_camera_api.h"

class Camera;
using CameraPtr = std::shared_ptr<Camera>;

// How and where the 3-D view writes the cloud of a save request.
struct Cloud_data_info {
  pcl::PointCloud<pcl::PointXYZRGB> cloud;  // empty in a request; the view fills its own copy
  std::string path;                         // filled by the saver
  int32_t unit = 0;                         // 1 metres, 0 millimetres
  int32_t binary = 0;                       // 1 binary PCD, 0 ASCII
  int32_t mode = 0;                         // 1 sparse, 0 dense, 2 image-cloud PNG
};

// One save request: how many frames and which images.
struct Image_data_info {
  uint32_t save_count = 0;
  bool save_rgb = false;
  bool save_depth = false;
  bool save_amplitude = false;
  bool save_cloud = false;
  Cloud_data_info cloud_info;
};

Q_DECLARE_METATYPE(CameraPtr)
Q_DECLARE_METATYPE(Image_data_info)
