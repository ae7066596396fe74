// The viewer's one 3-D view: a PCL visualiser inside a VTK render widget. It shows the live cloud of
// the open camera, named clouds of the cloud tool, a floor grid, the camera and vehicle models, the
// obstacle results and the obstacle zones. Without a usable graphics adapter it has no visualiser
// and every drawing operation returns at once.
//
// Threads: everything runs on the GUI thread except SaveCloud and SaveCloudPng (image-saver thread)
// and LoadCloudFile (the cloud tool's load workers). cloudMutex guards currentCloud, namedCloudsMutex
// the table of named clouds; the rest is GUI-thread only.
//
// The VTK and PCL visualisation headers stay in the view's sources: this header declares their types.
#pragma once

#include <QMainWindow>
#include <QString>

#include <opencv2/core/mat.hpp>
#include <pcl/PolygonMesh.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "viewer_types.h"

class MainWindow;
class QVTKOpenGLNativeWidget;
class vtkCamera;
namespace pcl {
namespace visualization {
class PCLVisualizer;
class KeyboardEvent;
class MouseEvent;
}  // namespace visualization
}  // namespace pcl

using PointT = pcl::PointXYZRGB;
using CloudPtr = std::shared_ptr<pcl::PointCloud<PointT>>;

// A cloud shown by name, with its box and mean colour (computed on its first show).
struct NamedCloud {
  pcl::PointCloud<PointT> cloud;
  std::array<float, 4> minPoint{0, 0, 0, 1};
  std::array<float, 4> maxPoint{0, 0, 0, 1};
  double red = -1, green = -1, blue = -1;  // mean colour in 0..1, -1 until known
  bool visible = true;
};

// One cell of the ground-hole grid: centre x (across), y (distance), z, its size and its states.
struct HoleCell {
  float x, y, z, sizeX, sizeY, sizeZ;
  uint8_t hole, previousHole, redraw;
};

struct BoxBounds {
  float xMin, xMax, yMin, yMax, zMin, zMax;
};

// A shape colour, each part in 0..1.
struct ShapeColour {
  double r, g, b;
};

using SaveCloudRequest = Cloud_data_info;

class CloudViewer : public QMainWindow {
  Q_OBJECT

 public:
  CloudViewer(MainWindow* owner, int pick_mode, QWidget* parent = nullptr);
  ~CloudViewer() override;

  // ---- scene and models
  void DrawGrid(bool camera_frame);
  void UpdateModels();
  void ShowCameraModel(int show);
  void ShowAgvModel(bool show);
  // Angles in radians, position in millimetres: R = Rz(yaw)·Ry(pitch)·Rx(roll).
  void SetCameraPose(float roll, float pitch, float yaw, float x, float y, float z);
  void ResetView(bool world_frame);

  // ---- live cloud, views and input
  void UpdateCloudFromImage(const cv::Mat& xyz, const cv::Mat& colour, bool colour_on, bool ground_patch,
                            float ground_y);
  void UpdateCloud(pcl::PointCloud<PointT> cloud);
  void SetViewType(int type);
  void OnKeyboardEvent(const pcl::visualization::KeyboardEvent& event);
  void OnMouseEvent(const pcl::visualization::MouseEvent& event);
  void AddLine(const PointT& p1, const PointT& p2, const std::string& id, ShapeColour colour, bool from_camera);
  void SetViewOption(short kind, double value);
  void MoveCameraTo(const std::array<float, 3>& target);
  template <typename Point>
  void MoveCameraTo(const Point& target) {
    MoveCameraTo(std::array<float, 3>{target.x, target.y, target.z});
  }

  // ---- named clouds, cloud files and saving
  bool LoadCloudFile(const std::string& path, int kind);
  bool AddCloud(const std::string& name, bool show);
  void RefreshCloud(const std::string& name);
  void RemoveCloud(const std::string& name);
  void SetCloudColor(const std::string& name, int rgb);
  void SetBackgroundColor(const double rgb[3]);
  void ShowPointText(const PointT& point);
  void DrawBox(const BoxBounds* box, const std::string& id, const ShapeColour* colour, bool remove);
  void RemoveLineShapes(const std::string& id);
  bool SaveCloud(Cloud_data_info info);
  bool SaveCloudPng(Cloud_data_info info);

  // ---- obstacle results
  void DrawAvoidanceBoxes(const void* result_block);
  void DrawAvoidanceResult(const void* result_block);
  void ClearAvoidanceBoxes();
  void ClearHoleShapes();

  // The render widget, or nullptr without a visualiser.
  QVTKOpenGLNativeWidget* RenderWidget() const { return vtkWidget; }

  bool cameraModelLoaded = true;
  bool visualizerReady = false;
  int agvModelKind = 0;  // 0 none, 1 point model (PLY), 2 mesh (STL)
  std::vector<std::vector<HoleCell>> holeCells;
  uint32_t holeColumns = 0;
  uint32_t holeRows = 0;
  std::array<float, 6> holeRegion{};  // xMin, yMin, xMax, yMax, zMin, zMax
  bool holeDetection = false;
  bool holeRegionRebuilt = false;
  Eigen::Matrix4f installPose = Eigen::Matrix4f::Identity();  // camera frame to vehicle frame
  pcl::PolygonMesh raysMesh;
  pcl::PolygonMesh cameraMesh;
  pcl::PolygonMesh raysMeshPosed;
  pcl::PolygonMesh cameraMeshPosed;
  pcl::PolygonMesh agvMesh;
  CloudPtr agvCloud;
  bool strongRefresh = false;  // re-add the live cloud actor on every frame
  bool obstacleView = false;
  bool showCameraModel = false;
  bool showAgv = false;
  QVTKOpenGLNativeWidget* vtkWidget = nullptr;
  vtkCamera* activeCamera = nullptr;
  std::shared_ptr<pcl::visualization::PCLVisualizer> visualizer;
  CloudPtr currentCloud;
  CloudPtr notifyHull, warningHull, dangerHull;
  CloudPtr avoidancePoints;
  std::vector<std::string> avoidanceBoxIds;
  int zoneKind = 0;  // 0 square, 1 sector, 2 free boxes
  std::array<float, 7> sectorWarning{};  // r, left angle, right angle, z min, z max, centre x, centre y
  std::array<float, 7> sectorDanger{};
  std::map<std::string, NamedCloud> namedClouds;
  int pointSize = 1;
  std::array<float, 7> squareZone{};  // x1, y1, z1, x2, y2, z2, x0
  std::array<float, 6> freeNotify{}, freeWarning{}, freeDanger{};  // xMin, yMin, zMin, xMax, yMax, zMax
  std::mutex cloudMutex;                    // guards currentCloud
  std::recursive_mutex namedCloudsMutex;    // guards namedClouds
  bool hasDedicatedGpu = false;
  int cameraSteps = 100;
  float axesDivisor = 3.0f;
  float lineStartDivisor = 1.0f;
  int8_t reAddCount = 0;

 signals:
  void StatisNewXYData(float x, float y);
  void PickPoint(std::string, PointT*);
  void ShowPointLine();

 private:
  // Schedules a repaint of the render widget.
  void Repaint();
  void Message(const QString& text, int level) const;
  // Shows a cloud as "cloud": re-added for the first frames (or always with strongRefresh), else in place.
  void ShowLiveCloud(const CloudPtr& cloud);
  // Puts the cloud's points and colours into the actor of that id: false when there is none.
  bool UpdateCloudActor(const std::string& id, const CloudPtr& cloud);
  // Colours the points of a vehicle-frame cloud by the stored zones.
  void ColourByZones(pcl::PointCloud<PointT>& cloud) const;
  // Copies the points into currentCloud under cloudMutex.
  void StageNamedCloud(const pcl::PointCloud<PointT>& points);
  void ReadCameraPose(float position[3], float focal[3]) const;
  void RedrawAxes(const float focal[3], double size);

  MainWindow* owner_;
  int pick_mode_;
  bool firstShow_ = true;  // the first named cloud shown aims the camera at it
};
