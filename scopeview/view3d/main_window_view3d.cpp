// The main window's slots of the 3-D view's models: the installation pose fields and the vehicle switch.
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "cloud_viewer.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

void MainWindow::set_camera_pose() {
  // Converts degrees to radians, e.g. 90 becomes about 1.5708. Text that is not a number converts
  // to 0.
  const auto degrees = [](const QLineEdit* edit) { return static_cast<float>(edit->text().toFloat() * M_PI / 180); };
  if (cloudViewer != nullptr) {
    cloudViewer->SetCameraPose(degrees(ui_->le_camera_roll), degrees(ui_->le_camera_pitch), degrees(ui_->le_camera_yaw),
                               ui_->le_camera_x->text().toFloat(), ui_->le_camera_y->text().toFloat(),
                               ui_->le_camera_z->text().toFloat());
    // Checked only after the pose is set, because the viewer's model kind is read right after
    // SetCameraPose.
    if (cloudViewer->agvModelKind == 0) AddMessageToLabel(LanguageText("获取AGV模型失败", "Failed to obtain AGV model"), 1);
  }
  ui_->btnObstacleDone->setStyleSheet("background-color:rgb(166,166,88);");
}

void MainWindow::on_checkBox_show_agv_stateChanged(int status) {
  // Any non-zero state, checked or partially checked, shows the model.
  if (cloudViewer != nullptr) cloudViewer->ShowAgvModel(status != 0);
}
