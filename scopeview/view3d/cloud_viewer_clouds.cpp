// The 3-D view's named clouds, box outlines and overlay text.
#include <QString>

#include <pcl/visualization/pcl_visualizer.h>
#include <vtkCamera.h>

#include <algorithm>
#include <cmath>

#include "cloud_viewer.h"

namespace {

using NamedRgbHandler = pcl::visualization::PointCloudColorHandlerRGBField<PointT>;

// The first-show aim: from the centre of the box, looking along +z as the camera does.
void AimAt(pcl::visualization::PCLVisualizer& visualizer, const NamedCloud& record, float axes_divisor) {
  // The box centre is the camera position. Reach is the longest side of the box, but at least 1.
  // For example, the box 0..2000, 0..1000, 0..4000 gives centre (1000, 500, 2000), reach 4000,
  // focal z 6000, and axes of 4000/3 ≈ 1333 with axesDivisor 3.
  const float centre[3] = {(record.minPoint[0] + record.maxPoint[0]) / 2, (record.minPoint[1] + record.maxPoint[1]) / 2,
                           (record.minPoint[2] + record.maxPoint[2]) / 2};
  const float reach = std::max({record.maxPoint[0] - record.minPoint[0], record.maxPoint[1] - record.minPoint[1],
                                record.maxPoint[2] - record.minPoint[2], 1.0f});
  const float focal[3] = {centre[0], centre[1], centre[2] + reach};
  visualizer.setCameraPosition(centre[0], centre[1], centre[2], focal[0], focal[1], focal[2], 0, -1, 0);
  visualizer.removeAllCoordinateSystems();
  visualizer.addCoordinateSystem(reach / axes_divisor, focal[0], focal[1], focal[2], "main");
}

}  // namespace

// currentCloud is the buffer behind the displayed actors. Named clouds pass through it one at a
// time.
void CloudViewer::StageNamedCloud(const pcl::PointCloud<PointT>& points) {
  std::lock_guard<std::mutex> lock(cloudMutex);
  *currentCloud = points;
}

// This always returns true, including when there is no visualiser. operator[] creates an empty
// record for an unknown name. Both box corners start at 0, so the computed box always contains the
// origin.
bool CloudViewer::AddCloud(const std::string& name, bool show) {
  if (!visualizer) return true;
  std::lock_guard<std::recursive_mutex> lock(namedCloudsMutex);
  if (show) {
    NamedCloud& record = namedClouds[name];
    // A mean colour of −1 marks a record whose box and mean colour are not yet computed, so the
    // pass over the points runs once per record.
    if (record.red == -1) {
      double sums[3] = {0, 0, 0};
      for (const PointT& point : record.cloud.points) {
        const float values[3] = {point.x, point.y, point.z};
        for (int i = 0; i < 3; ++i) {
          record.minPoint[i] = std::min(record.minPoint[i], values[i]);
          record.maxPoint[i] = std::max(record.maxPoint[i], values[i]);
        }
        sums[0] += point.r, sums[1] += point.g, sums[2] += point.b;
      }
      const double count = static_cast<double>(record.cloud.size());
      record.red = sums[0] / 255 / count;
      record.green = sums[1] / 255 / count;
      record.blue = sums[2] / 255 / count;
    }
    StageNamedCloud(record.cloud);
    // The actor is added only on the first show. The lock order here, namedCloudsMutex then
    // cloudMutex, matches RefreshCloud's.
    if (!visualizer->contains(name)) {
      std::lock_guard<std::mutex> staged(cloudMutex);
      visualizer->addPointCloud<PointT>(currentCloud, NamedRgbHandler(currentCloud), name);
    }
    visualizer->setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, pointSize, name);
    // Only the first named cloud shown during this view's life moves the camera.
    if (firstShow_) {
      firstShow_ = false;
      AimAt(*visualizer, record, axesDivisor);
    }
  } else {
    visualizer->removePointCloud(name);
  }
  // Both showing and hiding clear any box outline drawn under the cloud's name.
  namedClouds[name].visible = show;
  DrawBox(nullptr, name, nullptr, true);
  Repaint();
  return true;
}

// An empty name refreshes every record. Any other name creates its record if it is missing.
void CloudViewer::RefreshCloud(const std::string& name) {
  if (!visualizer) return;
  std::lock_guard<std::recursive_mutex> lock(namedCloudsMutex);
  const auto refresh = [this](const std::string& id, const NamedCloud& record) {
    StageNamedCloud(record.cloud);
    {
      // cloudMutex is held while the actor reads currentCloud, so no other thread replaces the
      // points mid-copy.
      std::lock_guard<std::mutex> staged(cloudMutex);
      UpdateCloudActor(id, currentCloud);
    }
    Repaint();
  };
  if (!name.empty()) {
    refresh(name, namedClouds[name]);
    return;
  }
  for (const auto& entry : namedClouds) refresh(entry.first, entry.second);
}

// The recursive mutex lets AddCloud lock it again. AddCloud recreates the record through
// operator[], and the erase that follows removes it.
void CloudViewer::RemoveCloud(const std::string& name) {
  if (!visualizer) return;
  std::lock_guard<std::recursive_mutex> lock(namedCloudsMutex);
  AddCloud(name, false);
  namedClouds.erase(name);
}

// For example, 0xFF8000 gives r 255, g 128, b 0, with means 1.0, about 0.50 and 0.0.
void CloudViewer::SetCloudColor(const std::string& name, int rgb) {
  if (!visualizer) return;
  std::lock_guard<std::recursive_mutex> lock(namedCloudsMutex);
  NamedCloud& record = namedClouds[name];
  const uint8_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  for (PointT& point : record.cloud.points) point.r = r, point.g = g, point.b = b;
  record.red = r / 255.0;
  record.green = g / 255.0;
  record.blue = b / 255.0;
  RefreshCloud(name);
}

void CloudViewer::SetBackgroundColor(const double rgb[3]) {
  if (!visualizer) return;
  visualizer->setBackgroundColor(rgb[0], rgb[1], rgb[2]);
  Repaint();
}

void CloudViewer::ShowPointText(const PointT& point) {
  if (!visualizer) return;
  const std::string text = QString("(X: %1, Y: %2, Z: %3)")
                               .arg(static_cast<double>(point.x))
                               .arg(static_cast<double>(point.y))
                               .arg(static_cast<double>(point.z))
                               .toStdString();
  // updateText returns false when no "PointText" exists yet, so the first call adds it. The text
  // is white, size 18, at (60, 0).
  if (!visualizer->updateText(text, 60, 0, 18, 1, 1, 1, "PointText"))
    visualizer->addText(text, 60, 0, 18, 1, 1, 1, "PointText");
  Repaint();
}

// Removal clears the ids id_1 to id_12. Drawing needs both box and colour and does nothing if
// either is null.
void CloudViewer::DrawBox(const BoxBounds* box, const std::string& id, const ShapeColour* colour, bool remove) {
  if (!visualizer) return;
  if (remove) {
    for (int k = 1; k <= 12; ++k) RemoveLineShapes(id + "_" + std::to_string(k));
    return;
  }
  if (box == nullptr || colour == nullptr) return;
  const float x0 = box->xMin, x1 = box->xMax, y0 = box->yMin, y1 = box->yMax, z0 = box->zMin, z1 = box->zMax;
  // The first four edges lie on z0, the next four on z1, and the last four join the two faces
  // along z.
  const float edges[12][6] = {
      {x0, y0, z0, x0, y1, z0}, {x1, y0, z0, x0, y0, z0}, {x1, y1, z0, x0, y1, z0}, {x1, y0, z0, x1, y1, z0},
      {x0, y0, z1, x0, y1, z1}, {x1, y0, z1, x0, y0, z1}, {x1, y1, z1, x0, y1, z1}, {x1, y0, z1, x1, y1, z1},
      {x0, y0, z0, x0, y0, z1}, {x0, y1, z0, x0, y1, z1}, {x1, y0, z0, x1, y0, z1}, {x1, y1, z0, x1, y1, z1}};
  for (int k = 0; k < 12; ++k) {
    const float* e = edges[k];
    visualizer->addLine(pcl::PointXYZ(e[0], e[1], e[2]), pcl::PointXYZ(e[3], e[4], e[5]), colour->r, colour->g,
                        colour->b, id + "_" + std::to_string(k + 1));
    Repaint();
  }
}

// Removes one shape by its exact id and schedules a repaint.
void CloudViewer::RemoveLineShapes(const std::string& id) {
  if (!visualizer) return;
  visualizer->removeShape(id);
  Repaint();
}
