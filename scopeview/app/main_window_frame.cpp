// The window frame: view toggles and the image grid, settings toggles, fold, dock and window
// buttons, the tool windows and outside programs, the 3-D view presets, and moving and resizing
// the frameless window.
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>

#include <algorithm>
#include <string>

#include "camera_wrapper.h"
#include "cloud_viewer.h"
#include "cloud_widget.h"
#include "dialog_test.h"
#include "img_label.h"
#include "ip_configure_tool.h"
#include "main_window.h"
#include "protocol.h"
#include "ui_language.h"
#include "ui_mainwindow.h"
#include "viewer_settings.h"

namespace {

// The frameless window's mouse state.
struct FrameState {
  // Set by a press in the title area; moves then drag the window until the left button is
  // released.
  bool dragging = false;
  int edge = 0;  // 0 none, 1-4 corners (top-left, bottom-right, top-right, bottom-left), 5-8 edges (left, bottom, right, top)
  // Global position of the last handled press or move; each move applies only the change since
  // then.
  QPoint last;
};
// One state shared by every MainWindow, held as a function-local static.
FrameState& Frame() {
  static FrameState state;
  return state;
}

// Address the communication tool is made with.
std::string& ProtocolAddress() {
  // Replaced by the current camera's IP on each protocol button press, but read only when the
  // dialog is first built.
  static std::string address = "0.0.0.0:0000";
  return address;
}

// Within 4 pixels either way, a border band 9 pixels wide.
bool Near(int a, int b) { return std::abs(a - b) <= 4; }

// The edge or corner of the window at the global position, by the first match in 1..8; 0 elsewhere.
int EdgeAt(const QPoint& global, const QRect& window) {
  // Corners are tested before edges, so a point near two sides counts as the corner. With the
  // window at (100,100) and 800×600, (102,699) is near left and bottom and gives 4, while
  // (500,699) gives 6.
  const int x = global.x(), y = global.y();
  const int left = window.x(), top = window.y();
  const int right = left + window.width(), bottom = top + window.height();
  if (Near(x, left) && Near(y, top)) return 1;
  if (Near(x, right) && Near(y, bottom)) return 2;
  if (Near(x, right) && Near(y, top)) return 3;
  if (Near(x, left) && Near(y, bottom)) return 4;
  if (Near(x, left)) return 5;
  if (Near(y, bottom)) return 6;
  if (Near(x, right)) return 7;
  if (Near(y, top)) return 8;
  return 0;
}

// Stores a settings byte.
void Store(int index, int value) { ViewerSettings::Instance().SetByte(index, value); }

// Inverts a widget's visibility; answers "show" or "hide" for what it has just become.
QString Fold(QWidget* widget) {
  // The answer is read after the change and names the group_show or group_hide image in the
  // callers.
  widget->setVisible(!widget->isVisible());
  return widget->isVisible() ? "show" : "hide";
}

}  // namespace

// ---- view toggles

void MainWindow::ArrangeViews(QWidget* view, bool show) {
  // Returns at once when the view is already in the asked state; otherwise the grid is rebuilt and
  // the view's visibility is set last.
  if (view == nullptr || view->isVisible() == show) return;
  QList<QWidget*>& views = gridViews_;
  if (show) {
    if (views.contains(view)) {
      views.removeAll(view);
    } else {
      views.append(view);
    }
  } else {
    views.removeAll(view);
  }
  // With three or more views the cloud viewer moves to index 2, which the layout below places at
  // row 0, column 1.
  QWidget* cloud = cloudViewer;
  if (views.size() > 2 && cloud != nullptr && views.contains(cloud)) {
    views.removeAll(cloud);
    views.insert(2, cloud);
  }
  auto* grid = qobject_cast<QGridLayout*>(ui_->scrollAreaWidgetContents->layout());
  if (grid != nullptr) {
    // Items are taken from the front until a non-widget item such as a spacer comes first.
    // Deleting a taken widget item leaves the widget itself alive for re-adding.
    while (grid->count() > 0) {
      QLayoutItem* first = grid->itemAt(0);
      if (first->widget() == nullptr) break;
      delete grid->takeAt(0);
    }
    // Views fill two rows column by column: index 0 at (0,0), 1 at (1,0), 2 at (0,1) and 3 at
    // (1,1).
    for (int i = 0; i < views.size(); ++i) grid->addWidget(views[i], i % 2, i / 2);
  }
  view->setVisible(show);
}

namespace {

// One view toggle: its stream, view, labels and the camera flag that lets its box be used again.
struct ViewToggle {
  // Stream index handed to EnableStream; the callers use 0 for depth, 1 for amp, 2 for RGB and 3
  // for the cloud.
  int kind;
  QCheckBox* box;
  // The stream state to ask for. For depth it also stays true while the cloud box is checked.
  bool wanted;
  QWidget* view;
  QList<QWidget*> labels;
  // Whether the camera reports the stream; the box is re-enabled only when this holds.
  bool supported;
};

}  // namespace

// What a refused stream switch does to the toggle's box.
enum class OnRefusal { kSetNotWanted, kInvert, kIgnore };

// Steps 3 to 7 of a view toggle, for the camera found (or none).
static void RunViewToggle(Ui::MainWindow* ui, MainWindow* window, const CameraPtr& camera, const ViewToggle& toggle,
                          OnRefusal refusal) {
  // A closed or missing camera is not asked, so the box state stands. A refused switch changes the
  // box according to the refusal kind.
  if (camera != nullptr && camera->opened && !camera->EnableStream(toggle.kind, toggle.wanted)) {
    if (refusal == OnRefusal::kInvert) toggle.box->setChecked(!toggle.box->isChecked());
    if (refusal == OnRefusal::kSetNotWanted) toggle.box->setChecked(!toggle.wanted);
  }
  // The layout and labels follow the box after any correction, not the requested state.
  window->ArrangeViews(toggle.view, toggle.box->isChecked());
  for (QWidget* label : toggle.labels) label->setVisible(toggle.box->isChecked());
  // Otherwise the box stays disabled from the caller; only access mode 1 lets it be used again.
  if (camera != nullptr && toggle.supported && camera->access_mode == 1) toggle.box->setEnabled(true);
  // The image control panel is re-enabled whatever the outcome.
  ui->widget_img_ctrl->setEnabled(true);
}

// The box and image controls are disabled before the camera call and re-enabled in RunViewToggle.
void MainWindow::on_checkDepthImg_clicked() {
  ui_->widget_img_ctrl->setEnabled(false);
  ui_->checkDepthImg->setEnabled(false);
  const CameraPtr camera = CurrentCamera();
  // Depth stays wanted while the cloud box is checked, so unchecking depth then only hides the
  // depth view and keeps the stream.
  RunViewToggle(ui_, this, camera,
                {0, ui_->checkDepthImg, ui_->checkDepthImg->isChecked() || ui_->checkTofPoint->isChecked(), depthView,
                 {ui_->labl_d_cur_val, ui_->label_depth_fps}, camera != nullptr && camera->depth_supported},
                OnRefusal::kSetNotWanted);
}

void MainWindow::on_checkAmpImg_clicked() {
  ui_->widget_img_ctrl->setEnabled(false);
  ui_->checkAmpImg->setEnabled(false);
  const CameraPtr camera = CurrentCamera();
  RunViewToggle(ui_, this, camera,
                {1, ui_->checkAmpImg, ui_->checkAmpImg->isChecked(), ampView,
                 {ui_->labl_a_cur_val, ui_->label_amp_fps}, camera != nullptr && camera->amp_supported},
                OnRefusal::kInvert);
}

void MainWindow::on_checkRgb_clicked() {
  ui_->widget_img_ctrl->setEnabled(false);
  ui_->checkRgb->setEnabled(false);
  const CameraPtr camera = CurrentCamera();
  // The RGB value readout is hidden on every toggle, either way, while the fps label follows the
  // box.
  ui_->labl_rgb_cur_val->hide();
  RunViewToggle(ui_, this, camera,
                {2, ui_->checkRgb, ui_->checkRgb->isChecked(), rgbView, {ui_->label_rgb_fps},
                 camera != nullptr && camera->rgb_supported},
                OnRefusal::kInvert);
}

void MainWindow::on_checkTofPoint_clicked() {
  if (cloudViewer == nullptr || !cloudViewer->visualizerReady) return;  // no 3-D view here
  ui_->checkTofPoint->setEnabled(false);
  const CameraPtr camera = CurrentCamera();
  on_checkDepthImg_clicked();  // the depth stream follows the need of the cloud
  // Disabled again because the depth toggle just re-enabled it.
  ui_->widget_img_ctrl->setEnabled(false);
  // A refused cloud stream leaves the box as clicked; the cloud controls and readout follow it.
  RunViewToggle(ui_, this, camera,
                {3, ui_->checkTofPoint, ui_->checkTofPoint->isChecked(), cloudViewer,
                 {ui_->widget_cloud_ctrl, ui_->label_xyz_cur_val}, camera != nullptr && camera->depth_supported},
                OnRefusal::kIgnore);
}

// ---- settings toggles

void MainWindow::on_checkBox_gpu_enable_clicked() {
  const bool checked = ui_->checkBox_gpu_enable->isChecked();
  // A result of 25 adds a library-load message before the general failure message; any nonzero
  // result counts as failure.
  const int result = SqSetGpuEnable(checked);
  if (result == 25) AddMessageToLabel(LanguageText("加载算法库失败", "Load DataFuse Failed"), 2);
  if (result != 0) {
    AddMessageToLabel(LanguageText("设置GPU使能失败", "Setting GPU enable failed"), 2);
  } else {
    AddMessageToLabel(LanguageText("设置GPU使能成功", "Setting GPU enable successful"), -1);
  }
  // The choice is stored even when the switch failed.
  Store(11, checked ? 1 : 0);
}

void MainWindow::on_checkBox_preserve_frames_clicked() {
  const bool checked = ui_->checkBox_preserve_frames->isChecked();
  // Only opened cameras take the new flag; closed ones keep theirs.
  for (const auto& entry : cameraMap) {
    if (entry.second->opened) entry.second->preserve_frames = checked;
  }
  Store(10, checked ? 1 : 0);
}

void MainWindow::on_comboBox_save_mode_currentIndexChanged(int val) {
  // Index -1, sent when the combo is emptied, is not stored.
  if (val >= 0) Store(6, val);
}

void MainWindow::on_comboBox_save_type_currentIndexChanged(int val) {
  if (val >= 0) Store(7, val);
}

void MainWindow::on_comboBox_sdk_log_currentIndexChanged(int val) {
  // Applied and stored for any index, -1 included.
  SqSetInfoOutput(val, false, ViewerSettings::Instance().log_folder().c_str(), 0);
  Store(5, val);
}

void MainWindow::on_spinBox_2d_fps_valueChanged(int val) {
  // Held in 1..60, and the display timer restarts at 1000/fps ms; 30 gives 33 ms and 60 gives 16
  // ms.
  imageFps = std::clamp(val, 1, 60);
  displayTimer.stop();
  displayTimer.start(1000 / imageFps);
  {
    // Writing the clamped value back under a blocker keeps this slot from running again.
    const QSignalBlocker block(ui_->spinBox_2d_fps);
    ui_->spinBox_2d_fps->setValue(imageFps);
  }
  Store(1, imageFps);
}

void MainWindow::on_spinBox_3d_fps_valueChanged(int val) {
  // Same clamp as the 2-D rate, but no timer is restarted; the rate is only kept in cloudFps and
  // the settings.
  cloudFps = std::clamp(val, 1, 60);
  {
    const QSignalBlocker block(ui_->spinBox_3d_fps);
    ui_->spinBox_3d_fps->setValue(cloudFps);
  }
  Store(2, cloudFps);
}

void MainWindow::on_vtk_strong_clicked() {
  if (cloudViewer != nullptr) cloudViewer->strongRefresh = ui_->vtk_strong->isChecked();
  Store(3, ui_->vtk_strong->isChecked() ? 1 : 0);
}

void MainWindow::on_show_camera_stl_stateChanged(int state) {
  // The partial state 1 also shows the model, and the raw state from 0 to 2 is what gets stored.
  if (cloudViewer != nullptr) cloudViewer->ShowCameraModel(state != 0 ? 1 : 0);
  Store(9, state);
}

// ---- fold, dock and window buttons

void MainWindow::on_show_device_list_clicked() {
  // The group image follows the new visibility: group_show.png when shown and group_hide.png when
  // hidden.
  ui_->widget_3->setStyleSheet(QString("#widget_3{border-image:url(./res/group_%1.png);}").arg(Fold(ui_->tree_camera)));
}

void MainWindow::on_show_message_info_clicked() {
  ui_->widget_message->setStyleSheet(
      QString("#widget_message{border-image:url(./res/group_%1.png);}").arg(Fold(ui_->info_listWidget)));
}

void MainWindow::on_toolButton_dev_info_clicked() {
  ui_->widget_8->setStyleSheet(QString("#widget_8{border-image:url(./res/group_%1.png);}").arg(Fold(ui_->tree_camera_prop)));
}

void MainWindow::on_toolButton_ctrl_cam_avg_clicked() { Fold(ui_->widget_cam_avg); }
void MainWindow::on_toolButton_ctrl_img_data_clicked() { Fold(ui_->widget_img_data); }
void MainWindow::on_toolButton_ctrl_img_info_clicked() { Fold(ui_->widget_dynamic_info); }
void MainWindow::on_toolButton_set_dock_show_clicked() { Fold(ui_->dockWidget); }
void MainWindow::on_toolButton_set_dock_show_left_clicked() { Fold(ui_->dockWidget_left); }

void MainWindow::on_qz_max_clicked() {
  if (isMaximized()) {
    showNormal();
  } else {
    showMaximized();
  }
  // After the switch, a maximized window shows the normal_size image and a normal one shows the
  // max_size image.
  const QString size = isMaximized() ? "normal" : "max";
  ui_->qz_max->setStyleSheet(
      QString("#qz_max{border-image:url(./res/%1_size.png);}#qz_max:hover{border-image:url(./res/%1_size_over.png);}")
          .arg(size));
}

void MainWindow::on_qz_help_clicked() {
  // Built once on first use with no parent, then reused.
  if (aboutDialog == nullptr) aboutDialog = new DialogTest;
  aboutDialog->activateWindow();
  aboutDialog->showNormal();
}

void MainWindow::on_pushButton_ip_config_clicked() {
  ipTool->show();
  ipTool->activateWindow();
}

void MainWindow::on_pushButton_load_cloud_clicked() {
  if (cloudWidget == nullptr) cloudWidget = new CloudWidget(this, cloudViewer, nullptr);
  cloudWidget->showNormal();
  cloudWidget->activateWindow();
  cloudWidget->setVisible(true);
}

void MainWindow::on_pushButton_protocol_clicked() {
  const auto it = cameraMap.find(currentHandle);
  if (it != cameraMap.end()) {
    const QzDeviceInfo& info = it->second->device_info;
    // qstrnlen keeps the copy inside the array even if the IP field has no terminating zero.
    ProtocolAddress() = std::string(info.ip, qstrnlen(info.ip, sizeof info.ip));
  }
  // The dialog is built only once, so a later change of address never reaches it.
  if (protocolDialog == nullptr) {
    const std::string& address = ProtocolAddress();
    const size_t colon = address.find(':');
    const std::string ip = address.substr(0, colon);
    // Without a colon the whole text is the ip and the port is 0; a port text that is not a number
    // also gives 0.
    const int port = colon == std::string::npos ? 0 : QString::fromStdString(address.substr(colon + 1)).toInt();
    protocolDialog = new Protocol(ip, port, nullptr);
  }
  protocolDialog->showNormal();
  protocolDialog->activateWindow();
  protocolDialog->setVisible(true);
}

// Images are saved under the saving folder of the settings, relative to the working directory:
// that is the folder opened.
void MainWindow::on_pushButton_dir_clicked() {
  const QString folder = QDir(QString::fromLocal8Bit(ViewerSettings::Instance().img_save_path().c_str())).absolutePath();
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  qInfo().noquote() << "Open directory:" + QDir::toNativeSeparators(folder);
}

// ---- outside programs

bool MainWindow::IsProcessRunning(const QString& name) {
  // The processes' names as a process list shows them: the program of each command line.
  QString listing;
  // Only numeric /proc entries are processes. The program is the first NUL-separated field of its
  // cmdline, cut to a file name, and an empty cmdline adds nothing.
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    pid.toInt(&number);
    if (!number) continue;
    QFile cmdline("/proc/" + pid + "/cmdline");
    if (cmdline.open(QIODevice::ReadOnly)) {
      const QByteArray program = cmdline.readAll().split('\0').value(0);
      if (!program.isEmpty()) listing += QFileInfo(QString::fromLocal8Bit(program)).fileName() + "\n";
    }
  }
  // A case-sensitive substring search of the whole listing.
  return listing.contains(name, Qt::CaseSensitive);
}

namespace {

// Starts an outside program beside the viewer unless it runs already; a missing program gets its
// message and the start is tried all the same (it fails at once).
void StartOutsideProgram(MainWindow* window, const QString& program, const char* running_zh, const char* running_en) {
  // A running program is only reported, not started again.
  if (MainWindow::IsProcessRunning(program)) {
    ShowWarningTip(window, UiLanguage != 0 ? running_zh : running_en);
    return;
  }
  // Looked for beside the viewer's own executable.
  const QString path = QCoreApplication::applicationDirPath() + "/" + program;
  if (!FileReadable(path)) {
    ShowWarningTip(window, UiLanguage != 0 ? "未检测到配置工具，请安装!" : "Configuration tool not detected, please install!");
  }
  // Started detached, so the viewer neither waits for it nor owns it.
  QProcess::startDetached(path, {});
}

}  // namespace

void MainWindow::on_pushButton_netcfg_clicked() {
  StartOutsideProgram(this, "DoVidIdaRave.exe", "网卡配置工具正在运行!", "Local network config tool was running!");
}

void MainWindow::on_pushButton_wireshark_clicked() {
  StartOutsideProgram(this, "ZoZezorarir.exe", "抓包工具正在运行!", "Packet capture tool was running!");
}

// ---- 3-D view presets

void MainWindow::ChangeCloudViewer() {
  // The cloud controls stay disabled while a preset is applied.
  ui_->widget_cloud_ctrl->setEnabled(false);
  const QObject* from = sender();
  const QPushButton* presets[] = {ui_->pushButton_cloud_f, ui_->pushButton_cloud_b, ui_->pushButton_cloud_l,
                                  ui_->pushButton_cloud_r, ui_->pushButton_cloud_o, ui_->pushButton_cloud_u};
  // The sender's place in the array picks the view type: f, b, l, r, o and u give 1 to 6. An
  // unknown sender changes nothing.
  for (int i = 0; i < 6; ++i) {
    if (from == presets[i] && cloudViewer != nullptr) cloudViewer->SetViewType(i + 1);
  }
  ui_->widget_cloud_ctrl->setEnabled(true);
}

// ---- frameless window

namespace {

bool InTitleArea(const Ui::MainWindow* ui, const QPoint& position) {
  const QRect logo = ui->logo_label->frameGeometry().translated(ui->logo_label->pos());
  const QRect top = ui->dockWidget_top->rect().translated(ui->dockWidget_top->pos());
  // A press inside the union of the logo and the top dock area starts a drag.
  return logo.united(top).contains(position);
}

}  // namespace

void MainWindow::mousePressEvent(QMouseEvent* event) {
  FrameState& state = Frame();
  // A press on the border starts a resize, and only a press elsewhere in the title area starts a
  // drag. Full-screen windows do neither.
  if (event->button() == Qt::LeftButton && !isFullScreen()) {
    state.edge = EdgeAt(event->globalPos(), QRect(pos(), size()));
    if (state.edge != 0) {
      state.last = event->globalPos();
    } else if (InTitleArea(ui_, event->pos())) {
      state.dragging = true;
      state.last = event->globalPos();
    }
  }
  QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  FrameState& state = Frame();
  // A maximized window is neither moved nor resized here, and its cursor is left as it is.
  if (!isMaximized()) {
    const QPoint global = event->globalPos();
    if (state.dragging) {
      move(pos() + (global - state.last));
      state.last = global;
    } else if (state.edge != 0) {
      // The delta since the last event moves only the grabbed sides. For bottom edge 6, last y 700
      // and now 710 lowers the bottom by 10.
      const int dx = global.x() - state.last.x(), dy = global.y() - state.last.y();
      QRect frame = frameGeometry();
      switch (state.edge) {
        case 1: frame.setLeft(frame.left() + dx), frame.setTop(frame.top() + dy); break;
        case 2: frame.setRight(frame.right() + dx), frame.setBottom(frame.bottom() + dy); break;
        case 3: frame.setRight(frame.right() + dx), frame.setTop(frame.top() + dy); break;
        case 4: frame.setLeft(frame.left() + dx), frame.setBottom(frame.bottom() + dy); break;
        case 5: frame.setLeft(frame.left() + dx); break;
        case 6: frame.setBottom(frame.bottom() + dy); break;
        case 7: frame.setRight(frame.right() + dx); break;
        case 8: frame.setTop(frame.top() + dy); break;
        default: break;
      }
      // A step is applied only if both sizes stay above the minimum. last is updated anyway, so a
      // refused step's motion is dropped rather than accumulated.
      if (frame.height() > minimumHeight() && frame.width() > minimumWidth()) setGeometry(frame);
      state.last = global;
    }
    // The cursor shows the border under the pointer: diagonal for corners, horizontal for left and
    // right, vertical for top and bottom.
    switch (EdgeAt(global, QRect(pos(), size()))) {
      case 1: case 2: setCursor(Qt::SizeFDiagCursor); break;
      case 3: case 4: setCursor(Qt::SizeBDiagCursor); break;
      case 5: case 7: setCursor(Qt::SizeHorCursor); break;
      case 6: case 8: setCursor(Qt::SizeVerCursor); break;
      default: setCursor(Qt::ArrowCursor); break;
    }
  }
  QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  // Only the left button ends a drag or a resize.
  if (event->button() == Qt::LeftButton) {
    Frame().dragging = false;
    Frame().edge = 0;
  }
  QMainWindow::mouseReleaseEvent(event);
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click in the title area toggles between maximized and normal.
  if (InTitleArea(ui_, event->pos())) on_qz_max_clicked();
  QMainWindow::mousePressEvent(event);
}
