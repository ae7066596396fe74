// The cursor read-out: the three image views' cursors kept in step, and the values under them.
#include <QLabel>
#include <QString>

#include "camera_wrapper.h"
#include "cloud_viewer.h"
#include "img_label.h"
#include "live_display.h"
#include "main_window.h"
#include "ui_mainwindow.h"

namespace {

// Stores the position truncated toward zero in the view's probe, where UpdateCursorValue later
// reads the pixel under it.
void SetProbe(ImgLabel* view, float x, float y) {
  if (view == nullptr) return;
  view->probe.cursor_x = int(x);
  view->probe.cursor_y = int(y);
}

void Follow(ImgLabel* view, float x, float y) {
  if (view == nullptr) return;
  SetProbe(view, x, y);
  // Also hands the unrounded position to the view itself.
  view->RecvXYonMat(x, y);
}

bool SameSize(ImgLabel* a, ImgLabel* b) {
  if (a == nullptr || b == nullptr) return false;
  // Compares copies of both source images by rows and columns.
  const cv::Mat first = a->CopySourceImage(), second = b->CopySourceImage();
  return first.rows == second.rows && first.cols == second.cols;
}

}  // namespace

// The sender decides which views follow. Depth and amplitude mirror each other, and the colour
// view joins only when its image has the same size, because only then do pixel positions match.
// The cloud viewer moves depth and amplitude.
void MainWindow::StatisNewXYData(float x, float y) {
  const QObject* from = sender();
  bool colour_follows = false;
  if (from != nullptr && from == depthView) {
    SetProbe(depthView, x, y);
    Follow(ampView, x, y);
    colour_follows = SameSize(rgbView, depthView);
  } else if (from != nullptr && from == ampView) {
    SetProbe(ampView, x, y);
    Follow(depthView, x, y);
    colour_follows = SameSize(rgbView, ampView);
  } else if (from != nullptr && from == rgbView) {
    SetProbe(rgbView, x, y);
    if (SameSize(rgbView, depthView)) {
      Follow(depthView, x, y);
      Follow(ampView, x, y);
    }
  } else if (from != nullptr && from == cloudViewer) {
    Follow(depthView, x, y);
    Follow(ampView, x, y);
    colour_follows = SameSize(rgbView, depthView);
  } else {
    // An unknown sender changes nothing and updates no read-out.
    return;
  }
  if (colour_follows) Follow(rgbView, x, y);

  const CameraPtr camera = CurrentCamera();
  if (camera == nullptr || !camera->opened) return;
  if (ui_->checkDepthImg->isChecked() && depthView != nullptr) {
    UpdateCursorValue(depthView->CopySourceImage(), depthView->probe);
    // The value is cast to unsigned and right-aligned in width 4; for example, 37 gives "DEP:
    // 37".
    ui_->labl_d_cur_val->setText(QString("DEP: %1").arg(uint(depthView->probe.cursor_value), 4));
  }
  if (ui_->checkAmpImg->isChecked() && ampView != nullptr) {
    UpdateCursorValue(ampView->CopySourceImage(), ampView->probe);
    ui_->labl_a_cur_val->setText(QString("AMP: %1").arg(uint(ampView->probe.cursor_value), 4));
  }
  if (ui_->checkTofPoint->isChecked() && depthView != nullptr) {
    // The 3D point is read at the depth probe's integer position.
    const std::array<float, 3> point = camera->get_point_val(depthView->probe.cursor_x, depthView->probe.cursor_y);
    ui_->label_xyz_cur_val->setText(
        QString::asprintf("x:%7.1f y:%7.1f z:%7.1f", double(point[0]), double(point[1]), double(point[2])));
  }
}
