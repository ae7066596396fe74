// The device list: the search thread, the tree of found devices with their Open/Close buttons, and
// opening, streaming, closing and switching devices.
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <sys/socket.h>

#include <set>
#include <string>

#include "camera_wrapper.h"
#include "img_label.h"
#include "ip_configure_tool.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

namespace {

// Reads at most the array's size, so a field without a terminating zero is cut at the array's end.
QString DeviceAddress(const QzDeviceInfo& info) { return QString::fromUtf8(info.ip, qstrnlen(info.ip, sizeof info.ip)); }
QString DeviceId(const QzDeviceInfo& info) {
  return QString::fromUtf8(info.cameraid, qstrnlen(info.cameraid, sizeof info.cameraid));
}

// Button texts in both languages; a click or a refresh accepts either, whatever the current language.
constexpr const char* kOpenZh = "打开";
constexpr const char* kOpenEn = "Open";
constexpr const char* kCloseZh = "关闭";
constexpr const char* kCloseEn = "Close";
constexpr const char* kRestartZh = "等待相机重启...";
constexpr const char* kRestartEn = "Restart...";

// Matching both texts lets a button set before a language switch still be recognised.
bool IsEither(const QString& text, const char* chinese, const char* english) {
  return text == QString::fromUtf8(chinese) || text == QString::fromUtf8(english);
}

}  // namespace

// Searches the top-level items linearly for the handle stored under kHandleRole, and returns null
// when no item has it.
QTreeWidgetItem* MainWindow::DeviceItem(SqHandle handle) const {
  for (int i = 0; i < ui_->tree_camera->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ui_->tree_camera->topLevelItem(i);
    if (item->data(0, kHandleRole).toULongLong() == handle) return item;
  }
  return nullptr;
}

void MainWindow::SearchDevices() {
  // The timer stays stopped from the start of a search to the end of its refresh, and for good
  // once the window shuts down.
  if (!searchTimer.isActive() || shuttingDown_) return;
  searchTimer.stop();
  // The previous search emitted its result as its last step: it has ended or is about to.
  if (searchThread_.joinable()) searchThread_.join();
  // The thread only replaces deviceMap under its lock and emits signals. The tree itself is
  // changed in RefreshCameraTree on the GUI thread.
  searchThread_ = std::thread([this]() { DeviceSearchThread(); });
}

void MainWindow::DeviceSearchThread() {
  std::map<SqHandle, QzDeviceInfo> found;
  QzDeviceInfo* list = nullptr;
  int count = 0;
  if (SqGetDeviceList(&list, &count, 4) != 0)
    AddMessageToLabel(LanguageText("获取设备列表失败", "Failed to obtain device list"), 1);
  std::set<std::string> addresses;
  for (int i = 0; i < count && list != nullptr; ++i) {
    const QzDeviceInfo& record = list[i];
    const std::string address(record.ip, qstrnlen(record.ip, sizeof record.ip));
    // A duplicate address is reported, but the record is still stored under its handle, so both
    // devices stay listed.
    if (!addresses.insert(address).second) {
      emit AddMessageToLabelS(UiLanguage != 0 ? QString::fromUtf8("ip重复，请检查相机:%1").arg(DeviceId(record))
                                              : "IP duplicate, please check camera:" + DeviceId(record),
                              2);
    }
    found[record.handle] = record;
  }
  {
    std::lock_guard<std::mutex> lock(deviceMapLock);
    // The whole map is replaced, so a device missing from this search disappears from deviceMap.
    deviceMap = std::move(found);
  }
  emit RefreshCameraTreeS();
}

void MainWindow::RefreshCameraTree() {
  if (shuttingDown_) return;
  std::map<SqHandle, QzDeviceInfo> found;
  {
    std::lock_guard<std::mutex> lock(deviceMapLock);
    // The copy is taken under the lock, so the search thread can write a new map while the tree is
    // updated from this copy.
    found = deviceMap;
  }
  QTreeWidget* tree = ui_->tree_camera;
  for (const auto& entry : found) {
    // Only new handles pass. Each gets a Camera, a tree item holding its handle under kHandleRole,
    // and an Open button that acts according to its current text.
    if (cameraMap.count(entry.first) != 0) continue;
    cameraMap[entry.first] = std::make_shared<Camera>(entry.second, this);
    auto* item = new QTreeWidgetItem(tree);
    item->setText(0, DeviceId(entry.second));
    item->setToolTip(0, DeviceAddress(entry.second));
    item->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(entry.first));
    auto* button = new QPushButton(LanguageText(kOpenZh, kOpenEn));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tree->setItemWidget(item, 1, button);
    buttonMap[item] = button;
    // The button is the connection's context, so the connection ends when the button is deleted.
    connect(button, &QPushButton::clicked, button, [this, item, button]() {
      ui_->tree_camera->setCurrentItem(item);
      const QString text = button->text();
      // Other texts, such as the opening, stream or restart texts, make a click do nothing.
      if (IsEither(text, kOpenZh, kOpenEn)) {
        OpenDevice(item);
      } else if (IsEither(text, kCloseZh, kCloseEn)) {
        CloseDevice(item, false);
      }
    });
    item->setIcon(0, QIcon("./res/camera_close.png"));
  }

  // Handles first: removing a camera below changes the map.
  std::vector<SqHandle> known;
  for (const auto& entry : cameraMap) known.push_back(entry.first);
  for (SqHandle handle : known) {
    const auto camera_it = cameraMap.find(handle);
    if (camera_it == cameraMap.end()) continue;
    const CameraPtr camera = camera_it->second;
    // Opened or initialising cameras are kept even when the last search missed them.
    if (camera->opened || camera->initialising) continue;
    QTreeWidgetItem* item = DeviceItem(handle);
    if (item == nullptr) continue;
    QPushButton* button = buttonMap.count(item) != 0 ? buttonMap[item] : nullptr;
    // The restart text of either language: a language switch while it shows leaves it recognised.
    if (button != nullptr && IsEither(button->text(), kRestartZh, kRestartEn)) {
      // While restartPending is set, the first pass that meets the restart text only clears the
      // flag. A later pass, with the flag clear, turns the text back to Open.
      if (restartPending) {
        restartPending = false;
      } else {
        button->setText(LanguageText(kOpenZh, kOpenEn));
      }
    }
    const auto record = found.find(handle);
    // A closed camera that is no longer listed is removed: its item leaves the tree, both map
    // entries are erased, the item is deleted and the button is deleted later.
    if (record == found.end()) {
      tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
      cameraMap.erase(handle);
      if (button != nullptr) button->deleteLater();
      buttonMap.erase(item);
      delete item;
      continue;
    }
    if (item == tree->currentItem()) ShowDeviceInfo();
    camera->device_info = record->second;
    item->setText(0, DeviceId(record->second));
    item->setToolTip(0, DeviceAddress(record->second));
  }

  ipTool->UpdateDevices(found);
  if (restartPending) {
    bool listed = false;
    for (const auto& entry : found)
      listed = listed || (!restartAddress_.isEmpty() && DeviceAddress(entry.second).section(':', 0, 0) == restartAddress_);
    // The pending state also ends 30000 ms after restartClock_ was started.
    if (listed || (restartClock_.isValid() && restartClock_.hasExpired(30000))) restartPending = false;
  }
  // Polls every second while nothing is found or a restart is pending, and every five seconds
  // otherwise. Restarting the timer here is what lets the next SearchDevices run.
  searchTimer.start(found.empty() || restartPending ? 1000 : 5000);
  if (tree->currentItem() == nullptr) ui_->tree_camera_prop->clear();
}

// Opens the camera of currentHandle; the item only supplies the button text and the icon.
void MainWindow::OpenDevice(QTreeWidgetItem* item) {
  const auto it = cameraMap.find(currentHandle);
  if (it == cameraMap.end() || it->second->opened) return;
  // Tried, never waited for: an open that pumps events may meet a second request here.
  if (openBusy) return;
  openBusy = true;
  const CameraPtr camera = it->second;
  const int frame_mode = ui_->comboBox_frame_method->currentIndex();
  QPushButton* button = buttonMap.count(item) != 0 ? buttonMap[item] : nullptr;
  if (button != nullptr) button->setText(LanguageText("正在打开...", "Opening..."));
  // Privilege 2 is requested at admin or developer level, and 1 at level 0.
  camera->SetPrivilege(accessLevel != 0 ? 2 : 1);
  if (camera->open(frame_mode)) {
    // A successful open starts streaming straight away through ImgCollection.
    ImgCollection(item);
    RefreshDeviceState();
    if (item != nullptr) item->setIcon(0, QIcon("./res/camera_open.png"));
    // The first successful opens count firstOpenPending down, and each of them disables the GPU
    // checkbox.
    if (firstOpenPending > 0) {
      --firstOpenPending;
      ui_->checkBox_gpu_enable->setEnabled(false);
      ui_->scrollAreaWidgetContents->setStyleSheet(
          "#scrollAreaWidgetContents{background-color:#494E59;border:0px solid blue;}");
    }
  } else {
    AddMessageToLabel(LanguageText("打开失败", "Open failed"), 1);
    if (button != nullptr) button->setText(LanguageText(kOpenZh, kOpenEn));
  }
  openBusy = false;
}

// Toggles streaming for the item's camera, or for the tree's current item when item is null. A
// closed camera is ignored.
void MainWindow::ImgCollection(QTreeWidgetItem* item) {
  if (item == nullptr) item = ui_->tree_camera->currentItem();
  if (item == nullptr) return;
  const SqHandle handle = item->data(0, kHandleRole).toULongLong();
  const auto it = cameraMap.find(handle);
  if (it == cameraMap.end() || !it->second->opened) return;
  const CameraPtr camera = it->second;
  const bool current = handle == currentHandle;
  // Controls are disabled only when the camera is the one on display.
  if (current) {
    ui_->tab_4->setEnabled(false);
    ui_->tab->setEnabled(false);
    ui_->widget_img_ctrl->setEnabled(false);
  }
  camera->preserve_frames = ui_->checkBox_preserve_frames->isChecked();
  QPushButton* button = buttonMap.count(item) != 0 ? buttonMap[item] : nullptr;
  const bool was_streaming = camera->streaming;
  if (button != nullptr) {
    button->setText(was_streaming ? LanguageText("正在停流...", "Stopping stream...")
                                  : LanguageText("正在启流...", "Starting stream..."));
  }
  if (was_streaming) {
    camera->stop();
    // After a stop the parameter panels are re-read, and after a start the device panels are.
    RefreshParameterPanels(false);
  } else {
    camera->start();
    RefreshDevicePanels(false);
  }
  // The item and its button may have gone while the call pumped events.
  if (buttonMap.count(item) != 0) buttonMap[item]->setText(LanguageText(kCloseZh, kCloseEn));
  if (camera->streaming && imageFps > 50) {
    AddMessageToLabel(LanguageText("当前帧率过高，可能过度刷新",
                                   "The current frame rate is too high, which may cause excessive refresh"),
                      1);
  }
  if (current) {
    ui_->tab_4->setEnabled(true);
    ui_->tab->setEnabled(true);
    ui_->widget_img_ctrl->setEnabled(true);
    ui_->btn_img_collection->setIcon(QIcon(camera->streaming ? "./res/running.png" : "./res/run.png"));
  }
}

// The restart text is used when is_shutdown is set, which is how TakeCameraOffline calls it.
// Returns false for a null or unknown item.
bool MainWindow::CloseDevice(QTreeWidgetItem* item, bool is_shutdown) {
  if (item == nullptr) return false;
  const auto it = cameraMap.find(item->data(0, kHandleRole).toULongLong());
  if (it == cameraMap.end()) return false;
  const CameraPtr camera = it->second;
  item->setIcon(0, QIcon("./res/camera_close.png"));
  if (buttonMap.count(item) != 0) {
    buttonMap[item]->setText(is_shutdown ? LanguageText(kRestartZh, kRestartEn) : LanguageText(kOpenZh, kOpenEn));
  }
  camera->close();
  RefreshDeviceState();
  // SearchDevices does nothing while a search is already running, because the timer is then
  // stopped.
  SearchDevices();
  // All three views are cleared, even when the closed camera is not the one on display.
  for (ImgLabel* view : {depthView, ampView, rgbView}) {
    if (view != nullptr) view->ClearImage();
  }
  return true;
}

void MainWindow::SwitchDevice(QTreeWidgetItem* item, QTreeWidgetItem*) {
  if (item == nullptr) return;
  const SqHandle handle = item->data(0, kHandleRole).toULongLong();
  // Reselecting the current device does not re-read anything.
  if (handle == currentHandle) return;
  currentHandle = handle;
  RefreshDeviceState();
  RefreshDevicePanels(false);
}

// Reconnects of devices other than the current one are ignored.
void MainWindow::CameraReconnect(SqHandle handle) {
  if (handle != currentHandle) return;
  RefreshDeviceState();
  RefreshDevicePanels(true);
  // In developer mode with a test client connected, one zero byte is sent. MSG_NOSIGNAL keeps a
  // closed peer from raising SIGPIPE.
  if (accessLevel == 2 && testClientSocket > 0) {
    const char zero = 0;
    ::send(testClientSocket, &zero, 1, MSG_NOSIGNAL);
  }
}

void MainWindow::MenuPopup(QPoint pos) {
  QObject* from = sender();
  if (from == ui_->tree_camera) {
    const auto it = cameraMap.find(currentHandle);
    // Only the matching action stays visible: 1000 (close) for an opened camera and 1001 (open)
    // for a closed one. With no current camera, -1 hides both, but the menu is still shown.
    const int wanted = it == cameraMap.end() ? -1 : (it->second->opened ? 1000 : 1001);
    for (QAction* action : deviceMenu->actions()) action->setVisible(action->data().toInt() == wanted);
    deviceMenu->exec(ui_->tree_camera->mapToGlobal(pos));
  } else if (from == ui_->tree_camera_prop) {
    QTreeWidgetItem* current = ui_->tree_camera_prop->currentItem();
    // The information menu opens only over a row that has a value column.
    if (current != nullptr && current->columnCount() > 1) infoMenu->exec(ui_->tree_camera_prop->mapToGlobal(pos));
  }
}
