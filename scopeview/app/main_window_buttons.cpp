// The push buttons of the parameter groups and application panels: one slot finds the sending
// button in its table and runs its action on the current camera inside an edit transaction.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <opencv2/imgcodecs.hpp>

#include <functional>
#include <utility>

#include "button_texts.h"
#include "camera_wrapper.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

namespace {

// An information box without parent offering Yes and No, No the default: true for Yes.
bool Confirmed(const char* title_zh, const char* title_en, const char* text_zh, const char* text_en) {
  // Anything other than Yes, including closing the box, counts as No.
  return QMessageBox::information(nullptr, LanguageText(title_zh, title_en), LanguageText(text_zh, text_en),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// A modal box without parent whose text the mouse can select.
void ShowSelectableText(const QString& text) {
  // exec blocks in a nested event loop until the box is closed.
  QMessageBox box;
  box.setText(text);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

// A nonzero UiLanguage selects the Chinese text and zero selects the English text.
const char* Pick(const char* chinese, const char* english) { return UiLanguage != 0 ? chinese : english; }

}  // namespace

// Serves every button in the RunButtonAction table. Actions open dialogs and boxes that pump
// events, so editBusy turns away a second click made meanwhile with a message instead of running
// two actions at once.
void MainWindow::PushButton_clicked() {
  const CameraPtr camera = CurrentCamera();
  if (!camera || !camera->opened) return;
  if (editBusy) {
    AddMessageToLabel(LanguageText("上次修改尚未生效!", "Waiting for last operating finish"), 1);
    return;
  }
  editBusy = true;
  // QPointer turns null if the button is deleted while the action runs, which makes the re-enable
  // below skip a deleted widget.
  const QPointer<QPushButton> button = qobject_cast<QPushButton*>(sender());
  if (button) button->setEnabled(false);
  ui_->widget_img_ctrl->setEnabled(false);
  ui_->tabWidget_tool->setCursor(Qt::BusyCursor);
  // A sender that is not a QPushButton runs no action, but the other controls are still disabled
  // and then re-enabled.
  if (button) RunButtonAction(button->objectName(), camera);
  if (button) button->setEnabled(true);
  ui_->widget_img_ctrl->setEnabled(true);
  ui_->tabWidget_tool->setCursor(Qt::ArrowCursor);
  editBusy = false;
}

// Looks up the action by the button's object name; a name with no row does nothing. The lambdas
// capture by reference and run before the array goes out of scope.
void MainWindow::RunButtonAction(const QString& name, const CameraPtr& camera) {
  const std::pair<const char*, std::function<void()>> rows[] = {
      {"pushButton_get_internal", [&] { ShowCalibrationParams(camera); }},
      {"pushButton_get_iostatus", [&] { ShowIoStatus(camera); }},
      {"pushButton_restar", [&] { RestartCamera(camera); }},
      {"btn_factory", [&] { FactoryReset(camera); }},
      {"btnUpgrade", [&] { UpgradeFirmware(camera); }},
      {"pushButton_read_local_filter", [&] { LoadLocalFilterFile(camera); }},
      {"pushButton_save_raw", [&] { SaveRawImage(camera); }},
      {"pushButton_s_tigger", [&] { SoftwareTrigger(camera); }},
      {"pushButton_save_param", [&] { ParameterGroup(camera, true); }},
      {"pushButton_read_param", [&] { ParameterGroup(camera, false); }},
      {"pushButton_save_param_loc", [&] { ParameterFile(camera, true); }},
      {"pushButton_read_param_loc", [&] { ParameterFile(camera, false); }},
      {"pushButton_export_log", [&] { camera->SetStringValue(4002, QString::fromStdString(camera->save_dir) + "camera_log.zip"); }},
      {"btnObstacleDone", [&] { ApplyObstacleConfig(); }},
      {"btnPalletDone", [&] { ApplyPalletConfig(); }},
      {"btnResetPose_2", [&] { ResetPalletForm(); }},
      {"btnVisionDone", [&] { ApplyVisionConfig(); }},
      {"btnResetPose_5", [&] { ReadVisionConfig(); }},
      {"pushButton_upload_map", [&] { UploadMapFile(); }},
      {"pushButton_build_map", [&] { ExportBuildMapData(); }},
      {"pushButton_read_local_obstacle", [&] { LoadLocalObstacleConfig(); }},
      {"btnResetPose_3", [&] { ReadPalletConfig(); }},
      {"pushButton_obs_calib", [&] { RunExtrinsicCalibration(); }},
      {"btnResetPose", [&] { ReadObstacleConfig(true); }},
      {"pushButton_calibration_far", [&] { TeachFar(); }},
      {"pushButton_calibration_near", [&] { TeachNear(); }},
      {"pushButton_calibration_des", [&] { ShowTeachInstructions(); }},
  };
  // The count has to change along with the table, or the build fails.
  static_assert(sizeof(rows) / sizeof(rows[0]) == 27, "one row per button");
  for (const auto& row : rows) {
    // The first matching row runs and ends the search, so each name must appear once.
    if (name == QLatin1String(row.first)) {
      row.second();
      return;
    }
  }
}

// ImgCollection toggles the stream, so it is called only while the stream runs; a stopped camera
// is left alone.
void MainWindow::StopStreamFirst(const CameraPtr& camera) {
  if (camera->streaming) ImgCollection(DeviceItem(camera->handle()));
}

// The button shows the restart text after the close. restartPending, a cleared address and a
// restarted clock then make RefreshCameraTree poll every second until it clears the flag.
void MainWindow::TakeCameraOffline(const CameraPtr& camera) {
  CloseDevice(DeviceItem(camera->handle()), true);
  restartPending = true;
  restartAddress_.clear();
  restartClock_.start();
  SearchDevices();
}

void MainWindow::ShowCalibrationParams(const CameraPtr& camera) {
  // The three blocks are read by id. CalibrationText decides whether they are enough and otherwise
  // supplies the failure text.
  const auto* rgb = static_cast<const CameraIntrinsics*>(camera->GetPtrValue(6013, false));
  const auto* tof = static_cast<const CameraIntrinsics*>(camera->GetPtrValue(6014, false));
  const auto* extrinsics = static_cast<const float*>(camera->GetPtrValue(6007, false));
  QString text, failure;
  if (!CalibrationText(rgb, tof, extrinsics, &text, &failure)) {
    AddMessageToLabel(failure, 1);
    return;
  }
  ShowSelectableText(text);
}

void MainWindow::ShowIoStatus(const CameraPtr& camera) {
  // Both reads pass true as the second argument, unlike the reads in ShowCalibrationParams.
  const QzIntValueInfo inputs = camera->GetIntValue(1533, true);
  const QzIntValueInfo outputs = camera->GetIntValue(1534, true);
  ShowSelectableText(IoStatusText(inputs, outputs));
}

void MainWindow::RestartCamera(const CameraPtr& camera) {
  // The stream is stopped before the command is sent.
  if (!Confirmed("相机重启", "Camera restart", "确认重启相机?", "Are you sure to restart the camera?")) return;
  StopStreamFirst(camera);
  const bool sent = camera->RestartDevice();
  TakeCameraOffline(camera);  // a command that failed still leaves the camera closed
  ShowInfoTip(this, sent ? Pick("请等待相机重启完成!", "Waiting for the camera restart!")
                         : Pick("相机重启指令下发失败!", "Failed to issue camera restart command!"));
}

// Unlike a restart, a failed reset leaves the camera open and listed as it was.
void MainWindow::FactoryReset(const CameraPtr& camera) {
  if (!Confirmed("恢复出厂设置", "Restore factory settings", "确认恢复出厂设置?", "Are you sure to reset settings?")) return;
  StopStreamFirst(camera);
  if (camera->ResetParam()) {
    TakeCameraOffline(camera);
    ShowInfoTip(this, Pick("设置成功请稍后重新打开相机.", "Successfully set, please reopen the camera later."));
  } else {
    ShowInfoTip(this, Pick("恢复出厂设置失败!", "Failed to restore factory settings!"));
  }
}

void MainWindow::UpgradeFirmware(const CameraPtr& camera) {
  // Any file type is accepted; the path is sent to the camera as string value 4003.
  const QString path = QFileDialog::getOpenFileName(this, LanguageText("选择本地文件", "Select local file"),
                                                    QCoreApplication::applicationDirPath(),
                                                    LanguageText("所有文件(*.*)", "All Files(*.*)"));
  if (path.isEmpty()) {
    AddMessageToLabel(LanguageText("未选择文件", "No file selected"), 1);
    return;
  }
  // The stream is stopped only once a file has been chosen, so a cancelled dialog leaves streaming
  // untouched.
  StopStreamFirst(camera);
  if (camera->SetStringValue(4003, path)) {
    TakeCameraOffline(camera);
    ShowInfoTip(this, Pick("升级过程中请勿断电，请稍后重连相机.",
                           "Please do not power off during the upgrade process, please reconnect the camera later"));
  } else {
    ShowInfoTip(this, Pick("升级失败!", "Update failed"));
  }
}

// The file is parsed and sent as compact JSON, so that blanks inside its strings stay; a file
// that is not JSON sends nothing.
void MainWindow::LoadLocalFilterFile(const CameraPtr& camera) {
  const QString path = QFileDialog::getOpenFileName(
      this, LanguageText("选择本地滤波配置文件", "Select local filtering configuration file"),
      QString::fromStdString(camera->params_dir), "JSON(*.json)", nullptr, QFileDialog::DontUseNativeDialog);
  if (path.isEmpty()) {
    AddMessageToLabel(LanguageText("未选择文件", "No file selected"), 1);
    return;
  }
  QFile file(path);
  // A file that cannot be opened gives empty bytes and is reported like non-JSON input.
  const QString text = CompactFilterText(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  if (text.isEmpty()) {
    AddMessageToLabel(LanguageText("错误的 滤波JSON 数据", "Incorrect filtered JSON data"), 1);
  } else if (camera->SetStringValue(4109, text)) {
    AddMessageToLabel(LanguageText("本地滤波配置读取成功", "Local filtering configuration read successfully"), -1);
  }
  // Runs on every path after a file was chosen, including the failure paths.
  ReadFilterConfig(QString(), false);
}

// The second family's raw image is written with the size the camera reports now (read afresh,
// never a cached size that an earlier mode left), and only when that size is known.
void MainWindow::SaveRawImage(const CameraPtr& camera) {
  const std::string name = RawImageName(camera->save_dir, QDateTime::currentDateTime());
  // Every other device type saves through string value 4108 as a .bin file and shows no message
  // here.
  if (camera->device_info.device_type != 5001) {
    camera->SetStringValue(4108, QString::fromStdString(name + ".bin"));
    return;
  }
  void* data = camera->GetPtrValue(6101, false);
  // A size whose read failed is no size.
  const auto read_size = [&camera](int id) {
    // last_error is reset before each read, so an error left by an earlier call is not blamed on
    // this one.
    camera->last_error = 0;
    const int value = camera->GetIntValue(id, true).cur_value;
    return camera->last_error == 0 ? value : 0;
  };
  const int width = read_size(1512);
  const int height = read_size(1513);
  bool written = false;
  if (data != nullptr && width > 0 && height > 0) {
    // The Mat wraps the camera's buffer without copying it, so width × height one-byte pixels must
    // stay valid at data while imwrite runs.
    const cv::Mat image(height, width, CV_8UC1, data);
    try {
      // imwrite can fail by returning false or by throwing; either way the result is "not
      // written".
      written = cv::imwrite(name + ".png", image);
    } catch (const cv::Exception&) {
      written = false;
    }
  }
  if (written) {
    AddMessageToLabel(QString::fromStdString(name) + " save done", 0);
  } else {
    AddMessageToLabel("save failed " + QString::fromStdString(name), 1);
  }
}

void MainWindow::SoftwareTrigger(const CameraPtr& camera) {
  // Starts the stream first when it is stopped; a running stream is left as it is.
  if (!camera->streaming) ImgCollection(DeviceItem(camera->handle()));
  camera->SoftTrigger();
}

void MainWindow::ParameterGroup(const CameraPtr& camera, bool save) {
  // Both boxes carry the factory-reset title.
  if (!Confirmed("恢复出厂设置", "Restore factory settings", save ? "确认保存参数组?" : "确认加载参数组?",
                 save ? "Are you sure to save the parameter group?" : "Are you sure to load the parameter group?")) {
    return;
  }
  // Example: "3" gives group 3, and "abc" gives 0.
  const int group = ui_->comboBox_set_conf->currentText().toInt(nullptr, 10);  // not a number: 0
  if (save) {
    // Saving only sends the group number, so there is nothing to re-read.
    camera->SetIntValue(1075, group);
    return;
  }
  // Loading changes the camera's parameters, so the device state and panels are read again.
  camera->SetIntValue(1076, group);
  RefreshDeviceState();
  RefreshDevicePanels(false);
}

// Both directions use .bin files and start in the application directory. Saving sends the path as
// string value 4009, and loading sends it as 4008.
void MainWindow::ParameterFile(const CameraPtr& camera, bool save) {
  const QString caption = LanguageText("选择本地文件", "Select local file");
  const QString folder = QCoreApplication::applicationDirPath();
  if (save) {
    const QString path =
        QFileDialog::getSaveFileName(this, caption, folder, "BIN(*.bin)", nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) camera->SetStringValue(4009, path);
    return;
  }
  const QString path =
      QFileDialog::getOpenFileName(this, caption, folder, "BIN(*.bin)", nullptr, QFileDialog::DontUseNativeDialog);
  if (!path.isEmpty()) camera->SetStringValue(4008, path);
  // The refresh also runs when the load dialog was cancelled.
  RefreshDeviceState();
  RefreshDevicePanels(false);
}
