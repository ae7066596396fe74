// The 3-D view's construction: the graphics probe and its override, the inert view, the models, the
// grid and the installation pose. The program runs on an Xvfb screen with SCOPEVIEW_VRAM_MIB=512.
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

#include <pcl/io/pcd_io.h>
#include <pcl/io/ply_io.h>
#include <vtkProperty.h>

#include <cmath>
#include <memory>

#include "graphics_probe.h"
#include "main_window.h"
#include "ui_mainwindow.h"
#include "view3d_probe.h"

// The render widget needs its surface format before the QApplication exists.
static const bool kViewSurfaceFormatSet = (PrepareViewSurfaceFormat(), true);

namespace {

using namespace view3dtest;

// This is the message that must appear when the visualizer cannot start, and must not appear when
// it does.
const char* const kVtkMessage =
    "VTK loading failed, point cloud will not be displayed, please check the graphics card configuration and "
    "graphics card driver";

// Sets an environment variable for the life of the object.
class EnvironmentGuard {
 public:
  // The old value is read before the new one is written, and the destructor writes it back. Guards
  // of the same name nested in one scope undo in reverse order.
  EnvironmentGuard(const char* name, const QByteArray& value) : name_(name), saved_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~EnvironmentGuard() { qputenv(name_, saved_); }

 private:
  // The guard stores the pointer and does not copy the name, so the name must outlive the guard;
  // string literals do.
  const char* name_;
  QByteArray saved_;
};

// An override of 0 reports no video memory, so no visualizer or central widget is made. Every
// later call must then do nothing, without failing: saving writes no file, and drawing a box is
// ignored.
TEST(ViewProbe, OverrideZeroLeavesTheViewInert) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X server";
  LanguageGuard english(0);
  WorkingFolder folder;
  InstallModels(folder);
  EnvironmentGuard none("SCOPEVIEW_VRAM_MIB", "0");
  MainWindow window;
  CloudViewer* view = window.cloudViewer;
  EXPECT_FALSE(view->visualizerReady);
  EXPECT_FALSE(view->hasDedicatedGpu);
  EXPECT_EQ(view->centralWidget(), nullptr);
  EXPECT_TRUE(Logged(window.LogLines(), kVtkMessage, 2));

  Cloud_data_info request;
  request.path = folder.file("frame_t.pcd").toStdString();
  EXPECT_FALSE(view->SaveCloud(request));
  EXPECT_FALSE(QFile::exists(folder.file("frame_t.pcd")));
  view->ResetView(true);
  EXPECT_TRUE(view->AddCloud("none", true));
  const BoxBounds box{0, 1, 0, 1, 0, 1};
  const ShapeColour colour{1, 0, 0};
  view->DrawBox(&box, "bx", &colour, false);

  // Reading files does not draw: it still fills the table of named clouds.
  pcl::PointCloud<PointT> cloud;
  for (int i = 0; i < 3; ++i) cloud.push_back(Coloured(255, 0, 0));
  const std::string pcd = folder.file("three.pcd").toStdString();
  ASSERT_EQ(pcl::io::savePCDFileASCII(pcd, cloud), 0);
  // Loading still records the file's 3 points under its path in namedClouds, even though nothing
  // is drawn.
  EXPECT_TRUE(view->LoadCloudFile(pcd, 2));
  EXPECT_EQ(view->namedClouds[pcd].cloud.size(), 3u);
}

// Without an OpenGL 3.2 core context (the offscreen platform has none) the override changes nothing.
TEST(ViewProbe, OffscreenPlatformKeepsTheViewInert) {
  if (QGuiApplication::platformName() != "offscreen") GTEST_SKIP() << "runs on the offscreen platform";
  EnvironmentGuard stated("SCOPEVIEW_VRAM_MIB", "512");
  // With no core context the probe reports 0 MiB, and the override of 512 is not applied.
  EXPECT_EQ(ProbeGraphics().videoMemoryMiB, 0);
  CloudViewer view(nullptr, 0);
  EXPECT_FALSE(view.visualizerReady);
  EXPECT_EQ(view.centralWidget(), nullptr);
}

TEST(ViewProbe, SoftwareRendererHasNoDedicatedMemoryUnlessStated) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X server";
  {
    EnvironmentGuard unset("SCOPEVIEW_VRAM_MIB", QByteArray());
    const GraphicsProbe probe = ProbeGraphics();
    EXPECT_EQ(probe.videoMemoryMiB, 0) << probe.source;  // Xvfb's llvmpipe shares the system memory
    EXPECT_EQ(probe.source, "OpenGL");
  }
  EnvironmentGuard stated("SCOPEVIEW_VRAM_MIB", "512");
  // Once the variable is set, its value replaces the probed amount.
  EXPECT_EQ(ProbeGraphics().videoMemoryMiB, 512);
}

// Each test runs only on the X platform, with the language set to index 0 and its own working
// folder.
class ViewScene : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X server";
  }
  LanguageGuard english{0};
  WorkingFolder folder;
};

// Only conf/agv.ply is installed. agvModelKind 1 shows the vehicle as its four points with their
// own colour. With no camera model, ShowCameraModel(1) adds neither "mesh_q6" nor "rays".
TEST_F(ViewScene, VehiclePointModelWithoutCameraModel) {
  pcl::PointCloud<PointT> vehicle;
  for (int i = 0; i < 4; ++i) {
    PointT point = Coloured(10, 20, 30);
    point.x = 100.0f * i;
    vehicle.push_back(point);
  }
  QDir(folder.path()).mkpath("conf");
  ASSERT_EQ(pcl::io::savePLYFileASCII(folder.file("conf/agv.ply").toStdString(), vehicle), 0);
  MainWindow window;
  CloudViewer* view = window.cloudViewer;
  ASSERT_TRUE(view->visualizerReady);
  EXPECT_FALSE(view->cameraModelLoaded);
  EXPECT_TRUE(Logged(window.LogLines(), "Unable to find camera model", 1));
  EXPECT_FALSE(Logged(window.LogLines(), kVtkMessage, 2));
  EXPECT_EQ(view->agvModelKind, 1);
  view->ShowCameraModel(1);  // no model file: nothing shown
  EXPECT_EQ(CloudIds(*view).count("mesh_q6") + CloudIds(*view).count("rays"), 0u);
  view->ShowAgvModel(true);
  const std::vector<ActorPoint> points = ActorPoints(*view, "agv");
  ASSERT_EQ(points.size(), 4u);
  for (const ActorPoint& point : points) EXPECT_EQ(point.rgb, (std::array<int, 3>{10, 20, 30}));
  // Hiding the vehicle removes the "agv" cloud from the scene.
  view->ShowAgvModel(false);
  EXPECT_EQ(CloudIds(*view).count("agv"), 0u);
}

// With only Q6.stl installed there is no vehicle model (kind 0). Each pose change then logs the
// failure and tints the obstacle-done button. The style is cleared first so the check proves that
// this call set it.
TEST_F(ViewScene, MissingVehicleModelWarnsAtEveryPoseChange) {
  InstallModels(folder, {"Q6.stl"});
  MainWindow window;
  ASSERT_EQ(window.cloudViewer->agvModelKind, 0);
  window.form()->btnObstacleDone->setStyleSheet("");
  ASSERT_TRUE(QMetaObject::invokeMethod(&window, "set_camera_pose"));
  EXPECT_TRUE(Logged(window.LogLines(), "Failed to obtain AGV model", 1));
  EXPECT_EQ(window.form()->btnObstacleDone->styleSheet(), "background-color:rgb(166,166,88);");
}

// The camera-frame grid uses ids 0 to 27 except 3 and 14. The vehicle-frame grid uses 0 to 27
// except 14 and 15. The search from -6 to 30 catches any id left over from the other grid.
TEST_F(ViewScene, GridOfEitherFrameReplacesTheOther) {
  InstallModels(folder);
  MainWindow window;
  CloudViewer* view = window.cloudViewer;
  const auto grid_ids = [view] {
    std::set<std::string> ids;
    for (int id = -6; id <= 30; ++id) {
      if (ShapeIds(*view).count(std::to_string(id)) != 0) ids.insert(std::to_string(id));
    }
    return ids;
  };
  std::set<std::string> camera_frame;
  for (int id = 0; id <= 27; ++id) {
    if (id != 3 && id != 14) camera_frame.insert(std::to_string(id));
  }
  EXPECT_EQ(grid_ids(), camera_frame);
  EXPECT_EQ(LineEnds(*view, "0"), (std::vector<Vec3>{{0, 1000, 0}, {0, 1000, 6000}}));
  EXPECT_EQ(ShapeColourOf(*view, "0"), (Vec3{1, 1, 1}));
  EXPECT_EQ(ShapeColourOf(*view, "2"), (Vec3{0.5, 0.5, 0.5}));
  view->DrawGrid(false);
  std::set<std::string> vehicle_frame;
  for (int id = 0; id <= 27; ++id) {
    if (id != 14 && id != 15) vehicle_frame.insert(std::to_string(id));
  }
  EXPECT_EQ(grid_ids(), vehicle_frame);
  EXPECT_EQ(LineEnds(*view, "3"), (std::vector<Vec3>{{-3000, -3000, 0}, {-3000, 3000, 0}}));
}

// Nearest actor point to a position, and its distance.
double NearestDistance(const std::vector<ActorPoint>& points, const Vec3& at) {
  // Starting at 1e300 means an empty point list returns a distance that fails every EXPECT_LT
  // check.
  double best = 1e300;
  for (const ActorPoint& point : points) {
    const double dx = point.position[0] - at[0], dy = point.position[1] - at[1], dz = point.position[2] - at[2];
    best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return best;
}

TEST_F(ViewScene, PoseMovesThePyramidAndPlacesTheCameraModel) {
  InstallModels(folder);
  MainWindow window;
  CloudViewer* view = window.cloudViewer;
  EXPECT_TRUE(view->cameraModelLoaded);
  // Kind 2 is the full installed model set. After hiding the camera model it shows the vehicle as
  // "mesh_agv".
  EXPECT_EQ(view->agvModelKind, 2);
  view->ShowCameraModel(1);
  ASSERT_EQ(ActorPoints(*view, "rays").size(), 5u);
  EXPECT_LT(NearestDistance(ActorPoints(*view, "rays"), {3000, -2100, 3000}), 1e-3);

  // A yaw of π/2 turns (x, y) into (-y, x), and the z of 1000 raises the model. The pyramid corner
  // (3000, -2100, 3000) becomes (2100, 3000, 4000). The apex moves from the origin to (0, 0,
  // 1000).
  view->SetCameraPose(0, 0, static_cast<float>(M_PI / 2), 0, 0, 1000);
  const std::vector<ActorPoint> rays = ActorPoints(*view, "rays");
  EXPECT_LT(NearestDistance(rays, {0, 0, 1000}), 1e-3);
  EXPECT_LT(NearestDistance(rays, {2100, 3000, 4000}), 1e-2);
  for (const ActorPoint& point : rays) EXPECT_EQ(point.rgb, (std::array<int, 3>{0, 255, 255}));
  // The camera model follows the position only, its turn fixed: its lens tip (0, 0, 100) lies along +x.
  const std::vector<ActorPoint> model = ActorPoints(*view, "mesh_q6");
  EXPECT_LT(NearestDistance(model, {100, 0, 1000}), 1e-3);
  for (const ActorPoint& point : model) EXPECT_EQ(point.rgb, (std::array<int, 3>{255, 255, 255}));
  // The pyramid is drawn as wire edges and the camera model as a solid surface.
  EXPECT_EQ(CloudActor(*view, "rays")->GetProperty()->GetRepresentation(), VTK_WIREFRAME);
  EXPECT_EQ(CloudActor(*view, "mesh_q6")->GetProperty()->GetRepresentation(), VTK_SURFACE);
  // The rotation block holds the yaw: entry (0,1) = -sin(π/2) = -1. Column 3 holds the
  // translation, so (2,3) is 1000.
  EXPECT_FLOAT_EQ(view->installPose(0, 1), -1.0f);
  EXPECT_FLOAT_EQ(view->installPose(2, 3), 1000.0f);

  view->ShowCameraModel(0);
  EXPECT_EQ(CloudIds(*view).count("rays") + CloudIds(*view).count("mesh_q6"), 0u);
  view->ShowAgvModel(true);
  EXPECT_EQ(CloudIds(*view).count("mesh_agv"), 1u);
}

// The pose fields are degrees and millimetres; text that is not a number reads as 0.
TEST_F(ViewScene, PoseFieldsReachTheView) {
  InstallModels(folder);
  MainWindow window;
  Ui::MainWindow& form = *window.form();
  form.le_camera_roll->setText("90");
  form.le_camera_pitch->setText("x");
  form.le_camera_yaw->setText("0");
  form.le_camera_x->setText("10");
  form.le_camera_y->setText("-20");
  form.le_camera_z->setText("1500");
  ASSERT_TRUE(QMetaObject::invokeMethod(&window, "set_camera_pose"));
  const Eigen::Matrix4f& pose = window.cloudViewer->installPose;
  // A roll of 90° about x gives entry (1,2) = -sin 90° = -1 and entry (2,1) = +1. The pitch field
  // "x" reads as 0, so nothing else turns.
  EXPECT_NEAR(pose(1, 2), -1.0f, 1e-6);
  EXPECT_NEAR(pose(2, 1), 1.0f, 1e-6);
  EXPECT_EQ(pose(0, 3), 10.0f);
  EXPECT_EQ(pose(1, 3), -20.0f);
  EXPECT_EQ(pose(2, 3), 1500.0f);
  // With every model installed, the pose change does not log the vehicle-model warning.
  EXPECT_FALSE(Logged(window.LogLines(), "Failed to obtain AGV model", 1));
}

}  // namespace
