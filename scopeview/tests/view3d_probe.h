// Helpers of the 3-D view's tests: what the visualiser holds (shape ids, line ends and colours, the
// points and colours of a cloud actor, the camera) and a working folder with the view's models.
#pragma once

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QVTKOpenGLNativeWidget.h>

#include <pcl/visualization/pcl_visualizer.h>
#include <vtkCamera.h>
#include <vtkDataArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cloud_viewer.h"
#include "graphics_probe.h"
#include "main_window.h"
#include "shell_support.h"

namespace view3dtest {

using Vec3 = std::array<double, 3>;

inline std::set<std::string> ShapeIds(const CloudViewer& viewer) {
  std::set<std::string> ids;
  for (const auto& entry : *viewer.visualizer->getShapeActorMap()) ids.insert(entry.first);
  return ids;
}

inline std::set<std::string> CloudIds(const CloudViewer& viewer) {
  std::set<std::string> ids;
  for (const auto& entry : *viewer.visualizer->getCloudActorMap()) ids.insert(entry.first);
  return ids;
}

inline vtkDataSet* ShapeData(const CloudViewer& viewer, const std::string& id) {
  const auto shapes = viewer.visualizer->getShapeActorMap();
  const auto it = shapes->find(id);
  if (it == shapes->end()) return nullptr;
  auto* actor = vtkActor::SafeDownCast(it->second);
  return actor != nullptr ? actor->GetMapper()->GetInput() : nullptr;
}

// The two ends of a line shape (empty when there is none).
inline std::vector<Vec3> LineEnds(const CloudViewer& viewer, const std::string& id) {
  std::vector<Vec3> ends;
  vtkDataSet* data = ShapeData(viewer, id);
  if (data == nullptr) return ends;
  for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
    Vec3 point;
    data->GetPoint(i, point.data());
    ends.push_back(point);
  }
  return ends;
}

inline Vec3 ShapeColourOf(const CloudViewer& viewer, const std::string& id) {
  Vec3 colour{-1, -1, -1};
  const auto shapes = viewer.visualizer->getShapeActorMap();
  const auto it = shapes->find(id);
  if (it == shapes->end()) return colour;
  if (auto* actor = vtkActor::SafeDownCast(it->second)) actor->GetProperty()->GetColor(colour.data());
  return colour;
}

// The actor of a cloud or mesh, or nullptr.
inline vtkActor* CloudActor(const CloudViewer& viewer, const std::string& id) {
  const auto clouds = viewer.visualizer->getCloudActorMap();
  const auto it = clouds->find(id);
  return it == clouds->end() ? nullptr : vtkActor::SafeDownCast(it->second.actor);
}

// A point at the origin with the colour.
inline PointT Coloured(uint8_t r, uint8_t g, uint8_t b) {
  PointT point;
  point.r = r, point.g = g, point.b = b, point.a = 255;
  return point;
}

struct ActorPoint {
  Vec3 position;
  std::array<int, 3> rgb;
};

// The points of a cloud actor with their colours (colour -1 where the actor has none).
inline std::vector<ActorPoint> ActorPoints(const CloudViewer& viewer, const std::string& id) {
  std::vector<ActorPoint> points;
  vtkActor* actor = CloudActor(viewer, id);
  if (actor == nullptr) return points;
  vtkDataSet* data = actor->GetMapper()->GetInput();
  vtkDataArray* scalars = data->GetPointData()->GetScalars();
  for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
    ActorPoint point{};
    data->GetPoint(i, point.position.data());
    for (int k = 0; k < 3; ++k) {
      point.rgb[k] = scalars != nullptr && scalars->GetNumberOfComponents() >= 3
                         ? static_cast<int>(scalars->GetComponent(i, k))
                         : -1;
    }
    points.push_back(point);
  }
  return points;
}

struct CameraPose {
  Vec3 position, focal, up;
};

inline CameraPose CameraOf(const CloudViewer& viewer) {
  CameraPose pose;
  viewer.activeCamera->GetPosition(pose.position.data());
  viewer.activeCamera->GetFocalPoint(pose.focal.data());
  viewer.activeCamera->GetViewUp(pose.up.data());
  return pose;
}

inline void ExpectNear(const Vec3& actual, const Vec3& expected, double tolerance, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// Copies the view's model files (scopeview/conf) into the working folder's conf/: all, or those named.
inline void InstallModels(const WorkingFolder& folder, const QStringList& names = {"Q6.stl", "agv.stl"}) {
  QDir(folder.path()).mkpath("conf");
  for (const QString& name : names)
    EXPECT_TRUE(QFile::copy(QString(QZ_MODEL_DIR) + "/" + name, folder.file("conf/" + name))) << name.toStdString();
}

// An XYZ image of a flat wall at distance z seen through a pinhole of focal length f (pixels).
inline cv::Mat WallImage(int rows, int columns, float z, float f) {
  cv::Mat xyz(rows, columns, CV_32FC3);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      xyz.at<cv::Vec3f>(r, c) = cv::Vec3f((c - columns / 2.0f) / f * z, (r - rows / 2.0f) / f * z, z);
    }
  }
  return xyz;
}

// Shows the view and waits (10 s at most) until its render widget has its OpenGL context: only then
// does the widget pass key and mouse events on to the visualiser, or draw.
inline bool Realised(CloudViewer* view) {
  view->resize(800, 600);
  view->show();
  const bool ready = PumpUntil([view] { return view->vtkWidget->isVisible() && view->vtkWidget->isValid(); },
                               std::chrono::seconds(10));
  PinGraphicsDrivers();
  return ready;
}

// Whether the message log holds the text at the level (its colour).
inline bool Logged(const QStringList& lines, const QString& text, int level) {
  const char* colour = level == 0 ? "FFFFFF" : level == 1 ? "FF6300" : level == 2 ? "FF0000" : "12FF12";
  for (const QString& line : lines) {
    if (line.contains(QString("#%1 >").arg(colour)) && line.contains(text.toHtmlEscaped())) return true;
  }
  return false;
}

// A main window with its 3-D view, on the Xvfb screen, in a working folder with the view's models.
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X server";
    InstallModels(folder);
    window = std::make_unique<MainWindow>();
    view = window->cloudViewer;
    ASSERT_TRUE(view->visualizerReady);
  }

  LanguageGuard english{0};
  WorkingFolder folder;
  std::unique_ptr<MainWindow> window;
  CloudViewer* view = nullptr;
};

}  // namespace view3dtest
