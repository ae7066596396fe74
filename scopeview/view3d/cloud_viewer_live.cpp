// The 3-D view's live cloud, zone colouring, view presets, keys, mouse and camera moves.
#include <pcl/common/transforms.h>
#include <pcl/visualization/pcl_visualizer.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkDataSetMapper.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

#include "cloud_viewer.h"
#include "message_log.h"
#include "ui_language.h"

namespace {

using RgbHandler = pcl::visualization::PointCloudColorHandlerRGBField<PointT>;

// Sets only the colour channels and leaves alpha as it was, so callers building fresh points set a
// themselves.
void Paint(PointT& point, uint8_t r, uint8_t g, uint8_t b) {
  point.r = r;
  point.g = g;
  point.b = b;
}

// Inside a horizontal sector [r, left angle, right angle, z min, z max, centre x, centre y].
bool InSector(const PointT& point, const std::array<float, 7>& sector) {
  const float r = sector[0], left = sector[1], right = sector[2];
  const float cx = sector[5], cy = sector[6];
  // The strict z band and x > cx admit only points ahead of the centre. This keeps distance above
  // zero for the division below and the bearing within ±90°.
  if (!(point.z > sector[3] && point.z < sector[4] && point.x > cx && point.x < cx + r)) return false;
  const double dx = point.x - cx, dy = point.y - cy;
  const float distance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  if (!(distance < r)) return false;
  // Bearing is measured from +x, positive toward +y: left bounds the +y side and right the −y
  // side. Example: r 1000, left 30, right 45. A point 500 ahead and 300 toward −y is 583 away at
  // −30.9°, so it is inside; one 500 ahead and 500 toward +y sits at 45°, outside the left limit.
  const double bearing = std::asin((point.y - cy) / distance) * 180.0 / M_PI;
  return bearing > -right && bearing < left;
}

// Inside a box [xMin, yMin, zMin, xMax, yMax, zMax].
bool InBox(const PointT& point, const std::array<float, 6>& box) {
  return point.x > box[0] && point.x < box[3] && point.y > box[1] && point.y < box[4] && point.z > box[2] &&
         point.z < box[5];
}

float Distance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Recolours in place by zoneKind. Kinds other than 0, 1 and 2 leave colours untouched, and every
// bound is strict, so a point exactly on a boundary keeps its colour.
void CloudViewer::ColourByZones(pcl::PointCloud<PointT>& cloud) const {
  for (PointT& point : cloud.points) {
    if (zoneKind == 0) {
      const float x1 = squareZone[0], y1 = squareZone[1], z1 = squareZone[2];
      const float x2 = squareZone[3], y2 = squareZone[4], z2 = squareZone[5], x0 = squareZone[6];
      // Layout [x1, y1, z1, x2, y2, z2, x0]. Within the y and z band, x between x0 and x1 is red
      // and x between x1 and x2 yellow; x equal to x1 gets neither.
      if (point.y > y1 && point.y < y2 && point.z > z1 && point.z < z2) {
        if (point.x > x0 && point.x < x1) Paint(point, 255, 0, 0);
        if (point.x > x1 && point.x < x2) Paint(point, 255, 255, 0);
      }
    } else if (zoneKind == 1) {
      if (InSector(point, sectorWarning)) Paint(point, 255, 255, 0);
      // Danger is painted after warning, so red wins where the sectors overlap.
      if (InSector(point, sectorDanger)) Paint(point, 255, 0, 0);
    } else if (zoneKind == 2) {
      if (InBox(point, freeNotify)) Paint(point, 255, 255, 0);
      if (InBox(point, freeWarning)) Paint(point, 255, 127, 0);
      // Notify, then warning, then danger, each overriding the one before where the boxes overlap.
      if (InBox(point, freeDanger)) Paint(point, 255, 0, 0);
    }
  }
}

// PCL's own update reaches the actor's data-set mapper through a cast to another mapper class; this
// one replaces the points and colours of the actor's poly data, as that update does, by the base class.
bool CloudViewer::UpdateCloudActor(const std::string& id, const CloudPtr& cloud) {
  // Returns false, and the view stays as it was, when no actor has this id or its mapper's input
  // is not poly data.
  const auto actors = visualizer->getCloudActorMap();
  const auto found = actors->find(id);
  if (found == actors->end()) return false;
  vtkMapper* mapper = found->second.actor->GetMapper();
  vtkPolyData* polydata = vtkPolyData::SafeDownCast(mapper->GetInputAsDataSet());
  if (polydata == nullptr) return false;
  vtkSmartPointer<vtkPoints> points = polydata->GetPoints();
  if (points == nullptr) {
    points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
  }
  vtkSmartPointer<vtkCellArray> vertices = polydata->GetVerts();
  if (vertices == nullptr) vertices = vtkSmartPointer<vtkCellArray>::New();
  // Sized for every point first so the loop can write through a raw pointer, then shrunk to the
  // kept count.
  points->SetNumberOfPoints(static_cast<vtkIdType>(cloud->size()));
  float* data = vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0);
  vtkIdType kept = 0;
  for (const PointT& point : cloud->points) {
    // As the colour handler does: a cloud that is not dense shows only its finite points.
    if (!cloud->is_dense && !(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z))) continue;
    data[3 * kept] = point.x;
    data[3 * kept + 1] = point.y;
    data[3 * kept + 2] = point.z;
    ++kept;
  }
  points->SetNumberOfPoints(kept);
  points->Modified();
  const vtkIdType cells = vertices->GetNumberOfCells();
  // Single-point vertex cells are appended for indices past the current count, or the surplus is
  // trimmed, so the cell count matches kept.
  if (cells < kept) {
    for (vtkIdType i = cells; i < kept; ++i) {
      vertices->InsertNextCell(1);
      vertices->InsertCellPoint(i);
    }
  } else if (cells > kept) {
    vertices->ResizeExact(kept, kept);
  }
  polydata->SetPoints(points);
  polydata->SetVerts(vertices);
  // Without handler colours the previous scalars stay; otherwise the mapper's scalar range follows
  // the new colours.
  if (vtkSmartPointer<vtkDataArray> colours = RgbHandler(cloud).getColor()) {
    polydata->GetPointData()->SetScalars(colours);
    double range[2];
    colours->GetRange(range);
    mapper->SetScalarRange(range);
  }
  polydata->Modified();
  mapper->SetInputDataObject(polydata);
  return true;
}

void CloudViewer::ShowLiveCloud(const CloudPtr& cloud) {
  const RgbHandler colours(cloud);
  // The first three frames, and every frame while strongRefresh is set, remove and re-add the
  // actor. Later frames update it in place. The counter stops at 127, the int8 maximum.
  if (strongRefresh || reAddCount < 3) {
    if (reAddCount < std::numeric_limits<int8_t>::max()) ++reAddCount;
    visualizer->removePointCloud("cloud");
    visualizer->addPointCloud<PointT>(cloud, colours, "cloud");
    visualizer->setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, pointSize, "cloud");
  } else {
    UpdateCloudActor("cloud", cloud);
  }
}

// Rebuilds currentCloud from an xyz image, one point per pixel in row order, holding cloudMutex
// through the rebuild and display. An xyz image that is not three-channel float is ignored.
void CloudViewer::UpdateCloudFromImage(const cv::Mat& xyz, const cv::Mat& colour, bool colour_on, bool ground_patch,
                                       float ground_y) {
  if (!visualizer || xyz.type() != CV_32FC3) return;
  // Colour is used only when it matches xyz in size and is 8-bit three-channel; otherwise every
  // point is white.
  const bool use_colour = colour_on && !colour.empty() && colour.rows == xyz.rows && colour.cols == xyz.cols &&
                          colour.channels() == 3 && colour.depth() == CV_8U;
  std::lock_guard<std::mutex> lock(cloudMutex);
  pcl::PointCloud<PointT>& cloud = *currentCloud;
  const size_t pixels = static_cast<size_t>(xyz.rows) * static_cast<size_t>(xyz.cols);
  cloud.points.resize(pixels);
  size_t at = 0;
  for (int r = 0; r < xyz.rows; ++r) {
    const cv::Vec3f* row = xyz.ptr<cv::Vec3f>(r);
    const cv::Vec3b* bytes = use_colour ? colour.ptr<cv::Vec3b>(r) : nullptr;
    for (int c = 0; c < xyz.cols; ++c, ++at) {
      PointT& point = cloud.points[at];
      point.x = row[c][0];
      point.y = row[c][1];
      point.z = row[c][2];
      if (bytes != nullptr) {
        // The first byte of each colour pixel goes to r, the second to g, the third to b.
        Paint(point, bytes[c][0], bytes[c][1], bytes[c][2]);
      } else {
        Paint(point, 255, 255, 255);
      }
      point.a = 255;
    }
  }
  // A negative ground_y turns the patch off. Otherwise, a grid at height ground_y, with x from
  // −1000 to 980 and z from 1000 to 2500 in steps of 30, adds 67 × 51 = 3417 points after the
  // pixels, and the cloud becomes unorganised.
  if (ground_patch && ground_y >= 0) {
    for (float x = -1000; x < 1000.1f; x += 30) {
      for (float z = 1000; z < 2500.1f; z += 30) {
        PointT point;
        point.x = x, point.y = ground_y, point.z = z;
        Paint(point, 10, 200, 200);
        point.a = 255;
        cloud.points.push_back(point);
      }
    }
    cloud.width = static_cast<uint32_t>(cloud.points.size());
    cloud.height = 1;
  } else {
    cloud.width = static_cast<uint32_t>(xyz.cols);
    cloud.height = static_cast<uint32_t>(xyz.rows);
  }
  // Pixels with non-finite coordinates stay in the cloud, so it is marked not dense, and
  // UpdateCloudActor skips them.
  cloud.is_dense = false;

  CloudPtr shown = currentCloud;
  // The obstacle view shows a transformed, zone-coloured copy. currentCloud itself stays in the
  // input frame, and that is what SaveCloud and SetViewType read.
  if (obstacleView) {
    shown = std::make_shared<pcl::PointCloud<PointT>>();
    pcl::transformPointCloud(cloud, *shown, installPose);
    ColourByZones(*shown);
    // Avoidance points appear in one frame only: they are appended to this copy and then cleared.
    if (!avoidancePoints->empty()) {
      const uint32_t count = shown->width * shown->height + static_cast<uint32_t>(avoidancePoints->size());
      shown->points.insert(shown->points.end(), avoidancePoints->points.begin(), avoidancePoints->points.end());
      shown->width = count;
      shown->height = 1;
      avoidancePoints->points.clear();
      avoidancePoints->width = avoidancePoints->height = 0;
    }
  }
  ShowLiveCloud(shown);
  Repaint();
}

void CloudViewer::UpdateCloud(pcl::PointCloud<PointT> cloud) {
  // An empty cloud leaves the shown one in place. The lock is held through display and repaint.
  if (!visualizer || cloud.empty()) return;
  std::lock_guard<std::mutex> lock(cloudMutex);
  *currentCloud = std::move(cloud);
  ShowLiveCloud(currentCloud);
  Repaint();
}

void CloudViewer::SetViewType(int type) {
  if (!visualizer) return;
  pcl::PointCloud<PointT> copy;
  {
    std::lock_guard<std::mutex> lock(cloudMutex);
    copy = *currentCloud;
  }
  // Bounds start at 0, so each range also spans the origin. The copy is taken under the lock, and
  // the statistics come before the obstacle-view check.
  double sum[3] = {0, 0, 0};
  float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  for (const PointT& point : copy.points) {
    const float values[3] = {point.x, point.y, point.z};
    for (int i = 0; i < 3; ++i) {
      sum[i] += values[i];
      low[i] = std::min(low[i], values[i]);
      high[i] = std::max(high[i], values[i]);
    }
  }
  if (obstacleView) {
    Message(LanguageText("避障状态下暂不支持其他视角切换",
                         "Switching between other perspectives is not currently supported in obstacle avoidance mode"),
            1);
    return;
  }
  const double count = static_cast<double>(copy.width) * copy.height;
  if (count <= 0) return;  // no cloud to look at: the camera stays
  const double c[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
  const double width_x = high[0] - low[0], depth_z = high[2] - low[2];
  double position[3];
  double up[3] = {0, -1, 0};
  // The camera always looks at the centroid. Cases 1 and 2 stand before the lowest or past the
  // highest z, backed off by the x extent. Cases 3 and 4 stand along x, and 5 and 6 along y with
  // +z up, both backed off by the z extent. Example: x from −500 to 500 and lowest z 0 put case 1
  // at z = −1000.
  switch (type) {
    case 1: position[0] = c[0], position[1] = c[1], position[2] = low[2] - width_x; break;
    case 2: position[0] = c[0], position[1] = c[1], position[2] = high[2] + width_x; break;
    case 3: position[0] = low[0] - depth_z, position[1] = c[1], position[2] = c[2]; break;
    case 4: position[0] = high[0] + depth_z, position[1] = c[1], position[2] = c[2]; break;
    case 5: position[0] = c[0], position[1] = low[1] - depth_z, position[2] = c[2], up[1] = 0, up[2] = 1; break;
    case 6: position[0] = c[0], position[1] = high[1] + depth_z, position[2] = c[2], up[1] = 0, up[2] = 1; break;
    default: return;
  }
  visualizer->setCameraPosition(position[0], position[1], position[2], c[0], c[1], c[2], up[0], up[1], up[2]);
  Repaint();
}

void CloudViewer::OnKeyboardEvent(const pcl::visualization::KeyboardEvent& event) {
  if (!visualizer || !event.keyDown()) return;
  const char key = event.getKeyCode();
  switch (key) {
    case 'A':
    case 'a':
    case 'D':
    case 'd':
      // A and a shrink the point size, D and d grow it, held within 1 to 6. Unlisted keys return
      // without a repaint.
      pointSize = (key == 'A' || key == 'a') ? std::max(1, pointSize - 1) : std::min(6, pointSize + 1);
      visualizer->setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, pointSize, "cloud");
      break;
    case 'E':
    case 'e': ResetView(obstacleView); break;
    case '[': SetViewType(1); break;
    case ']': SetViewType(2); break;
    case ';': SetViewType(3); break;
    case '\'': SetViewType(4); break;
    case '.': SetViewType(5); break;
    case '/': SetViewType(6); break;
    default: return;
  }
  Repaint();
}

void CloudViewer::OnMouseEvent(const pcl::visualization::MouseEvent& event) {
  // Acts only while showCameraModel is set: a press puts size-500 axes at the focal point under
  // the id "main", and a release removes them.
  if (!visualizer || !showCameraModel) return;
  if (event.getType() == pcl::visualization::MouseEvent::MouseButtonPress) {
    float position[3], focal[3];
    ReadCameraPose(position, focal);
    visualizer->addCoordinateSystem(500, focal[0], focal[1], focal[2], "main");
  } else if (event.getType() == pcl::visualization::MouseEvent::MouseButtonRelease) {
    visualizer->removeCoordinateSystem("main");
  }
}

void CloudViewer::ReadCameraPose(float position[3], float focal[3]) const {
  double p[3], f[3];
  activeCamera->GetPosition(p);
  activeCamera->GetFocalPoint(f);
  for (int i = 0; i < 3; ++i) {
    position[i] = static_cast<float>(p[i]);
    focal[i] = static_cast<float>(f[i]);
  }
}

// All coordinate systems go first, including the one OnMouseEvent adds, so only this one remains.
void CloudViewer::RedrawAxes(const float focal[3], double size) {
  visualizer->removeAllCoordinateSystems();
  visualizer->addCoordinateSystem(size, focal[0], focal[1], focal[2], "main");
}

void CloudViewer::AddLine(const PointT& p1, const PointT& p2, const std::string& id, ShapeColour colour,
                          bool from_camera) {
  if (!visualizer) return;
  PointT start = p1;
  if (from_camera) {
    float position[3], focal[3];
    ReadCameraPose(position, focal);
    // The start moves from the camera toward the focal point by 1/lineStartDivisor of the way; a
    // divisor of 4 starts the line a quarter of the way along.
    start.x = position[0] + (focal[0] - position[0]) / lineStartDivisor;
    start.y = position[1] + (focal[1] - position[1]) / lineStartDivisor;
    start.z = position[2] + (focal[2] - position[2]) / lineStartDivisor;
  }
  visualizer->addLine<PointT, PointT>(start, p2, colour.r, colour.g, colour.b, id);
  Repaint();
}

// Kind 0 sets the animation steps, kind 1 the axes divisor (redrawing the axes when a view
// exists), kind 2 the line-start divisor. Other kinds change nothing.
void CloudViewer::SetViewOption(short kind, double value) {
  if (kind == 0) {
    cameraSteps = static_cast<int>(value);
  } else if (kind == 1) {
    axesDivisor = static_cast<float>(value);
    if (!visualizer) return;
    float position[3], focal[3];
    ReadCameraPose(position, focal);
    RedrawAxes(focal, Distance(focal, position) / axesDivisor);
    Repaint();
  } else if (kind == 2) {
    lineStartDivisor = static_cast<float>(value);
  }
}

void CloudViewer::MoveCameraTo(const std::array<float, 3>& target) {
  if (!visualizer) return;
  const int steps = cameraSteps;
  const float t[3] = {target[0], target[1], target[2]};
  float position[3], focal[3];
  ReadCameraPose(position, focal);
  // The turn is skipped without steps or when the target already is the focal point, which also
  // keeps the ratio's divisor above zero.
  if (steps > 0 && (t[0] != focal[0] || t[1] != focal[1] || t[2] != focal[2])) {
    // Turn: the focal point walks to where the line towards the target meets the current distance.
    const float ratio = Distance(focal, position) / Distance(focal, t);
    float goal[3];
    // The ratio is camera-to-focal distance over focal-to-target distance. Example: camera at the
    // origin, focal (0, 0, 10), target (10, 0, 10) gives ratio 1 and a goal on the target.
    for (int i = 0; i < 3; ++i) goal[i] = position[i] + (t[i] - position[i]) * ratio;
    for (int step = 1; step <= steps; ++step) {
      // k runs from 1/steps to 1, so the last frame of the turn lands on goal.
      const float k = static_cast<float>(step) / static_cast<float>(steps);
      activeCamera->SetFocalPoint(focal[0] + (goal[0] - focal[0]) * k, focal[1] + (goal[1] - focal[1]) * k,
                                  focal[2] + (goal[2] - focal[2]) * k);
      Repaint();
      WaitAndPumpEvents(owner_, "camera turn");
    }
  }
  activeCamera->SetFocalPoint(t[0], t[1], t[2]);
  ReadCameraPose(position, focal);
  if (steps > 0) {
    float stride[3];
    // Each stride covers 0.9/steps of the offset, so the camera ends a tenth of its former
    // distance from the target. Example: 1000 away with 10 steps moves 90 per step and stops 100
    // away.
    for (int i = 0; i < 3; ++i) stride[i] = 0.9f * (t[i] - position[i]) / static_cast<float>(steps);
    for (int step = 0; step < steps; ++step) {
      for (int i = 0; i < 3; ++i) position[i] += stride[i];
      activeCamera->SetPosition(position[0], position[1], position[2]);
      Repaint();
      WaitAndPumpEvents(owner_, "camera move");
    }
  }
  ReadCameraPose(position, focal);
  // The axes end on the target, sized by the final distance over axesDivisor.
  RedrawAxes(t, Distance(t, position) / axesDivisor);
  Repaint();
}
