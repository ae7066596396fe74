// Saving frames: the single and continuous save buttons, their end and the single capture.
#include <limits>

#include "camera_wrapper.h"
#include "image_saver.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

namespace {

// The request of the view boxes and cloud settings as they stand now.
Image_data_info SaveRequest(const Ui::MainWindow& form, uint32_t count) {
  Image_data_info info;
  info.save_count = count;
  info.save_rgb = form.checkRgb->isChecked();
  info.save_depth = form.checkDepthImg->isChecked();
  info.save_amplitude = form.checkAmpImg->isChecked();
  info.save_cloud = form.checkTofPoint->isChecked();
  info.cloud_info.unit = form.comboBox_unit->currentIndex() != 0 ? 1 : 0;
  info.cloud_info.binary = form.comboBox_save_type->currentIndex() == 0 ? 1 : 0;
  const int mode = form.comboBox_save_mode->currentIndex();
  info.cloud_info.mode = mode == 0 ? 1 : mode == 1 ? 0 : 2;
  return info;
}

// The open camera of the current device, or none.
CameraPtr OpenCurrentCamera(const std::map<SqHandle, CameraPtr>& cameras, SqHandle handle) {
  const auto it = cameras.find(handle);
  if (it == cameras.end() || !it->second || !it->second->opened) return nullptr;
  return it->second;
}

}  // namespace

void MainWindow::ImgSave() {
  const CameraPtr camera = OpenCurrentCamera(cameraMap, currentHandle);
  if (!camera) return;
  emit saveImageRequest(camera, SaveRequest(*ui_, 1));
}

void MainWindow::ImgMultiSave() {
  const CameraPtr camera = OpenCurrentCamera(cameraMap, currentHandle);
  if (!camera || imageSaver == nullptr) return;
  ui_->pushButton_snap->setText(LanguageText("停止存图", "stop snap"));
  if (continuousSaves > 0) {
    // Running: ask it to stop. Already stopping: a click does not restart it before it has ended.
    imageSaver->stop_flag = true;  // the button reads "stop snap" until the save has ended
    return;
  }
  imageSaver->stop_flag = false;
  ++continuousSaves;
  emit saveImageRequest(camera, SaveRequest(*ui_, std::numeric_limits<uint32_t>::max()));
}

// Only the end of a continuous save returns the button and the saver to idle: a single save that
// ends meanwhile (before, during or after a continuous one) leaves a continuous save running.
void MainWindow::onSavingFinished() {
  if (imageSaver == nullptr) return;
  const uint32_t done = imageSaver->continuous_finished;
  if (done == continuousSeen) return;
  continuousSaves -= static_cast<int>(done - continuousSeen);
  if (continuousSaves < 0) continuousSaves = 0;
  continuousSeen = done;
  ui_->pushButton_snap->setText(LanguageText("开始存图", "start snap"));
  imageSaver->stop_flag = true;
}

void MainWindow::on_pushButton_collect_once_clicked() {
  const auto it = cameraMap.find(currentHandle);
  if (it == cameraMap.end() || !it->second || !it->second->streaming) return;
  it->second->CollectOnce();
}
