// The 3-D view on the Xvfb screen: what the render widget draws, kept as pictures for review.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLWidget>
#include <QVTKOpenGLNativeWidget.h>

#include <memory>

#include "main_window.h"
#include "view3d_probe.h"

namespace {

using namespace view3dtest;

// The widget's picture once it has been drawn on the screen.
QImage Drawn(CloudViewer* view, const QString& name) {
  EXPECT_TRUE(Realised(view));
  QImage picture = view->vtkWidget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(QZ_SCREENSHOT_DIR);
  picture.save(QString(QZ_SCREENSHOT_DIR) + "/" + name);
  return picture;
}

bool Near(QRgb pixel, int r, int g, int b, int tolerance = 3) {
  return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
         std::abs(qBlue(pixel) - b) <= tolerance;
}

// How many pixels of the rectangle have the colour.
int Count(const QImage& picture, const QRect& area, int r, int g, int b) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += Near(picture.pixel(x, y), r, g, b) ? 1 : 0;
  }
  return count;
}

TEST(ViewScreen, WallInFrontOfTheCameraWithItsModels) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X server";
  WorkingFolder folder;
  InstallModels(folder);
  MainWindow window;
  CloudViewer* view = window.cloudViewer;
  ASSERT_TRUE(view->visualizerReady);
  view->ShowCameraModel(1);
  view->UpdateCloudFromImage(WallImage(240, 320, 2000, 500), cv::Mat(), false, false, 0);
  const QImage picture = Drawn(view, "view3d_wall.png");
  ASSERT_FALSE(picture.isNull());
  const int w = picture.width(), h = picture.height();
  EXPECT_TRUE(Near(picture.pixel(5, 5), 13, 13, 13)) << std::hex << picture.pixel(5, 5);
  EXPECT_TRUE(Near(picture.pixel(w - 5, 5), 13, 13, 13));
  // The wall covers the middle: white points on the dark background.
  const QRect middle(w / 2 - 50, h / 2 - 50, 100, 100);
  EXPECT_GT(Count(picture, middle, 255, 255, 255), 100 * 100 / 4);
  // The cyan pyramid's edges, and the grey grid below the wall (y down on the screen).
  EXPECT_GT(Count(picture, picture.rect(), 0, 255, 255), 50);
  EXPECT_GT(Count(picture, QRect(0, h * 3 / 4, w, h / 4), 128, 128, 128), 50);
  EXPECT_EQ(Count(picture, QRect(0, 0, w, h / 5), 128, 128, 128), 0);
}

}  // namespace
