// A window that declares the slots the shell's main window connects by name, to see each one reached
// by its widget's signal. It declares the slots whose widgets the form holds so far.
#pragma once

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>

// Lets a test check that each named widget of the form reaches a slot: uic's setupUi ends by
// connecting slots named on_<object>_<signal> to that object's signal, so setting the form up on
// this window wires every slot below whose object and signal signature exist. Each slot only
// counts its call in hits under its own function name, and the pallet preset slot also keeps the
// text it got. A slot whose widget or signal is absent stays at zero hits, and Qt warns "No
// matching signal" while connecting.
class ProbeWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Slot name to number of calls; a signal emitted twice gives 2, and a slot never reached has no
  // entry.
  QMap<QString, int> hits;
  // In arrival order, one entry per call.
  QStringList palletPresets;  // the texts the pallet preset slot received

 private slots:
  // Top dock.
  void on_qz_min_clicked() { hit(__func__); }
  // Parameterless clicked slots match clicked(bool) through its default argument, so a click
  // counts without its checked state.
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
  // The int parameter picks the currentIndexChanged(int) overload; the pallet combo below takes
  // the text overload instead.
  void on_comboBox_sdk_log_currentIndexChanged(int) { hit(__func__); }
  // Page "算法".
  void on_pushButton_map_show_clicked() { hit(__func__); }
  // stateChanged(int) carries the Qt::CheckState value, 2 when checked; only the call is counted.
  void on_checkBox_vision_local_stateChanged(int) { hit(__func__); }
  void on_checkBox_show_agv_stateChanged(int) { hit(__func__); }
  void on_checkBox_ob_semantics_stateChanged(int) { hit(__func__); }
  void on_checkBox_ob_simple_output_stateChanged(int) { hit(__func__); }
  void on_checkBox_ob_none_semantic_cluster_output_stateChanged(int) { hit(__func__); }
  void on_checkBox_enhanced_detection_stateChanged(int) { hit(__func__); }
  void on_checkBox_semantics_output_stateChanged(int) { hit(__func__); }
  void on_hole_checkBox_stateChanged(int) { hit(__func__); }
  void on_spinBox_obs_index_valueChanged(int) { hit(__func__); }
  void on_comboBox_obs_area_type_currentIndexChanged(int) { hit(__func__); }
  // Takes the currentIndexChanged(const QString&) overload, so the newly chosen item's text
  // arrives here.
  void on_comboBox_pallet_quick_currentIndexChanged(const QString& text) {
    hit(__func__);
    palletPresets << text;
  }
  // Double spin boxes match valueChanged(double); a slot taking int would find no signal on them.
  void on_doubleSpinBox_forklift_2d_enhance_minx_valueChanged(double) { hit(__func__); }
  void on_doubleSpinBox_forklift_2d_enhance_maxx_valueChanged(double) { hit(__func__); }
  void on_doubleSpinBox_forklift_2d_enhance_miny_valueChanged(double) { hit(__func__); }
  void on_doubleSpinBox_forklift_2d_enhance_maxy_valueChanged(double) { hit(__func__); }
  void on_hole_doubleSpinBox_FarD_valueChanged(double) { hit(__func__); }
  void on_hole_doubleSpinBox_NeaD_valueChanged(double) { hit(__func__); }
  void on_hole_doubleSpinBox_HafD_valueChanged(double) { hit(__func__); }
  void on_hole_doubleSpinBox_Res_valueChanged(double) { hit(__func__); }
  void on_hole_doubleSpinBox_HalTh_valueChanged(double) { hit(__func__); }
  void on_hole_doubleSpinBox_MinTh_valueChanged(double) { hit(__func__); }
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
  // Keyed by the __func__ text, which for these ASCII identifiers converts whole with fromLatin1.
  void hit(const char* slot) { ++hits[QString::fromLatin1(slot)]; }
};
