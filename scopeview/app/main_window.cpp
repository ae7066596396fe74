#include "main_window.h"

#include <QScrollBar>

#include <string>

#include "calib_result.h"
#include "vision_location_widgets.h"
#include "ui_language.h"
#include "ui_mainwindow.h"
#include "viewer_settings.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui_(new Ui::MainWindow) {
  ui_->setupUi(this);
  // Types that queued connections carry, before the first connection that carries them.
  qRegisterMetaType<CameraPtr>("CameraPtr");
  qRegisterMetaType<Image_data_info>("Image_data_info");
  qRegisterMetaType<qulonglong>("SqHandle");
  qRegisterMetaType<CalibType>("CalibType");
  qRegisterMetaType<std::string>("std::string");

  connect(this, &MainWindow::AddMessageToLabelS, this, &MainWindow::AddMessageToLabel);
  // Scrolling the message panel away from its end stops the following; back at the end it resumes.
  QScrollBar* bar = ui_->scrollArea_2->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { logFollowEnd = bar->maximum() == value; });
  connect(&logTimer, &QTimer::timeout, this, &MainWindow::ShowLog);

  if (!ViewerSettings::Instance().writable()) {
    ShowWarningTip(this, UiLanguage != 0 ? "配置文件无法写入，请检查权限或使用管理员打开!"
                                         : "The configuration file cannot be written. Please check your "
                                           "permissions or use an administrator to open it!");
  }
  logTimer.start(200);
}

void MainWindow::AddMessageToLabel(const QString& text, int level) { messageLog_.Add(text, level); }

void MainWindow::ShowLog() {
  QString text;
  if (!messageLog_.TryPanelText(logMaxShown, &text)) return;  // a writer holds the lines: next tick
  ui_->info_listWidget->setText(text);
  if (logFollowEnd) {
    QScrollBar* bar = ui_->scrollArea_2->verticalScrollBar();
    bar->setValue(bar->maximum());
  }
  // Widen the right dock until the parameter area needs no horizontal scroll bar.
  if (ui_->scroll_param_widget->horizontalScrollBar()->isVisible())
    ui_->dockWidget->setMinimumWidth(ui_->dockWidget->width() + 1);
}

MainWindow::~MainWindow() { delete ui_; }

void MainWindow::on_qz_min_clicked() { showMinimized(); }

// The slots below get their bodies with the parts of the window they belong to.
void MainWindow::SearchDevices() {}
void MainWindow::on_qz_max_clicked() {}
void MainWindow::on_qz_help_clicked() {}
void MainWindow::on_qz_close_clicked() {}
void MainWindow::on_pushButton_dir_clicked() {}
void MainWindow::OpenDevice(QTreeWidgetItem*) {}
void MainWindow::MenuPopup(QPoint) {}
void MainWindow::on_pushButton_netcfg_clicked() {}
void MainWindow::CameraReconnect(SqHandle) {}
void MainWindow::on_toolButton_dev_info_clicked() {}
void MainWindow::on_pushButton_protocol_clicked() {}
void MainWindow::on_pushButton_map_show_clicked() {}
void MainWindow::on_pushButton_ip_config_clicked() {}
void MainWindow::on_pushButton_wireshark_clicked() {}
void MainWindow::on_pushButton_load_cloud_clicked() {}
void MainWindow::on_show_camera_stl_stateChanged(int) {}
void MainWindow::on_checkBox_preserve_frames_clicked() {}
void MainWindow::on_toolButton_set_dock_show_clicked() {}
void MainWindow::on_toolButton_set_dock_show_left_clicked() {}
void MainWindow::on_toolButton_ctrl_img_info_clicked() {}
void MainWindow::on_toolButton_ctrl_img_data_clicked() {}
void MainWindow::on_toolButton_ctrl_cam_avg_clicked() {}
void MainWindow::on_spinBox_2d_fps_valueChanged(int) {}
void MainWindow::on_spinBox_3d_fps_valueChanged(int) {}
void MainWindow::ImgCollection(QTreeWidgetItem*) {}
void MainWindow::on_comboBox_sdk_log_currentIndexChanged(int) {}
void MainWindow::on_comboBox_save_mode_currentIndexChanged(int) {}
void MainWindow::on_comboBox_save_type_currentIndexChanged(int) {}
void MainWindow::SwitchDevice(QTreeWidgetItem*, QTreeWidgetItem*) {}
bool MainWindow::CloseDevice(QTreeWidgetItem*, bool) { return false; }
void MainWindow::on_checkBox_gpu_enable_clicked() {}
void MainWindow::PushButton_clicked() {}
void MainWindow::on_show_device_list_clicked() {}
void MainWindow::on_show_message_info_clicked() {}
void MainWindow::on_checkDepthImg_clicked() {}
void MainWindow::on_checkRgb_clicked() {}
void MainWindow::on_checkTofPoint_clicked() {}
void MainWindow::on_checkAmpImg_clicked() {}
void MainWindow::on_vtk_strong_clicked() {}
void MainWindow::ChangeCloudViewer() {}
void MainWindow::Repositioning() {}
void MainWindow::on_checkBox_vision_local_stateChanged(int) {}
void MainWindow::set_camera_pose() {}
void MainWindow::SetSquareObstacle() {}
void MainWindow::SetSquareFreeObstacle() {}
void MainWindow::SetSectorObstacle() {}
void MainWindow::CheckSectorObstacle() {}
void MainWindow::on_checkBox_show_agv_stateChanged(int) {}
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
