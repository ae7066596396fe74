// The 3-D view: construction, the scene that exists from the start (grid, models) and the
// installation pose that places the models.
#include "cloud_viewer.h"

#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <pcl/common/transforms.h>
#include <pcl/conversions.h>
#include <pcl/io/ply_io.h>
#include <pcl/io/vtk_lib_io.h>
#include <pcl/visualization/pcl_visualizer.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <Eigen/Geometry>

#include <string>

#include "cloud_widget.h"
#include "debug_print.h"
#include "graphics_probe.h"
#include "main_window.h"

// Sets the application-wide default surface format to the one the VTK widget needs. Call it before
// any view is created, because Qt gives the default format only to surfaces made after it is set.
void PrepareViewSurfaceFormat() { QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat()); }

namespace {

// Paths are relative to the working directory. The constructor checks each with FileReadable, and
// a missing file only leaves that model out.
const char* const kCameraModelFile = "./conf/Q6.stl";
const char* const kAgvMeshFile = "./conf/agv.stl";
const char* const kAgvCloudFile = "./conf/agv.ply";

// The field-of-view pyramid: apex at the camera, base 3 m ahead.
pcl::PolygonMesh PyramidMesh() {
  // The vertices are in millimetres and coloured cyan (r 0, g 255, b 255). Vertex 0 is the apex;
  // vertices 1 to 4 are the base corners at z 3000, spanning x ±3000 and y ±2100.
  pcl::PointCloud<PointT> points;
  const float corners[5][3] = {
      {0, 0, 0}, {-3000, -2100, 3000}, {3000, -2100, 3000}, {3000, 2100, 3000}, {-3000, 2100, 3000}};
  for (const auto& corner : corners) {
    PointT point;
    point.x = corner[0], point.y = corner[1], point.z = corner[2];
    point.r = 0, point.g = 255, point.b = 255, point.a = 255;
    points.push_back(point);
  }
  pcl::PolygonMesh mesh;
  pcl::toPCLPointCloud2(points, mesh.cloud);
  // The four sides and the base, as triangles over the five vertices.
  const uint32_t faces[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 2, 3}, {1, 3, 4}};
  // Each face becomes a polygon of three vertex indices. The base is split into the triangles
  // 1-2-3 and 1-3-4.
  for (const auto& face : faces) {
    pcl::Vertices polygon;
    polygon.vertices.assign(face, face + 3);
    mesh.polygons.push_back(polygon);
  }
  return mesh;
}

// The mesh with its vertices moved by the transform, every other field kept.
pcl::PolygonMesh Transformed(const pcl::PolygonMesh& mesh, const Eigen::Matrix4f& transform) {
  // The copy keeps the polygons. The cloud blob is read as PointT, moved, and written back, so it
  // ends up with PointT's fields.
  pcl::PolygonMesh moved = mesh;
  pcl::PointCloud<PointT> points;
  pcl::fromPCLPointCloud2(mesh.cloud, points);
  pcl::transformPointCloud(points, points, transform);
  pcl::toPCLPointCloud2(points, moved.cloud);
  return moved;
}

// Roll is applied first and yaw last. For example, yaw π/2 with no roll or pitch turns the x axis
// onto the y axis.
Eigen::Matrix3f RotationZyx(float roll, float pitch, float yaw) {
  const Eigen::Quaternionf turn = Eigen::AngleAxisf(yaw, Eigen::Vector3f::UnitZ()) *
                                  Eigen::AngleAxisf(pitch, Eigen::Vector3f::UnitY()) *
                                  Eigen::AngleAxisf(roll, Eigen::Vector3f::UnitX());
  return turn.toRotationMatrix();
}

}  // namespace

// If the probe finds no dedicated video memory, construction stops early and visualizer and
// vtkWidget stay null. Every drawing method checks for that and returns.
CloudViewer::CloudViewer(MainWindow* owner, int pick_mode, QWidget* parent)
    : QMainWindow(parent), owner_(owner), pick_mode_(pick_mode) {
  setCursor(Qt::ArrowCursor);
  const GraphicsProbe probe = ProbeGraphics();
  DebugOutput("3-D view: dedicated video memory " + std::to_string(probe.videoMemoryMiB) + " MiB (" + probe.source +
              ")\n");
  hasDedicatedGpu = visualizerReady = probe.videoMemoryMiB > 0;
  if (!hasDedicatedGpu) return;

  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
  window->AddRenderer(renderer);
  // The visualiser draws into this renderer and window and makes no interactor of its own (last
  // argument false). The Qt widget's interactor is attached below with setupInteractor.
  visualizer = std::make_shared<pcl::visualization::PCLVisualizer>(renderer, window, "3D Viewer", false);
  currentCloud = std::make_shared<pcl::PointCloud<PointT>>();
  // An empty live cloud is registered under "cloud" so that later frames can update this actor
  // instead of adding a new one.
  visualizer->addPointCloud<PointT>(currentCloud, pcl::visualization::PointCloudColorHandlerRGBField<PointT>(currentCloud),
                                    "cloud");
  visualizer->setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, pointSize, "cloud");
  avoidancePoints = std::make_shared<pcl::PointCloud<PointT>>();
  visualizer->initCameraParameters();
  visualizer->setBackgroundColor(0.05, 0.05, 0.05);

  vtkWidget = new QVTKOpenGLNativeWidget(this);
  vtkWidget->setRenderWindow(visualizer->getRenderWindow());
  visualizer->setupInteractor(vtkWidget->interactor(), vtkWidget->renderWindow());
  activeCamera = visualizer->getRendererCollection()->GetFirstRenderer()->GetActiveCamera();
  setCentralWidget(vtkWidget);

  // The posed copies equal the unposed meshes until SetCameraPose moves them.
  raysMesh = PyramidMesh();
  raysMeshPosed = raysMesh;
  // Without the camera model, cameraModelLoaded is false. UpdateModels then never shows the
  // pyramid or the model.
  if (FileReadable(kCameraModelFile)) {
    pcl::io::loadPolygonFileSTL(kCameraModelFile, cameraMesh);
    cameraMeshPosed = cameraMesh;
  } else {
    cameraModelLoaded = false;
  }
  // The STL mesh is preferred (kind 2). Otherwise the PLY cloud is used (kind 1) if it loads; if
  // the load fails, agvModelKind is set to 0.
  if (FileReadable(kAgvMeshFile)) {
    pcl::io::loadPolygonFileSTL(kAgvMeshFile, agvMesh);
    agvModelKind = 2;
  } else if (FileReadable(kAgvCloudFile)) {
    agvCloud = std::make_shared<pcl::PointCloud<PointT>>();
    agvModelKind = pcl::io::loadPLYFile(kAgvCloudFile, *agvCloud) != -1 ? 1 : 0;
  }

  // Both show flags start false, so UpdateModels here only clears the model ids and repaints.
  DrawGrid(true);
  UpdateModels();
  visualizer->registerMouseCallback([this](const pcl::visualization::MouseEvent& event) { OnMouseEvent(event); });
  visualizer->registerKeyboardCallback(
      [this](const pcl::visualization::KeyboardEvent& event) { OnKeyboardEvent(event); });
  // The eye is at z −1000, looking toward +z, with up along −y. This matches the camera frame,
  // where y points down.
  visualizer->setCameraPosition(0, 0, -1000, 0, 0, 1000, 0, -1000, 0);
}

// vtkWidget is null when construction stopped at the graphics check, so there is nothing to
// release.
CloudViewer::~CloudViewer() {
  if (vtkWidget == nullptr) return;
  // The widget lets go of the render window and the visualiser's interaction style before either goes.
  vtkWidget->interactor()->SetInteractorStyle(nullptr);
  vtkWidget->setRenderWindow(static_cast<vtkGenericOpenGLRenderWindow*>(nullptr));
  vtkWidget->close();
  delete vtkWidget;
  vtkWidget = nullptr;
}

void CloudViewer::Repaint() {
  if (vtkWidget != nullptr) vtkWidget->update();
}

// Messages are dropped when the view has no owner.
void CloudViewer::Message(const QString& text, int level) const {
  if (owner_ != nullptr) owner_->AddMessageToLabel(text, level);
}

// All ids from −6 to 30 are removed first, so a redraw in either frame replaces the previous grid.
// In the camera frame, the lines along z use even ids 2(k+7) (k −6 gives 2, k 6 gives 26). The
// lines across use odd ids 2m+3 (5 to 27), so the two sets never collide.
void CloudViewer::DrawGrid(bool camera_frame) {
  if (!visualizer) return;
  for (int id = -6; id <= 30; ++id) visualizer->removeShape(std::to_string(id));
  const auto line = [this](float x1, float y1, float z1, float x2, float y2, float z2, double grey, int id) {
    visualizer->addLine(pcl::PointXYZ(x1, y1, z1), pcl::PointXYZ(x2, y2, z2), grey, grey, grey, std::to_string(id));
  };
  if (camera_frame) {
    // The floor 1 m below the camera (y down), 6 m ahead.
    line(0, 1000, 0, 0, 1000, 6000, 1.0, 0);
    line(-3000, 1000, 0, 3000, 1000, 0, 1.0, 1);
    for (int k = -6; k <= 6; ++k) {
      if (k != 0) line(500.0f * k, 1000, 0, 500.0f * k, 1000, 6000, 0.5, 2 * (k + 7));
    }
    for (int m = 1; m <= 12; ++m) line(-3000, 1000, 500.0f * m, 3000, 1000, 500.0f * m, 0.5, 2 * m + 3);
  } else {
    line(-3000, 0, 0, 3000, 0, 0, 1.0, 0);
    line(0, -3000, 0, 0, 3000, 0, 1.0, 1);
    for (int k = -6; k <= 6; ++k) {
      if (k == 0) continue;
      line(-3000, 500.0f * k, 0, 3000, 500.0f * k, 0, 0.5, 2 * (k + 7));
      line(500.0f * k, -3000, 0, 500.0f * k, 3000, 0, 0.5, 2 * (k + 7) + 1);
    }
  }
}

// The four model ids are removed before anything is added, so repeated calls never stack duplicate
// actors.
void CloudViewer::UpdateModels() {
  if (!visualizer) return;
  for (const char* id : {"mesh_q6", "rays", "agv", "mesh_agv"}) visualizer->removeShape(id);
  if (showCameraModel && cameraModelLoaded) {
    visualizer->addPolygonMesh(raysMeshPosed, "rays");
    // The pyramid (and whatever else is shown) as wires; the camera model, added after, stays a surface.
    visualizer->setRepresentationToWireframeForAllActors();
    visualizer->addPolygonMesh(cameraMeshPosed, "mesh_q6");
  }
  if (showAgv) {
    if (agvModelKind == 2) {
      visualizer->addPolygonMesh(agvMesh, "mesh_agv");
    } else if (agvModelKind == 1) {
      visualizer->addPointCloud<PointT>(agvCloud, pcl::visualization::PointCloudColorHandlerRGBField<PointT>(agvCloud),
                                        "agv");
    }
  }
  Repaint();
}

// Any non-zero value shows the model, for example a checked checkbox state of 2.
void CloudViewer::ShowCameraModel(int show) {
  showCameraModel = show != 0;
  UpdateModels();
}

void CloudViewer::ShowAgvModel(bool show) {
  showAgv = show;
  UpdateModels();
}

// installPose is stored even without a visualiser. Only the drawn meshes need one.
void CloudViewer::SetCameraPose(float roll, float pitch, float yaw, float x, float y, float z) {
  installPose = Eigen::Matrix4f::Identity();
  installPose.topLeftCorner<3, 3>() = RotationZyx(roll, pitch, yaw);
  installPose.topRightCorner<3, 1>() = Eigen::Vector3f(x, y, z);
  if (!visualizer) return;
  raysMeshPosed = Transformed(raysMesh, installPose);
  // A vertex count above zero means the STL model was loaded.
  if (cameraMesh.cloud.width * cameraMesh.cloud.height > 0) {
    // The camera model follows the position only: its turn is fixed (its z axis along the vehicle's x).
    Eigen::Matrix4f placement = Eigen::Matrix4f::Identity();
    // The fixed turn is roll −π/2 and yaw −π/2, whatever pose was passed in.
    placement.topLeftCorner<3, 3>() = RotationZyx(static_cast<float>(-M_PI / 2), 0, static_cast<float>(-M_PI / 2));
    placement.topRightCorner<3, 1>() = Eigen::Vector3f(x, y, z);
    // The vertices are read as XYZ only and then copied into PointT with every colour part set to
    // 255. The posed camera model is therefore always white.
    pcl::PointCloud<pcl::PointXYZ> vertices;
    pcl::fromPCLPointCloud2(cameraMesh.cloud, vertices);
    pcl::transformPointCloud(vertices, vertices, placement);
    pcl::PointCloud<PointT> white;
    pcl::copyPointCloud(vertices, white);
    for (PointT& point : white.points) point.r = point.g = point.b = point.a = 255;
    cameraMeshPosed = cameraMesh;
    pcl::toPCLPointCloud2(white, cameraMeshPosed.cloud);
  }
  UpdateModels();
}

// In the world frame the eye is at y 2000, looking toward y 1000, with z up. Otherwise it returns
// to the constructor's camera-frame view.
void CloudViewer::ResetView(bool world_frame) {
  if (!visualizer) return;
  if (world_frame) {
    visualizer->setCameraPosition(0, 2000, 0, 0, 1000, 0, 0, 0, 1000);
  } else {
    visualizer->setCameraPosition(0, 0, -1000, 0, 0, 1000, 0, -1000, 0);
  }
  Repaint();
}
