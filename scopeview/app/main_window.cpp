/*
 * Builds and wires the viewer's main window. The constructor registers the types that queued
 * connections carry, fits the window to a small screen and creates the IP tool. It then installs
 * event filters, maps feature ids to caption labels and connects the timers, before running
 * InitApi, InitView and a first device-state refresh and starting the log and search timers and
 * the saver thread. InitView creates the image and point-cloud views and restores display options
 * from settings bytes, and ConnectSignals routes the editors of seven parameter groups to one slot
 * per widget type. ShowLog, driven by a 200 ms timer, copies the message log into the panel and
 * widens the right dock to fit the current page. Shutdown runs through on_qz_close_clicked and the
 * destructor, which stop the timers, close cameras and join threads before the members go.
 */
#include "main_window.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegExpValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTextCodec>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <string>

#include "calib_result.h"
#include "camera_wrapper.h"
#include "cloud_viewer.h"
#include "cloud_widget.h"
#include "dialog_test.h"
#include "image_saver.h"
#include "img_label.h"
#include "ip_configure_tool.h"
#include "protocol.h"
#include "strip_flow.h"
#include "vision_location_widgets.h"
#include "ui_language.h"
#include "ui_mainwindow.h"
#include "viewer_settings.h"

namespace {

// Which caption label names which feature.
struct FeatureLabel {
  // Feature id, used as the key of paramLabelMap.
  int id;
  // Pointer to the Ui::MainWindow member that holds the caption label; the constructor resolves it
  // against ui_.
  QLabel* Ui::MainWindow::*label;
};
// A repeated id would leave only its last label in paramLabelMap, since each entry is assigned in
// turn.
constexpr FeatureLabel kFeatureLabels[] = {
    {1045, &Ui::MainWindow::label_5},   {3015, &Ui::MainWindow::label_4},   {1520, &Ui::MainWindow::label_120},
    {3012, &Ui::MainWindow::label_72},  {1054, &Ui::MainWindow::label_73},  {1051, &Ui::MainWindow::label_69},
    {1052, &Ui::MainWindow::label_68},  {1511, &Ui::MainWindow::label_102}, {3013, &Ui::MainWindow::label_2},
    {3014, &Ui::MainWindow::label_3},   {1077, &Ui::MainWindow::label_8},   {1025, &Ui::MainWindow::label_9},
    {3018, &Ui::MainWindow::label_28},  {1751, &Ui::MainWindow::label_233}, {3007, &Ui::MainWindow::label_29},
    {1062, &Ui::MainWindow::label_106}, {1027, &Ui::MainWindow::label_218}, {3019, &Ui::MainWindow::label_118},
    {3006, &Ui::MainWindow::label_116}, {1036, &Ui::MainWindow::label_115}, {1037, &Ui::MainWindow::label_130},
    {1038, &Ui::MainWindow::label_160}, {1005, &Ui::MainWindow::label_65},  {1001, &Ui::MainWindow::label_43},
    {1002, &Ui::MainWindow::label_44},  {1738, &Ui::MainWindow::label_231}, {1023, &Ui::MainWindow::label_52},
    {1024, &Ui::MainWindow::label_53},  {1021, &Ui::MainWindow::label_54},  {1022, &Ui::MainWindow::label_55},
    {1510, &Ui::MainWindow::label_105}, {1061, &Ui::MainWindow::label_107}, {1501, &Ui::MainWindow::label_108},
    {1502, &Ui::MainWindow::label_109}, {1701, &Ui::MainWindow::label_110}, {3004, &Ui::MainWindow::label_6},
    {3005, &Ui::MainWindow::label_7},   {1011, &Ui::MainWindow::label_25},  {1012, &Ui::MainWindow::label_26},
    {1013, &Ui::MainWindow::label_17},  {1014, &Ui::MainWindow::label_18},  {1094, &Ui::MainWindow::label_175},
    {2008, &Ui::MainWindow::label_222}, {1090, &Ui::MainWindow::label_34},  {2001, &Ui::MainWindow::label_35},
    {1091, &Ui::MainWindow::label_144}, {1092, &Ui::MainWindow::label_145}, {1093, &Ui::MainWindow::label_146},
    {1095, &Ui::MainWindow::label_230}, {1530, &Ui::MainWindow::label_162}, {1531, &Ui::MainWindow::label_163},
    {1532, &Ui::MainWindow::label_220}, {1072, &Ui::MainWindow::label_165}, {1074, &Ui::MainWindow::label_167},
    {1073, &Ui::MainWindow::label_168}, {1066, &Ui::MainWindow::label_166}, {3021, &Ui::MainWindow::label_221},
    {3020, &Ui::MainWindow::label_124}, {1069, &Ui::MainWindow::label_99},  {1075, &Ui::MainWindow::label_161},
    {3106, &Ui::MainWindow::label_111}, {1503, &Ui::MainWindow::label_112}, {4010, &Ui::MainWindow::label_213},
    {1070, &Ui::MainWindow::label_117},
};
// Pins the table at 64 entries, so adding or removing a pair also means changing this count.
static_assert(sizeof(kFeatureLabels) / sizeof(kFeatureLabels[0]) == 64, "one caption per listed feature");

// A settings byte read as a signed value and clamped to a refresh rate.
int RateOf(uint8_t byte) { return std::clamp(static_cast<int>(static_cast<int8_t>(byte)), 1, 60); }

// Every descendant of parent of type T, in the order findChildren gives.
template <typename T>
QList<T*> Descendants(QWidget* parent) {
  // findChildren searches recursively, so widgets nested inside containers are included.
  return parent->findChildren<T*>();
}

}  // namespace

// The saver is created before the form and moved to saverThread at once. That thread is started
// only at the very end, after InitView has given the saver its viewer and window.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui_(new Ui::MainWindow) {
  imageSaver = new ImageSaver;
  ui_->setupUi(this);
  // Types that queued connections carry, before the first connection that carries them.
  qRegisterMetaType<CameraPtr>("CameraPtr");
  qRegisterMetaType<Image_data_info>("Image_data_info");
  // Living in saverThread makes the saveImageRequest connection made in ConnectSignals a queued
  // one, so saving runs off the GUI thread.
  imageSaver->moveToThread(&saverThread);

  // A screen smaller than the form: the window takes the whole available area and the docks shrink.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // On a screen smaller than the form, the window is fixed to the available area, and the
  // parameter label, message area and dock get fixed sizes so the rest still fits.
  if (screen.width() < width() || screen.height() < height()) {
    ui_->label_param_info->setMinimumWidth(160);
    ui_->scrollArea_2->setFixedHeight(120);
    ui_->dockWidget->setFixedWidth(190);
    setMinimumSize(screen.width(), screen.height());
    setFixedSize(screen.width(), screen.height());
  }
  // Offsets the window by half the spare room; a window fixed to the screen size lands at the
  // origin.
  move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  // The process's texts are UTF-8 on this platform (file names and log lines included).
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
  // SqHandle travels as qulonglong and is registered under its own name for queued connections.
  qRegisterMetaType<qulonglong>("SqHandle");
  qRegisterMetaType<CalibType>("CalibType");
  qRegisterMetaType<std::string>("std::string");

  // The IP tool has no parent and is a separate top-level window, so the destructor deletes it
  // explicitly.
  ipTool = new IpConfigureTool;
  connect(ipTool, &IpConfigureTool::ChangeIpConfig, this, &MainWindow::ModifyIp);

  // Every spin box and combo box, the tool pages' labels and the listed line edits send their
  // events through this window's eventFilter first.
  for (QAbstractSpinBox* box : Descendants<QAbstractSpinBox>(this)) box->installEventFilter(this);
  for (QComboBox* box : Descendants<QComboBox>(this)) box->installEventFilter(this);
  for (QLabel* label : Descendants<QLabel>(ui_->tabWidget_tool)) label->installEventFilter(this);
  QLineEdit* const help_edits[] = {
      ui_->edt_ob_x2,     ui_->edt_ob_x1,      ui_->edt_ob_x0,     ui_->edt_ob_y2,     ui_->edt_ob_y1,
      ui_->edt_ob_z2,     ui_->edt_ob_z1,      ui_->edt_ob_x2_2,   ui_->le_camera_roll, ui_->le_camera_pitch,
      ui_->le_camera_yaw, ui_->le_camera_x,    ui_->le_camera_y,   ui_->le_camera_z,   ui_->edt_ob0_xmin,
      ui_->edt_ob0_xmax,  ui_->edt_ob0_ymin,   ui_->edt_ob0_ymax,  ui_->edt_ob0_zmin,  ui_->edt_ob0_zmax,
      ui_->edt_ob1_xmin,  ui_->edt_ob1_xmax,   ui_->edt_ob1_ymin,  ui_->edt_ob1_ymax,  ui_->edt_ob1_zmin,
      ui_->edt_ob1_zmax,  ui_->edt_ob2_xmin,   ui_->edt_ob2_xmax,  ui_->edt_ob2_ymin,  ui_->edt_ob2_ymax,
      ui_->edt_ob2_zmin,  ui_->edt_ob2_zmax};
  for (QLineEdit* edit : help_edits) edit->installEventFilter(this);

  // Resolves each member pointer against this form to fill paramLabelMap.
  for (const FeatureLabel& entry : kFeatureLabels) paramLabelMap[entry.id] = ui_->*entry.label;

  // AutoConnection delivers a reconnect request emitted from another thread to CameraReconnect in
  // the GUI thread.
  connect(this, &MainWindow::CameraReconnectS, this, &MainWindow::CameraReconnect);
  // Scrolling the message panel away from its end stops the following; back at the end it resumes.
  QScrollBar* bar = ui_->scrollArea_2->verticalScrollBar();
  // logFollowEnd is true only while the bar sits at its maximum; ShowLog reads it to decide
  // whether to jump to the newest line.
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { logFollowEnd = bar->maximum() == value; });
  // searchTimer runs SearchDevices every second, displayTimer redraws images at imageFps, and
  // logTimer refreshes the message panel every 200 ms.
  connect(&searchTimer, &QTimer::timeout, this, &MainWindow::SearchDevices);
  connect(&displayTimer, &QTimer::timeout, this, &MainWindow::ShowImg);
  connect(&logTimer, &QTimer::timeout, this, &MainWindow::ShowLog);
  ui_->tree_camera->setColumnWidth(0, 180);
  ui_->tree_camera->setColumnWidth(1, 45);

  // A nonzero UiLanguage picks the first text, as it does in the menus below.
  if (!ViewerSettings::Instance().writable()) {
    ShowWarningTip(this, UiLanguage != 0 ? "配置文件无法写入，请检查权限或使用管理员打开!"
                                         : "The configuration file cannot be written. Please check your "
                                           "permissions or use an administrator to open it!");
  }
  // InitApi reports a failure only to the message log, and construction continues either way.
  InitApi();
  InitView();
  // The information strips wrap rather than widen the window.
  new StripFlow(ui_->widget_nop2, ui_->gridLayout_nop2,
                {ui_->widget_ctrl_img_info, ui_->widget_ctrl_img_data, ui_->widget_ctrl_cam_avg});
  RefreshDeviceState();
  logTimer.start(200);
  searchTimer.start(1000);
  if (aboutDialog == nullptr) aboutDialog = new DialogTest;
  AddMessageToLabel(QString::fromUtf8(SqGetApiVersion()), 0);
  ApplyLanguage();
  // Started last, once InitView has set the saver's viewer and window pointers.
  saverThread.start(QThread::InheritPriority);
}

// Passes settings byte 5, read as signed, as the SDK log level together with the log folder. A
// nonzero result is logged with its error string and gives false; the version and level are logged
// in every case.
bool MainWindow::InitApi() {
  const int level = static_cast<int8_t>(ViewerSettings::Instance().GetByte(5));
  const int result = SqSetInfoOutput(level, false, ViewerSettings::Instance().log_folder().c_str(), 0);
  if (result != 0)
    AddMessageToLabel(LanguageText("初始化api失败: ", "Init Api failed: ") + QString::fromUtf8(SqGetErrorString(result)), 2);
  AddMessageToLabel("Api Version: " + QString::fromUtf8(SqGetApiVersion()), 0);
  AddMessageToLabel("Api Log Level: " + QString::number(level), 0);
  return result == 0;
}

// Creates the three image views and the cloud viewer, the context menus and the connections. It
// then restores display options from settings bytes 1–3 and 5–11, writes the corrected values
// back, and steps the tool pages through GroupChecked.
void MainWindow::InitView() {
  ViewerSettings& settings = ViewerSettings::Instance();
  ui_->dockWidget->hide();
  ui_->label_21->show();
  ui_->tabWidget_obs_box_2->hide();
  CreateImageView(depthView, "Dep");
  CreateImageView(ampView, "Amp");
  CreateImageView(rgbView, "Rgb");

  // The saver keeps raw pointers to the viewer and to this window. The destructor deletes the
  // saver before either of them.
  cloudViewer = new CloudViewer(this, 0, nullptr);
  imageSaver->viewer = cloudViewer;
  imageSaver->window = this;
  connect(cloudViewer, &CloudViewer::StatisNewXYData, this, &MainWindow::StatisNewXYData);
  if (!cloudViewer->cameraModelLoaded) AddMessageToLabel(LanguageText("未能找到相机模型", "Unable to find camera model"), 1);
  if (!cloudViewer->visualizerReady) {
    AddMessageToLabel(LanguageText("VTK加载失败，点云将无法显示，请检查显卡配置与显卡驱动",
                                   "VTK loading failed, point cloud will not be displayed, please check the graphics "
                                   "card configuration and graphics card driver"),
                      2);
  }

  // Action ids 1000 and 1001 go on the device tree's menu and 1002 on the property tree's menu;
  // MenuPopup serves both trees.
  deviceMenu = new QMenu(ui_->tree_camera);
  infoMenu = new QMenu(ui_->tree_camera_prop);
  deviceMenu->setStyleSheet("color:white");
  AddMenuAction(deviceMenu, UiLanguage != 0 ? "关闭" : "Close", 1000);
  AddMenuAction(deviceMenu, UiLanguage != 0 ? "打开" : "Open", 1001);
  AddMenuAction(infoMenu, UiLanguage != 0 ? "复制" : "Copy", 1002);
  connect(ui_->tree_camera, &QWidget::customContextMenuRequested, this, &MainWindow::MenuPopup);
  connect(ui_->tree_camera_prop, &QWidget::customContextMenuRequested, this, &MainWindow::MenuPopup);
  ConnectSignals();

  // Bytes in the order they are read (a short blob is extended to 12 bytes on the first read).
  uint8_t byte[12] = {};
  for (int index : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11}) byte[index] = settings.GetByte(index);

  // RateOf reads the byte as signed and clamps it to 1–60: 0 gives 1, 25 gives 25, and 200 (−56 as
  // signed) gives 1. The display period is then 1000 / rate ms, so 25 gives 40 ms.
  imageFps = RateOf(byte[1]);
  displayTimer.stop();
  displayTimer.start(1000 / imageFps);
  {
    // Blocked so that setting the restored value does not reach the spin box's change handlers
    // during start-up.
    const QSignalBlocker block(ui_->spinBox_2d_fps);
    ui_->spinBox_2d_fps->setValue(imageFps);
  }
  // Writes the clamped value back, so an out-of-range stored byte is corrected on disk.
  settings.SetByte(1, imageFps);

  cloudFps = RateOf(byte[2]);
  {
    const QSignalBlocker block(ui_->spinBox_3d_fps);
    ui_->spinBox_3d_fps->setValue(cloudFps);
  }
  settings.SetByte(2, cloudFps);

  // A nonzero byte only ever checks the box, and a zero byte leaves the form's default. The stored
  // byte then follows the box's actual state.
  if (byte[3] != 0) ui_->vtk_strong->setChecked(true);
  cloudViewer->strongRefresh = ui_->vtk_strong->isChecked();
  settings.SetByte(3, ui_->vtk_strong->isChecked() ? 1 : 0);

  {
    const QSignalBlocker block(ui_->comboBox_sdk_log);
    // Blocked so that the index change does not reach the combo's change handlers; the two save
    // combos below are not blocked.
    ui_->comboBox_sdk_log->setCurrentIndex(byte[5]);
  }
  ui_->comboBox_save_mode->setCurrentIndex(byte[6]);
  ui_->comboBox_save_type->setCurrentIndex(byte[7]);

  // Checking the box runs its state slot, which stores 2; the byte stored here is the state itself.
  if (byte[9] != 0) ui_->show_camera_stl->setChecked(true);
  ui_->comboBox_reg_type->setCurrentIndex(2);
  cloudViewer->ShowCameraModel(ui_->show_camera_stl->isChecked() ? 1 : 0);
  settings.SetByte(9, ui_->show_camera_stl->isChecked() ? 1 : 0);

  if (byte[10] != 0) ui_->checkBox_preserve_frames->setChecked(true);
  // click() toggles the box and emits clicked, so its handlers run just as for a user click.
  if (byte[11] != 0) ui_->checkBox_gpu_enable->click();

  const QPixmap admin("./res/admin.png");
  ui_->pushButton_switch_admin->setCursor(QCursor(admin, -1, -1));
  setWindowIcon(QIcon("./res/title.png"));
  deviceMenu->setStyleSheet("color:white;");
  infoMenu->setStyleSheet("color:white;");
  ui_->btn_one_save->setIcon(QIcon("./res/coll_one.png"));
  // Empty title widgets hide the three docks' title bars.
  for (QDockWidget* dock : {ui_->dockWidget_top, ui_->dockWidget_left, ui_->dockWidget})
    dock->setTitleBarWidget(new QWidget(dock));
  ui_->tabWidget_tool->tabBar()->hide();
  ui_->tree_camera_prop->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
  for (QLineEdit* edit : {ui_->lineEdit_3d_reg_addr, ui_->lineEdit_3d_reg_val}) {
    QPalette palette = edit->palette();
    palette.setBrush(QPalette::Active, QPalette::WindowText, QBrush(QColor("#043c58"), Qt::SolidPattern));
    edit->setPalette(palette);
  }

  // Makes each page current in turn and runs GroupChecked on it, ending on page 0 so the first
  // page is shown.
  for (int tab : {2, 1, 0}) {
    ui_->tabWidget_tool->setCurrentIndex(tab);
    GroupChecked();
  }
  on_pushButton_switch_admin_clicked();
  ui_->widget_cam_avg->hide();
}

// Collects the editors of seven parameter groups by type and connects each type to one shared
// slot. Line edits get a validator that accepts one or more letters, digits or underscores. All
// collected editors take focus only by click, so tabbing skips them.
void MainWindow::ConnectSignals() {
  // The editors of the seven parameter groups, each list in the groups' order.
  QList<QLineEdit*> line_edits;
  QList<QAbstractSpinBox*> spin_boxes;  // QSpinBox only
  QList<QCheckBox*> check_boxes;
  QList<QComboBox*> combo_boxes;
  QList<QPushButton*> push_buttons;
  QList<QDoubleSpinBox*> double_boxes;
  auto* validator = new QRegExpValidator(QRegExp("^[0-9a-zA-Z_]{1,}$", Qt::CaseSensitive), this);
  for (QWidget* group : {static_cast<QWidget*>(ui_->gb_rgb_ctrl), static_cast<QWidget*>(ui_->gb_tof_ctrl),
                         static_cast<QWidget*>(ui_->group_filter), static_cast<QWidget*>(ui_->gb_camera_ctrl),
                         static_cast<QWidget*>(ui_->widget_alg_base), static_cast<QWidget*>(ui_->widget_tigger),
                         static_cast<QWidget*>(ui_->widget_hard_interface)}) {
    QList<QWidget*> collected;
    for (QLineEdit* edit : group->findChildren<QLineEdit*>()) {
      // Spin boxes hold an internal line edit with this object name. Skipping it keeps spin boxes
      // out of the validator and out of the line-edit slot.
      if (edit->objectName() == "qt_spinbox_lineedit") continue;
      edit->setValidator(validator);
      line_edits << edit;
      collected << edit;
    }
    // The comma operator appends each box to both lists in one statement.
    for (QSpinBox* box : group->findChildren<QSpinBox*>()) spin_boxes << box, collected << box;
    for (QCheckBox* box : group->findChildren<QCheckBox*>()) check_boxes << box, collected << box;
    for (QComboBox* box : group->findChildren<QComboBox*>()) combo_boxes << box, collected << box;
    for (QPushButton* button : group->findChildren<QPushButton*>()) push_buttons << button, collected << button;
    for (QDoubleSpinBox* box : group->findChildren<QDoubleSpinBox*>()) double_boxes << box, collected << box;
    for (QWidget* widget : collected) widget->setFocusPolicy(Qt::ClickFocus);
  }
  // These buttons and the check boxes below lie outside the seven groups. They join the shared
  // slots but keep their focus policy.
  push_buttons << ui_->widget_bizhang->findChildren<QPushButton*>() << ui_->widget_bizhang_2->findChildren<QPushButton*>();
  push_buttons << ui_->btnVisionDone << ui_->btnResetPose_5 << ui_->pushButton_upload_map << ui_->pushButton_build_map
               << ui_->pushButton_export_log;
  check_boxes << ui_->checkBox_location << ui_->checkBox_location_debug << ui_->checkBox_build
              << ui_->checkBox_pallte_more << ui_->checkBox_vision_local;

  connect(this, &MainWindow::RefreshCameraTreeS, this, &MainWindow::RefreshCameraTree);
  connect(this, &MainWindow::AddMessageToLabelS, this, &MainWindow::AddMessageToLabel);
  connect(ui_->btn_one_save, &QPushButton::clicked, this, &MainWindow::ImgSave);
  connect(ui_->pushButton_snap, &QPushButton::clicked, this, &MainWindow::ImgMultiSave);
  connect(this, &MainWindow::saveImageRequest, imageSaver, &ImageSaver::saveImage);
  connect(imageSaver, &ImageSaver::finished, this, &MainWindow::onSavingFinished);
  connect(ui_->btn_refresh, &QPushButton::clicked, this, &MainWindow::SearchDevices);
  connect(ui_->toolButton_all_hide, &QToolButton::clicked, this, [this]() { GroupChecked(); });
  connect(ui_->toolButton_all_show, &QToolButton::clicked, this, [this]() { GroupChecked(); });
  connect(ui_->btn_img_collection, &QPushButton::clicked, this, [this]() { ImgCollection(); });
  for (QSpinBox* box : {ui_->spinBox_depth_min, ui_->spinBox_depth_max, ui_->spinBox_amp_min, ui_->spinBox_amp_max})
    connect(box, &QSpinBox::editingFinished, this, &MainWindow::edit_image_ctrl);
  connect(ui_->tree_camera, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OpenDevice(item); });
  connect(ui_->tree_camera, &QTreeWidget::currentItemChanged, this, &MainWindow::SwitchDevice);
  // A check box reports its new state to CheckBox_clicked as 1 or 0.
  for (QCheckBox* box : check_boxes)
    connect(box, &QCheckBox::clicked, this, [this](bool checked) { CheckBox_clicked(checked ? 1 : 0); });
  for (QPushButton* button : push_buttons) connect(button, &QPushButton::clicked, this, &MainWindow::PushButton_clicked);
  for (QAbstractSpinBox* box : spin_boxes)
    connect(box, &QAbstractSpinBox::editingFinished, this, &MainWindow::SpinBox_editingFinished);
  for (QLineEdit* edit : line_edits) connect(edit, &QLineEdit::editingFinished, this, &MainWindow::LineEdit_editingFinished);
  for (QDoubleSpinBox* box : double_boxes)
    connect(box, &QDoubleSpinBox::editingFinished, this, &MainWindow::DbSpinBox_editingFinished);
  // currentIndexChanged fires on programmatic changes too, unlike the clicked and editingFinished
  // signals used for the other types, which is why InitView blocks it while restoring.
  for (QComboBox* box : combo_boxes)
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::ComboBox_currentIndexChanged);
  for (QLineEdit* edit : {ui_->le_camera_roll, ui_->le_camera_pitch, ui_->le_camera_yaw, ui_->le_camera_x,
                          ui_->le_camera_y, ui_->le_camera_z})
    connect(edit, &QLineEdit::editingFinished, this, &MainWindow::set_camera_pose);
  for (QLineEdit* edit : ui_->widget_obs_box->findChildren<QLineEdit*>())
    connect(edit, &QLineEdit::editingFinished, this, &MainWindow::SetSquareObstacle);
  for (QLineEdit* edit : ui_->tabWidget_obs_box_2->findChildren<QLineEdit*>())
    connect(edit, &QLineEdit::editingFinished, this, &MainWindow::SetSquareFreeObstacle);
  // valueChanged fires on every step, so sector edits are sent at once; the four height boxes also
  // run CheckSectorObstacle when their editing finishes.
  for (QDoubleSpinBox* box : ui_->widget_obs_sector->findChildren<QDoubleSpinBox*>())
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &MainWindow::SetSectorObstacle);
  for (QDoubleSpinBox* box : {ui_->doubleSpinBox_obs_sector_war_minz, ui_->doubleSpinBox_obs_sector_war_maxz,
                              ui_->doubleSpinBox_obs_sector_dan_minz, ui_->doubleSpinBox_obs_sector_dan_maxz})
    connect(box, &QDoubleSpinBox::editingFinished, this, &MainWindow::CheckSectorObstacle);
  for (QPushButton* button : ui_->widget_cloud_ctrl->findChildren<QPushButton*>())
    connect(button, &QPushButton::clicked, this, &MainWindow::ChangeCloudViewer);
  for (QPushButton* button : {ui_->pushButton_alg, ui_->pushButton_other, ui_->pushButton_tool_show})
    connect(button, &QPushButton::clicked, this, &MainWindow::MainButton);
}

// Only appends to messageLog_; the panel shows the text at the next ShowLog tick.
void MainWindow::AddMessageToLabel(const QString& text, int level) { messageLog_.Add(text, level); }

// Skips the whole tick when TryPanelText cannot get the lines, so the panel and dock stay
// unchanged until the next 200 ms tick.
void MainWindow::ShowLog() {
  QString text;
  if (!messageLog_.TryPanelText(logMaxShown, &text)) return;  // a writer holds the lines: next tick
  ui_->info_listWidget->setText(text);
  if (logFollowEnd) {
    QScrollBar* bar = ui_->scrollArea_2->verticalScrollBar();
    bar->setValue(bar->maximum());
  }
  // Widen the right dock until the current page needs no horizontal scroll bar: by what the page
  // lacks (at least a pixel), no further than the window can widen on its screen.
  QWidget* page = ui_->tabWidget_tool->currentWidget();
  QScrollArea* area = page != nullptr ? page->findChild<QScrollArea*>() : nullptr;
  if (area != nullptr && area->widget() != nullptr && area->horizontalScrollBar()->isVisible()) {
    // For example, a page needing 420 px in a 400 px viewport misses 20; with a 1920 px screen and
    // a 1800 px window size hint the room is 120, so the dock widens by 20. A shown bar with
    // missing ≤ 0 still widens it by 1.
    const int missing = area->widget()->minimumSizeHint().width() - area->viewport()->width();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A window of fixed size does not widen at all: the dock takes from the central area.
    const int room = minimumWidth() == maximumWidth() ? QWIDGETSIZE_MAX : screen.width() - minimumSizeHint().width();
    const int widen = std::min(std::max(missing, 1), std::max(room, 0));
    // Raising the dock's minimum width forces it wider, and later ticks keep adding until the
    // scroll bar disappears.
    if (widen > 0) ui_->dockWidget->setMinimumWidth(ui_->dockWidget->width() + widen);
  }
}

// Shutdown by the window's close button: timers stopped, open cameras closed in tree order, tools closed.
void MainWindow::on_qz_close_clicked() {
  // The timers stop first, so no redraw, log refresh or search runs while cameras are closing.
  displayTimer.stop();
  logTimer.stop();
  searchTimer.stop();
  shuttingDown_ = true;  // no close below starts another search
  // Each item's handle in column 0 finds its camera, and only opened cameras are closed.
  for (int i = 0; i < ui_->tree_camera->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ui_->tree_camera->topLevelItem(i);
    const auto it = cameraMap.find(item->data(0, kHandleRole).toULongLong());
    if (it != cameraMap.end() && it->second->opened) CloseDevice(item, false);
  }
  // Releases the window's camera entries once the opened ones have been closed.
  cameraMap.clear();
  developerModeRunning = false;
  accessLevel = 0;
  for (QWidget* tool : {static_cast<QWidget*>(protocolDialog), static_cast<QWidget*>(cloudWidget),
                        static_cast<QWidget*>(ipTool), static_cast<QWidget*>(aboutDialog)}) {
    if (tool != nullptr) tool->close();
  }
  if (searchTimer.isActive()) searchTimer.stop();
  close();
}

// Order matters here. The search thread is joined first because it reports to this window. The
// saver thread is stopped and waited for before the saver is deleted. The cameras are released
// while the message log they report to still exists.
MainWindow::~MainWindow() {
  shuttingDown_ = true;
  searchTimer.stop();
  // A search still running hands its result to this window: it ends before anything here goes.
  if (searchThread_.joinable()) searchThread_.join();
  // stop_flag is set before quit() and wait(). wait() returns only once the thread's event loop
  // has ended, after any save slot already running.
  imageSaver->stop_flag = true;
  saverThread.quit();
  saverThread.wait();
  delete imageSaver;
  // The cameras report their closing to the message log, which is destroyed with the members.
  cameraMap.clear();
  delete ipTool;
  delete aboutDialog;
  delete protocolDialog;
  delete cloudWidget;
  delete cloudViewer;
  delete ui_;
}

void MainWindow::on_qz_min_clicked() { showMinimized(); }

// The slots below get their bodies with the parts of the window they belong to.
void MainWindow::on_pushButton_map_show_clicked() {}
void MainWindow::Repositioning() {}
void MainWindow::on_checkBox_vision_local_stateChanged(int) {}
void MainWindow::SetSquareObstacle() {}
void MainWindow::SetSquareFreeObstacle() {}
void MainWindow::SetSectorObstacle() {}
void MainWindow::CheckSectorObstacle() {}
void MainWindow::on_spinBox_obs_index_valueChanged(int) {}
void MainWindow::on_checkBox_ob_semantics_stateChanged(int) {}
void MainWindow::on_checkBox_ob_simple_output_stateChanged(int) {}
void MainWindow::on_checkBox_ob_none_semantic_cluster_output_stateChanged(int) {}
void MainWindow::on_comboBox_obs_area_type_currentIndexChanged(int) {}
void MainWindow::on_comboBox_pallet_quick_currentIndexChanged(QString) {}
void MainWindow::on_checkBox_enhanced_detection_stateChanged(int) {}
void MainWindow::on_checkBox_semantics_output_stateChanged(int) {}
void MainWindow::on_doubleSpinBox_forklift_2d_enhance_minx_valueChanged(double) {}
void MainWindow::on_doubleSpinBox_forklift_2d_enhance_maxx_valueChanged(double) {}
void MainWindow::on_doubleSpinBox_forklift_2d_enhance_miny_valueChanged(double) {}
void MainWindow::on_doubleSpinBox_forklift_2d_enhance_maxy_valueChanged(double) {}
void MainWindow::on_hole_checkBox_stateChanged(int) {}
void MainWindow::on_hole_doubleSpinBox_FarD_valueChanged(double) {}
void MainWindow::on_hole_doubleSpinBox_NeaD_valueChanged(double) {}
void MainWindow::on_hole_doubleSpinBox_HafD_valueChanged(double) {}
void MainWindow::on_hole_doubleSpinBox_Res_valueChanged(double) {}
void MainWindow::on_hole_doubleSpinBox_HalTh_valueChanged(double) {}
void MainWindow::on_hole_doubleSpinBox_MinTh_valueChanged(double) {}
void MainWindow::TestModeExecute(int, int, double) {}
// Dispatches on the area-type combo: 0 square, 1 sector, 2 free-form square; any other index does
// nothing.
void MainWindow::SetCommonObstacle() {
  switch (ui_->comboBox_obs_area_type->currentIndex()) {
    case 0: SetSquareObstacle(); break;
    case 1: SetSectorObstacle(); break;
    case 2: SetSquareFreeObstacle(); break;
    default: break;
  }
}

// Operations of the 3-D view's and the camera-application tools' side; they touch no camera, file
// or socket until those tools exist.
void MainWindow::ShowObstaclePanel(bool) {}
bool MainWindow::ApplyObstacleConfig() { return false; }
void MainWindow::ReadObstacleConfig(bool) {}
void MainWindow::LoadLocalObstacleConfig() {}
void MainWindow::RunExtrinsicCalibration() {}
void MainWindow::ShowPalletPanel(bool) {}
void MainWindow::ShowVisionLocationPanel(bool) {}
void MainWindow::SetBuildMap(bool) {}
void MainWindow::EnableLocation(bool) {}
void MainWindow::ReadPalletConfig() {}
void MainWindow::ResetPalletForm() {}
void MainWindow::ApplyPalletConfig() {}
void MainWindow::ApplyVisionConfig() {}
void MainWindow::ReadVisionConfig() {}
void MainWindow::UploadMapFile() {}
void MainWindow::ExportBuildMapData() {}
void MainWindow::TeachFar() {}
void MainWindow::TeachNear() {}
void MainWindow::ShowTeachInstructions() {}
void MainWindow::ShowPalletView(const cv::Mat&) {}
void MainWindow::SendSimulatedOdom() {}
void MainWindow::StartTestServer() {}
