// The panels of the main window refilled from the current camera: every parameter editor with its
// value, range, enabled state and visibility (an unsupported feature is hidden with its caption), the
// mode-dependent sub-panels, the device-information tree and the device-dependent panels. Each
// filler blocks its widget's signals, so no editing slot sends a shown value back.
#include <string>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "camera_wrapper.h"
#include "img_label.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"
#include "vision_location_widgets.h"

namespace {

// A fixed-size text field of the device record, which need not end in a NUL.
std::string Field(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof(field))); }

// The items of combo item lists 1 (binning) and 3 (RGB-D alignment) by index.
QString ListItem(int list, int index) {
  // Only list 1 has its own table; every other list value falls through to the four alignment
  // texts below. FillComboBox calls this only with list 1 or 3, so those four texts serve list 3.
  // An index of 3 or more in list 1 yields an empty string.
  if (list == 1) {
    static const char* const kBinning[] = {"1x1", "2x2", "4x4"};
    return index < 3 ? QString::fromLatin1(kBinning[index]) : QString();
  }
  // Each case returns one text for its index, and any index past 3 yields an empty string.
  // FillComboBox asks only for indices 0 to 3 here, each only while it lies inside the camera's
  // range.
  switch (index) {
    case 0: return LanguageText("关闭", "OFF");
    case 1: return LanguageText("对齐到RGB", "DEPTH_TO_RGB");
    case 2: return LanguageText("对齐到深度", "RGB_TO_DEPTH");
    case 3: return LanguageText("对齐到RGB-稀疏", "DEPTH_TO_RGB_SPARSE");
    default: return QString();
  }
}

}  // namespace

// Captions are looked up by feature id in paramLabelMap. An id with no entry is skipped. A mapped
// object that qobject_cast cannot turn into a QWidget gives null and is left untouched.
void MainWindow::ShowCaption(int id, bool shown) {
  const auto it = paramLabelMap.find(id);
  if (it == paramLabelMap.end()) return;
  if (auto* label = qobject_cast<QWidget*>(it->second)) label->setVisible(shown);
}

// The camera's bool read is an int with three cases: 1 shows the box checked, 2 hides the box and
// its caption as unsupported, and any other value shows it unchecked. The result (value == 1) lets
// callers gate dependent editors, as RefreshParameterPanels does with HDR and auto exposure.
// Without a camera it returns false and leaves the box as it was.
bool MainWindow::FillCheckBox(QCheckBox* box, int id, bool enable, bool refresh) {
  const CameraPtr camera = CurrentCamera();
  if (!camera) return false;
  const int value = camera->GetBoolValue(id, refresh);
  // The blocker lives until return, so setChecked and setEnabled below emit no toggled signal that
  // an editing slot could send back to the camera.
  const QSignalBlocker blocker(box);
  if (value == 2) {
    box->setVisible(false);
    ShowCaption(id, false);
    // An unsupported box is also disabled, so it stays inert even if some other step shows it
    // again.
    box->setEnabled(false);
  } else {
    box->setVisible(true);
    ShowCaption(id, true);
    box->setEnabled(enable);
  }
  // For value 2 the box is left unchecked and false is returned, so dependent editors treat an
  // unsupported feature as off.
  box->setChecked(value == 1);
  return value == 1;
}

// Integer features follow the same pattern. The box is shown and its caption kept while
// record.support is non-zero. It is enabled only when the device allows setting and the caller's
// condition holds. The raw record.cur_value is returned whatever the box clamps it to, and 0 is
// returned without a camera.
int MainWindow::FillSpinBox(QSpinBox* box, int id, bool enable, bool refresh) {
  const CameraPtr camera = CurrentCamera();
  if (!camera) return 0;
  const QzIntValueInfo record = camera->GetIntValue(id, refresh);
  const QSignalBlocker blocker(box);
  box->setVisible(record.support != 0);
  ShowCaption(id, record.support != 0);
  box->setEnabled(record.set_enable && enable);
  // The range is set before the value so setValue is not clamped to the old range. Example: old
  // range 0..100, new range 200..500, current 300; setting 300 first would clamp to 100 and then
  // be raised to 200.
  box->setMinimum(record.min_value);
  box->setMaximum(record.max_value);
  box->setValue(record.cur_value);
  return record.cur_value;
}

// The float counterpart of FillSpinBox has no caller enable flag, so only the device's set_enable
// decides whether the box can be edited. The range again comes before the value.
float MainWindow::FillDoubleSpinBox(QDoubleSpinBox* box, int id, bool refresh) {
  const CameraPtr camera = CurrentCamera();
  if (!camera) return 0.0f;
  const QzFloatValueInfo record = camera->GetFloatValue(id, refresh);
  const QSignalBlocker blocker(box);
  box->setVisible(record.support != 0.0f);
  ShowCaption(id, record.support != 0.0f);
  box->setEnabled(record.set_enable);
  box->setMinimum(record.min_value);
  box->setMaximum(record.max_value);
  box->setValue(record.cur_value);
  return record.cur_value;
}

// item_list decides how items are rebuilt: 2 lists the numbers min..max; 1 and 3 list the named
// items whose index lies inside [min,max]; any other value keeps the existing items. The selected
// index is cur_value - offset, floored at 0. Example: filter mode with offset 1 and cur_value 3
// selects index 2. The raw cur_value is returned.
int MainWindow::FillComboBox(QComboBox* box, int id, bool enable, int item_list, int offset, bool refresh) {
  const CameraPtr camera = CurrentCamera();
  if (!camera) return 0;
  const QzIntValueInfo record = camera->GetIntValue(id, refresh);
  const QSignalBlocker blocker(box);
  if (item_list >= 1 && item_list <= 3) {
    box->clear();
    if (item_list == 2) {
      // A camera's range must not stall the window: at most kMaxNumberItems numbers are offered.
      constexpr int64_t kMaxNumberItems = 1024;
      // The bound is computed in int64 so min + 1023 cannot overflow an int. Example: min 5, max
      // 100000 gives last 1028, so 1024 items. When max is below min, no items are added.
      const int64_t last = std::min<int64_t>(record.max_value, int64_t{record.min_value} + kMaxNumberItems - 1);
      for (int64_t n = record.min_value; n <= last; ++n) box->addItem(QString::number(n));
    } else {
      // List 1 has three named items and list 3 has four. Each is added only while its index lies
      // inside the camera's [min,max] range.
      const int count = item_list == 1 ? 3 : 4;
      for (int index = 0; index < count; ++index) {
        if (record.min_value <= index && record.max_value >= index) box->addItem(ListItem(item_list, index));
      }
    }
  }
  box->setVisible(record.support != 0);
  ShowCaption(id, record.support != 0);
  const int index = record.cur_value - offset;
  // If cur_value is below offset, the first item is selected rather than leaving the combo without
  // a current item (-1).
  box->setCurrentIndex(index > 0 ? index : 0);
  box->setEnabled(enable && record.set_enable);
  return record.cur_value;
}

// Used for a combo whose existing items are decimal values. It selects the item whose text equals
// cur_value and never rebuilds the items. On a non-editable combo with no matching text, Qt leaves
// the selection unchanged. This always reads the cached value (refresh false).
int MainWindow::FillComboBoxByText(QComboBox* box, int id, bool enable) {
  const CameraPtr camera = CurrentCamera();
  if (!camera) return 0;
  const QzIntValueInfo record = camera->GetIntValue(id, false);
  const QSignalBlocker blocker(box);
  box->setVisible(record.support != 0);
  ShowCaption(id, record.support != 0);
  box->setCurrentText(QString::number(record.cur_value));
  box->setEnabled(enable && record.set_enable);
  return record.cur_value;
}

// Unsupported is detected only by the camera returning exactly Camera::kNotSupportedText. The edit
// is then hidden, emptied and disabled. The raw text, marker included, is returned either way, and
// an empty string is returned without a camera.
QString MainWindow::FillLineEdit(QLineEdit* edit, int id) {
  const CameraPtr camera = CurrentCamera();
  if (!camera) return QString();
  const QString text = camera->GetStringValue(id, false);
  const bool supported = text != QString::fromLatin1(Camera::kNotSupportedText);
  const QSignalBlocker blocker(edit);
  edit->setVisible(supported);
  ShowCaption(id, supported);
  edit->setText(supported ? text : QString());
  edit->setEnabled(supported);
  return text;
}

// Forces fresh reads so that later fills with refresh false show current values. The id's
// thousands range picks the getter: 1000s int, 2000s float, 3000s bool, 4000s string; other ids
// are ignored. The read values are discarded. It returns false only when there is no camera.
bool MainWindow::RereadFeatures(const std::vector<int>& ids) {
  const CameraPtr camera = CurrentCamera();
  if (!camera) return false;
  for (const int id : ids) {
    if (id >= 1000 && id <= 1999) {
      camera->GetIntValue(id, true);
    } else if (id >= 2000 && id <= 2999) {
      camera->GetFloatValue(id, true);
    } else if (id >= 3000 && id <= 3999) {
      camera->GetBoolValue(id, true);
    } else if (id >= 4000 && id <= 4999) {
      camera->GetStringValue(id, true);
    }
  }
  return true;
}

// Does nothing unless a camera is open. s is the streaming state: editors that need a stopped
// stream get !s. The check boxes are filled first because their results (m, h, a2, a3) gate the
// spin boxes below.
void MainWindow::RefreshParameterPanels(bool refresh) {
  const CameraPtr camera = CurrentCamera();
  if (!camera || !camera->opened) return;
  Ui::MainWindow& ui = *ui_;
  const bool s = camera->streaming;

  bool gpu = false;
  // If the read fails, gpu stays false. The GPU box is only ever checked here, never cleared.
  SqGetGpuEnable(&gpu);
  if (gpu) ui.checkBox_gpu_enable->setChecked(true);

  FillCheckBox(ui.checkBox_rgb_hfilp, 3013, true, refresh);
  FillCheckBox(ui.checkBox_rgb_vfilp, 3014, true, refresh);
  FillCheckBox(ui.checkBox_tof_hfilp, 3004, true, refresh);
  FillCheckBox(ui.checkBox_tof_vfilp, 3005, true, refresh);
  FillCheckBox(ui.checkBox_3d_undisort, 3007, true, refresh);
  FillCheckBox(ui.checkBox_rgb_undisort, 3015, true, refresh);
  FillCheckBox(ui.checkBox_term_resistor, 3021, true, refresh);
  FillCheckBox(ui.checkBox_syne_frame, 3020, !s, refresh);
  // m gates the detection-level spin box below.
  const bool m = FillCheckBox(ui.checkBox_more_cam, 3018, !s, refresh);
  FillCheckBox(ui.checkBox_calib_mode, 3106, !s, refresh);
  // h works together with a3: the second-exposure box (1002) is enabled only while 3D auto
  // exposure is off and HDR is on.
  const bool h = FillCheckBox(ui.checkBox_hdr, 3019, !s, refresh);
  const bool a2 = FillCheckBox(ui.checkBox_2dAutoExp, 3012, true, refresh);
  const bool a3 = FillCheckBox(ui.checkBox_3dAutoExp, 3006, true, refresh);

  // The regions of interest are editable exactly while the stream is stopped.
  const std::pair<QSpinBox*, int> roi[] = {
      {ui.spb_rgb_toitl_x, 1043}, {ui.spb_rgb_toitl_y, 1044}, {ui.spb_rgb_roi_br_x, 1041}, {ui.spb_rgb_roi_br_y, 1042},
      {ui.spb_tof_toitl_x, 1023}, {ui.spb_tof_toitl_y, 1024}, {ui.spb_tof_roi_br_x, 1021}, {ui.spb_tof_roi_br_y, 1022}};
  // The second call replaces the enabled state that FillSpinBox set, so the camera's set_enable
  // flag does not affect the region-of-interest boxes.
  for (const auto& [box, id] : roi) {
    FillSpinBox(box, id, !s, refresh);
    box->setEnabled(!s);
  }
  // The third element is the caller's enable condition. Auto-exposure targets and limits follow a3
  // or a2 being on; manual exposure and gain follow them being off.
  const std::tuple<QSpinBox*, int, bool> spins[] = {
      {ui.spinBox_undistort, 1062, true},       {ui.spinBox_undistort_2d, 1520, true},
      {ui.spinBox_detection_level, 1751, m},    {ui.spinBox_tof_fps, 1510, true},
      {ui.spinBox_tof_offset, 1061, true},      {ui.spinBox_freq1, 1501, true},
      {ui.spinBox_freq2, 1502, true},           {ui.spinBox_freq3, 1701, true},
      {ui.spinBox_rgb_fps, 1511, true},         {ui.spinBox_calculate_up, 1070, !s},
      {ui.spb_3d_target_limit, 1037, a3},       {ui.spb_3d_target_limit_2, 1038, a3},
      {ui.spb_3d_target, 1036, a3},             {ui.spb_tof_sensor_gain, 1005, !a3},
      {ui.spb_inteh, 1001, !a3},                {ui.spb_intel, 1002, !a3 && h},
      {ui.spb_rgb_target, 1054, a2},            {ui.spb_rgb_gain, 1052, !a2},
      {ui.spb_rgb_exposure, 1051, !a2},         {ui.minAmpSpin, 1013, true},
      {ui.maxAmpSpin, 1014, true},              {ui.minDepthSpin, 1011, true},
      {ui.maxDepthSpin, 1012, true},            {ui.spinBox_smooth_level, 1091, true},
      {ui.spinBox_nosie_level, 1092, true},     {ui.spinBox_time_level, 1093, true},
      {ui.spinBox_modbus_addr, 1066, true},     {ui.spinBox_can_addr, 1073, true},
      {ui.spinBox_pyramid_binning, 1094, true}, {ui.spinBox_fill_level, 1095, true},
      {ui.spb_glare, 1738, true}};
  for (const auto& [box, id, enable] : spins) FillSpinBox(box, id, enable, refresh);

  // Most combos keep the items they already have (list 0). The RGB-D combo is rebuilt from list 3
  // and both binning combos from list 1. The filter and code modes use offset 1 between device
  // value and item index.
  FillComboBox(ui.cmbWorkMode, 1018, true, 0, 0, refresh);
  FillComboBox(ui.comboBox_tigger, 1069, !s, 0, 0, refresh);
  FillComboBox(ui.comboBox_freq_mode, 1503, !s, 0, 0, refresh);
  FillComboBox(ui.comboBox_rgbd, 1077, !s, 3, 0, refresh);
  FillComboBox(ui.comboBox_3D_frequency, 1027, !s, 0, 0, refresh);
  FillComboBox(ui.comboBox_filter_mode, 1090, true, 0, 1, refresh);
  FillComboBox(ui.comboBox_code_mode, 1016, true, 0, 1, refresh);
  FillComboBox(ui.comboBox_3d_binning, 1025, !s, 1, 0, refresh);
  FillComboBox(ui.comboBox_rgb_binning, 1045, !s, 1, 0, refresh);
  FillComboBox(ui.comboBox_io_hardware_mode, 1532, true, 0, 0, refresh);
  // The IO work mode is read from cache (refresh false), and the IO status combo is enabled only
  // when that mode is 1.
  const int w = FillComboBox(ui.comboBox_io_work_mode, 1530, true, 0, 0, false);
  FillComboBox(ui.comboBox_io_status, 1531, w == 1, 0, 0, refresh);
  FillComboBoxByText(ui.comboBox_can_baud, 1072, true);
  FillComboBox(ui.comboBox_can_type, 1074, true, 0, 0, refresh);

  FillDoubleSpinBox(ui.doubleSpinBox_filter_level, 2001, refresh);
  FillDoubleSpinBox(ui.doubleSpinBox_confidence, 2008, refresh);
  FillLineEdit(ui.lineEdit_usr_cam_id, 4010);

  // The location boxes are filled only when the inside-app mode reads 3. Mapping and location
  // disable each other through mappingActive and locationActive.
  if (FillComboBox(ui.cmbInsideApp, 1065, true, 0, 0, refresh) == 3) {
    FillCheckBox(ui.checkBox_location, 3114, !mappingActive, refresh);
    FillCheckBox(ui.checkBox_build, 3113, !locationActive, refresh);
    ui.checkBox_vision_local->setEnabled(locationActive);
    ui.checkBox_location_debug->setEnabled(locationActive);
    const QSignalBlocker blocker(ui.checkBox_location_debug);
    // 1522 is read from cache and shown as checked when non-zero. The blocker stops the box's slot
    // from writing the value back.
    ui.checkBox_location_debug->setChecked(camera->GetIntValue(1522, false).cur_value != 0);
  }
  for (QWidget* button : {ui.pushButton_save_param, ui.pushButton_read_param, ui.pushButton_save_param_loc,
                          ui.pushButton_read_param_loc})
    button->setEnabled(!s);
  // The size boxes show the resolution fields stored on the camera object, not a feature read, and
  // are set with signals blocked.
  const std::pair<QSpinBox*, int> sizes[] = {{ui.spinBox_rgb_width, camera->rgb_width},
                                             {ui.spinBox_rgb_height, camera->rgb_height},
                                             {ui.spinBox_tof_width, camera->depth_width},
                                             {ui.spinBox_tof_height, camera->depth_height}};
  for (const auto& [box, value] : sizes) {
    const QSignalBlocker blocker(box);
    box->setValue(value);
  }
  ui.comboBox_frame_method->setEnabled(!s);
}

// Full refresh order: filter panels, trigger sub-panels, algorithm panels, then
// RefreshParameterPanels, the filter configuration and the depth range. The filter mode is always
// read fresh (refresh true) whatever the argument.
void MainWindow::RefreshDevicePanels(bool refresh) {
  const CameraPtr camera = CurrentCamera();
  if (!camera || !camera->opened) return;
  Ui::MainWindow& ui = *ui_;
  const int filter_mode = FillComboBox(ui.comboBox_filter_mode, 1090, true, 0, 1, true);
  // The expert panel has one rule everywhere: expert mode chosen (index 2) and a level above 0.
  ui.widget_filter_more->setVisible(ui.comboBox_filter_mode->currentIndex() == 2 && accessLevel != 0);
  // Expert is tested on the combo index, but normal and simple on the raw value. With offset 1:
  // value 3 gives index 2 (expert), value 2 gives normal, value 1 gives simple.
  ui.widget_filter_normal->setVisible(filter_mode == 2);
  ui.widget_filter_simple->setVisible(filter_mode == 1);

  // The trigger mode comes from cache. Mode 2 fills the hard-trigger boxes and mode 1 the soft
  // ones; both read features 1086 to 1088 into different boxes. Any other value shows neither
  // sub-panel and adds no message.
  const int trigger = camera->GetIntValue(1069, false).cur_value;
  if (trigger == 2) {
    FillSpinBox(ui.spinBox_TriggerFilter, 1085, true, false);
    FillSpinBox(ui.spinBox_TriggerPeriod, 1086, true, false);
    FillSpinBox(ui.spinBox_h_tigger_time, 1087, true, false);
    FillSpinBox(ui.spinBox_h_tigger_num, 1088, true, false);
    AddMessageToLabel(LanguageText("触发模式", "Trigger mode") + ":" + LanguageText("硬触发", "HARD Trigger"), 1);
  } else if (trigger == 1) {
    FillSpinBox(ui.spinBox_s_tigger, 1087, true, false);
    FillSpinBox(ui.spinBox_s_period, 1086, true, false);
    FillSpinBox(ui.spinBox_s_tigger_num, 1088, true, false);
    AddMessageToLabel(LanguageText("触发模式", "Trigger mode") + ":" + LanguageText("软触发", "SOFT Trigger"), 1);
  }
  ui.widget_s_tigger->setVisible(trigger == 1);
  ui.widget_h_tigger->setVisible(trigger == 2);
  // This combo is rebuilt as the number list min..max, with offset 1 between value and index.
  FillComboBox(ui.comboBox_set_conf, 1075, true, 2, 1, false);
  // Image sync is enabled only while no trigger mode is set (value 0).
  ui.checkBox_img_sync->setEnabled(trigger == 0);

  // Mode 1 or 4 shows the obstacle panel, 2 the pallet panel and 3 the vision-location panel. The
  // algorithm version is read fresh only for a non-zero mode.
  const int mode = FillComboBox(ui.cmbInsideApp, 1065, true, 0, 0, false);
  ui.label_alg_ver->setText(mode != 0 ? camera->GetStringValue(4006, true)
                                      : LanguageText("算法未开启", "Algorithm not enabled"));
  ShowObstaclePanel(mode == 1 || mode == 4);
  ShowPalletPanel(mode == 2);
  ShowVisionLocationPanel(mode == 3);
  RefreshParameterPanels(refresh);
  ReadFilterConfig(QString(), true);
  // The factory button is disabled only for device type 5001.
  ui.btn_factory->setEnabled(camera->device_info.device_type != 5001);
  ui.pushButton_collect_once->hide();
  // This runs last, after RefreshParameterPanels has filled minDepthSpin and maxDepthSpin, so the
  // view gets the camera's range.
  ApplyDepthRange();
}

// The display range of the depth view from the depth-range editors.
void MainWindow::ApplyDepthRange() {
  // The view's range is read back from the display boxes rather than the editors, so any clamping
  // by those boxes applies. depthView may be null, and then only the boxes change.
  Ui::MainWindow& ui = *ui_;
  ui.spinBox_depth_min->setValue(ui.minDepthSpin->value());
  ui.spinBox_depth_max->setValue(ui.maxDepthSpin->value());
  if (depthView != nullptr) depthView->SetMinMax(ui.spinBox_depth_min->value(), ui.spinBox_depth_max->value());
}

// Without a camera the tree is emptied. The image version is read straight through the Sq API; on
// failure or a null pointer its row is empty. Link speed is read only while the camera is open and
// not reconnecting. Any value other than 100 or 1000, 0 included, shows the disconnection text.
void MainWindow::ShowDeviceInfo() {
  const CameraPtr camera = CurrentCamera();
  if (!camera) {
    ui_->tree_camera_prop->clear();
    return;
  }
  // The camera reads pump events (a device search may end meanwhile and show or clear the tree): read
  // first, then fill the tree in one go.
  char* image_version = nullptr;
  const bool read =
      SqGetStringValue(camera->device_info.handle, 4007, &image_version) == QZ_SUCCESS && image_version != nullptr;
  const std::string version = read ? image_version : "";
  const int speed = camera->opened && !camera->reconnecting ? camera->GetIntValue(1019, true).cur_value : 0;
  const QString speed_text = speed == 100    ? LanguageText("百兆", "100 Mbps")
                             : speed == 1000 ? LanguageText("千兆", "1000 Mbps")
                                             : LanguageText("断线", "Disconnection");
  const QzDeviceInfo& info = camera->device_info;
  ui_->tree_camera_prop->clear();
  // Field() bounds each 32-byte record field by strnlen, so a field that fills all 32 bytes
  // without a NUL is still read safely.
  AddDeviceInfoRow(LanguageText("序列号:", "Serial number:"), Field(info.serial_number).c_str());
  AddDeviceInfoRow(LanguageText("相机ID:", "Camera ID:"), Field(info.cameraid).c_str());
  AddDeviceInfoRow(LanguageText("IP地址:", "IP address:"), Field(info.ip).c_str());
  AddDeviceInfoRow(LanguageText("物理地址:", "MAC address:"), Field(info.mac).c_str());
  AddDeviceInfoRow(LanguageText("软件版本:", "Firmware Ver.:"), Field(info.firmware_ver).c_str());
  AddDeviceInfoRow(LanguageText("算法版本:", "Algorithm Ver.:"), Field(info.algor_version).c_str());
  AddDeviceInfoRow(LanguageText("相机类型", "Camera type"), CameraModelName(info.device_type).c_str());
  AddDeviceInfoRow(LanguageText("镜像版本:", "Mirror version"), version.c_str());
  AddDeviceInfoRow(LanguageText("网卡网速:", "Internet speed:"), speed_text.toUtf8().constData());
}

// With a camera it fills the tree and picks the capture icon from the streaming state; the
// code-mode combo and label_36 are hidden regardless. Without a camera the tree is cleared and the
// vision-location widget hidden. The parameter, image-control and dock widgets are visible only
// when the camera is open.
void MainWindow::RefreshDeviceState() {
  Ui::MainWindow& ui = *ui_;
  const CameraPtr camera = CurrentCamera();
  if (camera) {
    ShowDeviceInfo();
    ui.btn_img_collection->setIcon(QIcon(camera->streaming ? "./res/running.png" : "./res/run.png"));
    ui.comboBox_code_mode->hide();
    ui.label_36->hide();
    if (!camera->opened && visionLocation) visionLocation->hide();
  } else {
    ui.tree_camera_prop->clear();
    if (visionLocation) visionLocation->hide();
  }
  const bool open = camera && camera->opened;
  for (QWidget* w : {ui.widget_param_info, ui.widget_img_ctrl, ui.widget_nop2, static_cast<QWidget*>(ui.dockWidget)})
    w->setVisible(open);
  ui.widget_rgb_roi->hide();
  // The point cloud is made from the depth stream: its box follows the depth switch.
  ui.checkTofPoint->setChecked(open && camera->depth_on);
  // setChecked does not emit clicked, so each box is set first and its click handler is then
  // called by hand to apply the new state.
  on_checkTofPoint_clicked();
  ui.checkDepthImg->setChecked(open && camera->depth_on);
  on_checkDepthImg_clicked();
  ui.checkAmpImg->setChecked(open && camera->amp_on);
  on_checkAmpImg_clicked();
  ui.checkRgb->setChecked(open && camera->rgb_on);
  on_checkRgb_clicked();
}
