/*
 * Runs scripted start options from a 200 ms timer, which the constructor starts only when an
 * option was given. Each tick may click the button of the device list's first entry, once, and
 * then, for a screenshot, waits until the current camera has streamed enough frames or the tick
 * limit has passed. It then saves a picture of the window, closes the window and exits.
 */
#include "start_options.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include "camera_wrapper.h"
#include "main_window.h"
#include "ui_mainwindow.h"

namespace {

constexpr int kTickMs = 200;
// 60000 / 200 = 300 ticks, so the wait gives up after about 60 s.
constexpr int kLimitTicks = 60 * 1000 / kTickMs;
constexpr uint32_t kFramesBeforePicture = 30;

}  // namespace

StartOptions::StartOptions(MainWindow* window, const QStringList& arguments) : QObject(window), window_(window) {
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--open-first") openFirst_ = true;
    // A trailing --screenshot without a file name is ignored.
    if (arguments[i] == "--screenshot" && i + 1 < arguments.size()) screenshot_ = arguments[++i];
  }
  connect(&timer_, &QTimer::timeout, this, &StartOptions::Tick);
  if (any()) timer_.start(kTickMs);
}

void StartOptions::Tick() {
  ++ticks_;
  QTreeWidget* tree = window_->form()->tree_camera;
  if (openFirst_ && !opened_ && tree->topLevelItemCount() > 0) {
    QTreeWidgetItem* item = tree->topLevelItem(0);
    const auto button = window_->buttonMap.find(item);
    if (button != window_->buttonMap.end()) {
      opened_ = true;
      timer_.stop();  // the click pumps events while the camera opens
      button->second->click();
      timer_.start(kTickMs);
    }
  }
  if (screenshot_.isEmpty()) return;
  const auto camera = window_->cameraMap.find(window_->currentHandle);
  const bool streamed = camera != window_->cameraMap.end() && camera->second->streaming &&
                        camera->second->frame_count >= kFramesBeforePicture;
  // Keeps waiting while the camera has not streamed and the limit is not reached.
  if (!streamed && ticks_ < kLimitTicks) return;
  timer_.stop();
  const bool saved = window_->grab().save(screenshot_, "PNG");
  QMetaObject::invokeMethod(window_, "on_qz_close_clicked");
  // The exit code is 0 only when the picture was saved and the camera streamed.
  QApplication::exit(saved && streamed ? 0 : 1);
}
