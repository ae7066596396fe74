// A window that declares the slots the shell's main window connects by name, to see each one reached
// by its widget's signal. It declares the slots whose widgets the form holds so far.
#pragma once

#include <QMainWindow>
#include <QMap>
#include <QString>

class ProbeWindow : public QMainWindow {
  Q_OBJECT

 public:
  QMap<QString, int> hits;

 private slots:
  // Top dock.
  void on_qz_min_clicked() { hit(__func__); }
  void on_qz_max_clicked() { hit(__func__); }
  void on_qz_help_clicked() { hit(__func__); }
  void on_qz_close_clicked() { hit(__func__); }
  void on_pushButton_language_clicked() { hit(__func__); }
  void on_pushButton_switch_admin_clicked() { hit(__func__); }
  void on_pushButton_collect_once_clicked() { hit(__func__); }
  void on_checkDepthImg_clicked() { hit(__func__); }
  void on_checkAmpImg_clicked() { hit(__func__); }
  void on_checkRgb_clicked() { hit(__func__); }
  void on_checkTofPoint_clicked() { hit(__func__); }
  // Left dock.
  void on_toolButton_dev_info_clicked() { hit(__func__); }
  void on_show_device_list_clicked() { hit(__func__); }
  void on_show_message_info_clicked() { hit(__func__); }
  // Right dock and the fold-out strips.
  void on_toolButton_set_dock_show_clicked() { hit(__func__); }
  void on_toolButton_set_dock_show_left_clicked() { hit(__func__); }
  void on_toolButton_ctrl_img_info_clicked() { hit(__func__); }
  void on_toolButton_ctrl_img_data_clicked() { hit(__func__); }
  void on_toolButton_ctrl_cam_avg_clicked() { hit(__func__); }
  // Page "其他".
  void on_pushButton_load_cloud_clicked() { hit(__func__); }
  void on_pushButton_ip_config_clicked() { hit(__func__); }
  void on_pushButton_wireshark_clicked() { hit(__func__); }
  void on_pushButton_netcfg_clicked() { hit(__func__); }
  void on_pushButton_protocol_clicked() { hit(__func__); }
  void on_checkBox_gpu_enable_clicked() { hit(__func__); }
  void on_comboBox_sdk_log_currentIndexChanged(int) { hit(__func__); }
  // Page "基础".
  void on_pushButton_dir_clicked() { hit(__func__); }
  void on_checkBox_preserve_frames_clicked() { hit(__func__); }
  void on_vtk_strong_clicked() { hit(__func__); }
  void on_spinBox_2d_fps_valueChanged(int) { hit(__func__); }
  void on_spinBox_3d_fps_valueChanged(int) { hit(__func__); }
  void on_comboBox_save_mode_currentIndexChanged(int) { hit(__func__); }
  void on_comboBox_save_type_currentIndexChanged(int) { hit(__func__); }
  void on_show_camera_stl_stateChanged(int) { hit(__func__); }

 private:
  void hit(const char* slot) { ++hits[QString::fromLatin1(slot)]; }
};
