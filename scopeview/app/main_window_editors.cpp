// The parameter editors of the right dock: five generic slots, one per widget kind, find the sending
// widget in their dispatch tables and write its value to the current camera inside one edit
// transaction (one edit at a time, a wait cursor meanwhile, every panel refilled afterwards).
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <cstring>

#include "camera_wrapper.h"
#include "cloud_viewer.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

namespace {

// Dispatch rows: the widget's object name and its feature id.
struct FeatureRow {
  // This is matched against the sender's Qt object name.
  const char* widget;
  int id;
};

// Some ids appear under two widgets: the s_ and h_ trigger boxes both write 1086 to 1088.
constexpr FeatureRow kIntRows[] = {
    {"spb_inteh", 1001},           {"spb_intel", 1002},          {"spb_tof_sensor_gain", 1005},
    {"spb_rgb_gain", 1052},        {"spinBox_calculate_up", 1070}, {"spb_rgb_exposure", 1051},
    {"spb_3d_target", 1036},       {"spb_rgb_target", 1054},     {"spinBox_rgb_fps", 1511},
    {"spinBox_tof_fps", 1510},     {"spinBox_undistort", 1062},  {"spinBox_undistort_2d", 1520},
    {"spinBox_detection_level", 1751}, {"spinBox_tof_offset", 1061}, {"spinBox_freq1", 1501},
    {"spinBox_freq2", 1502},       {"spinBox_freq3", 1701},      {"minAmpSpin", 1013},
    {"maxAmpSpin", 1014},          {"spb_3d_target_limit", 1037}, {"spb_3d_target_limit_2", 1038},
    {"spinBox_smooth_level", 1091}, {"spinBox_nosie_level", 1092}, {"spinBox_time_level", 1093},
    {"spinBox_s_period", 1086},    {"spinBox_s_tigger_num", 1088}, {"spinBox_s_tigger", 1087},
    {"spinBox_h_tigger_time", 1087}, {"spinBox_h_tigger_num", 1088}, {"spinBox_TriggerFilter", 1085},
    {"spinBox_TriggerPeriod", 1086}, {"spinBox_modbus_addr", 1066}, {"spinBox_can_addr", 1073},
    {"spinBox_pyramid_binning", 1094}, {"spinBox_fill_level", 1095}, {"spb_glare", 1738},
    {"minDepthSpin", 1011},        {"maxDepthSpin", 1012},
};
// These spin boxes have no id; they route to filter_value_changed instead.
constexpr const char* kFilterSpins[] = {"rMedianSpin", "rFlySpin", "sigma_a", "sigma_d",
                                        "overexposure_r", "overexposure_thr", "motion_blur", "log_level"};
constexpr FeatureRow kFloatRows[] = {{"doubleSpinBox_filter_level", 2001}, {"doubleSpinBox_confidence", 2008}};
constexpr const char* kFilterRealSpins[] = {"distSpin", "dsp_folld_disb", "threSpin_2",
                                            "dpb_fly_k1", "dpb_fly_k0", "dbp_rest_diff"};
constexpr FeatureRow kBoolRows[] = {
    {"checkBox_more_cam", 3018},     {"checkBox_rgb_hfilp", 3013},  {"checkBox_rgb_vfilp", 3014},
    {"checkBox_tof_hfilp", 3004},    {"checkBox_tof_vfilp", 3005},  {"checkBox_3d_undisort", 3007},
    {"checkBox_rgb_undisort", 3015}, {"checkBox_calib_mode", 3106}, {"checkBox_syne_frame", 3020},
    {"checkBox_hdr", 3019},          {"checkBox_term_resistor", 3021}, {"checkBox_3dAutoExp", 3006},
    {"checkBox_2dAutoExp", 3012},
};
// These check boxes have no id; they route to filter_value_changed instead.
constexpr const char* kFilterSwitches[] = {"checkBox_medianBox", "checkBox_floodBox", "checkBox_flyBox",
                                           "checkBox_kalman", "checkBox_edgePreserve", "checkBox_overexposure"};
// Choices written as the index plus the row's offset.
struct ChoiceRow {
  const char* widget;
  int id;
  // For example, comboBox_code_mode at index 0 writes 1, and every other row writes the index
  // unchanged.
  int offset;
};
constexpr ChoiceRow kChoiceRows[] = {
    {"comboBox_rgb_binning", 1045, 0}, {"comboBox_3d_binning", 1025, 0}, {"comboBox_rgbd", 1077, 0},
    {"comboBox_freq_mode", 1503, 0},   {"comboBox_3D_frequency", 1027, 0}, {"comboBox_code_mode", 1016, 1},
    {"cmbWorkMode", 1018, 0},          {"comboBox_io_work_mode", 1530, 0}, {"comboBox_io_status", 1531, 0},
    {"comboBox_can_type", 1074, 0},    {"comboBox_io_hardware_mode", 1532, 0},
};

// Returns 0 when nothing matches, so no table row may use id 0.
int FeatureOf(const FeatureRow* begin, const FeatureRow* end, const QObject* widget) {
  for (const FeatureRow* row = begin; row != end; ++row) {
    if (widget->objectName() == QLatin1String(row->widget)) return row->id;
  }
  return 0;
}

template <size_t N>
bool Named(const char* const (&names)[N], const QObject* widget) {
  for (const char* name : names) {
    if (widget->objectName() == QLatin1String(name)) return true;
  }
  return false;
}

// An unsigned 32-bit number: hexadecimal with an optional 0x prefix, or decimal.
bool ParseHex(QString text, unsigned* value) {
  // The text is always read as base 16, with or without the prefix. For example, "0x1F" and "1F"
  // both give 31, and "10" gives 16.
  text = text.trimmed();
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) text = text.mid(2);
  bool ok = false;
  *value = text.toUInt(&ok, 16);
  return ok;
}
// Only decimal is accepted, so "0x10" fails.
bool ParseDecimal(const QString& text, unsigned* value) {
  bool ok = false;
  *value = text.trimmed().toUInt(&ok, 10);
  return ok;
}

}  // namespace

// Steps 2-4 of an edit: an open current camera and the edit lock; false when the edit is dropped.
bool MainWindow::BeginEdit(CameraPtr* camera) {
  *camera = CurrentCamera();
  // With no open camera, the edit is dropped silently and no panel is refilled.
  if (!*camera || !(*camera)->opened) return false;
  if (editBusy) {
    // Refilling the panels undoes the refused value in its widget before the warning is shown.
    RefreshParameterPanels(false);
    AddMessageToLabel(LanguageText("上次修改尚未生效!", "Waiting for last operating finish"), 1);
    return false;
  }
  // The lock, busy cursor and disabled image controls last until EndEdit, which every slot calls
  // once BeginEdit has succeeded.
  editBusy = true;
  ui_->tabWidget_tool->setCursor(Qt::BusyCursor);
  ui_->widget_img_ctrl->setEnabled(false);
  return true;
}

void MainWindow::EndEdit() {
  // The panels are refilled while editBusy is still set, so any edit slot reached during the
  // refill is refused by BeginEdit.
  RefreshParameterPanels(false);
  editBusy = false;
  ui_->widget_img_ctrl->setEnabled(true);
  ui_->tabWidget_tool->setCursor(Qt::ArrowCursor);
}

namespace {

// Step 1 of the editingFinished slots: Return in an editor only takes its focus away; leaving the
// editor then finishes the edit once.
bool LeaveFocus(QObject* from) {
  // When the sender still has focus, the focus is cleared and the caller returns. Spin boxes and
  // line edits emit editingFinished again on losing focus, and that second call, now without
  // focus, performs the edit.
  auto* widget = qobject_cast<QWidget*>(from);
  if (widget == nullptr || !widget->hasFocus()) return false;
  widget->clearFocus();
  return true;
}

}  // namespace

void MainWindow::SpinBox_editingFinished() {
  if (LeaveFocus(sender())) return;
  CameraPtr camera;
  if (!BeginEdit(&camera)) return;
  auto* box = qobject_cast<QSpinBox*>(sender());
  Ui::MainWindow& ui = *ui_;
  if (box != nullptr) {
    const int id = FeatureOf(std::begin(kIntRows), std::end(kIntRows), box);
    if (id != 0) {
      camera->SetIntValue(id, box->value());
      // Depth limits 1011 and 1012 are copied into the display range boxes, and edit_image_ctrl
      // then applies them to the depth view.
      if (id == 1011 || id == 1012) {
        ui.spinBox_depth_min->setValue(ui.minDepthSpin->value());
        ui.spinBox_depth_max->setValue(ui.maxDepthSpin->value());
        edit_image_ctrl();
      }
    } else if (box->parentWidget() == ui.widget_tof_roi) {
      camera->SetROI(ui.spb_tof_toitl_x->value(), ui.spb_tof_toitl_y->value(), ui.spb_tof_roi_br_x->value(),
                     ui.spb_tof_roi_br_y->value(), 0);
    } else if (box->parentWidget() == ui.widget_rgb_roi) {
      camera->SetROI(ui.spb_rgb_toitl_x->value(), ui.spb_rgb_toitl_y->value(), ui.spb_rgb_roi_br_x->value(),
                     ui.spb_rgb_roi_br_y->value(), 1);
    } else if (Named(kFilterSpins, box)) {
      filter_value_changed();
    }
  }
  EndEdit();
}

void MainWindow::DbSpinBox_editingFinished() {
  if (LeaveFocus(sender())) return;
  CameraPtr camera;
  if (!BeginEdit(&camera)) return;
  if (auto* box = qobject_cast<QDoubleSpinBox*>(sender())) {
    const int id = FeatureOf(std::begin(kFloatRows), std::end(kFloatRows), box);
    if (id != 0) {
      camera->SetFloatValue(id, static_cast<float>(box->value()));
    } else if (Named(kFilterRealSpins, box)) {
      filter_value_changed();
    }
  }
  EndEdit();
}

// There is no LeaveFocus step here, because a click finishes the edit at once.
void MainWindow::CheckBox_clicked(int) {
  CameraPtr camera;
  if (!BeginEdit(&camera)) return;
  Ui::MainWindow& ui = *ui_;
  if (auto* box = qobject_cast<QCheckBox*>(sender())) {
    const bool on = box->isChecked();
    const int id = FeatureOf(std::begin(kBoolRows), std::end(kBoolRows), box);
    if (id != 0) {
      // The related features are reread only after a successful write. 3006 on rereads 1036, and
      // off rereads 1005, 1001 and 1002; 3012 works the same way for 1054, 1051 and 1052.
      const bool written = camera->SetBoolValue(id, on);
      // The exposure features the camera now controls or releases.
      if (written && id == 3006) RereadFeatures(on ? std::vector<int>{1036} : std::vector<int>{1005, 1001, 1002});
      if (written && id == 3012) RereadFeatures(on ? std::vector<int>{1054} : std::vector<int>{1051, 1052});
    } else if (box == ui.checkBox_pallte_more) {
      ui.widget_pallte_more->setVisible(on);
    } else if (Named(kFilterSwitches, box)) {
      filter_value_changed();
    } else if (box == ui.checkBox_build) {
      SetBuildMap(on);
    } else if (box == ui.checkBox_location) {
      EnableLocation(on);
    }
  }
  EndEdit();
}

void MainWindow::ComboBox_currentIndexChanged(int val) {
  CameraPtr camera;
  if (!BeginEdit(&camera)) return;
  Ui::MainWindow& ui = *ui_;
  QObject* from = sender();
  bool found = false;
  // Every row with a matching name is written, and any match skips the special cases below.
  for (const ChoiceRow& row : kChoiceRows) {
    if (from != nullptr && from->objectName() == QLatin1String(row.widget)) {
      camera->SetIntValue(row.id, val + row.offset);
      found = true;
    }
  }
  if (found || from == nullptr) {
    // a plain choice, written above; or no sender: nothing to write
  } else if (from == ui.comboBox_can_baud) {
    // The baud rate is the number in the combo text; text that is not a number writes 0.
    camera->SetIntValue(1072, ui.comboBox_can_baud->currentText().toInt());
  } else if (from == ui.comboBox_frame_method) {
    camera->SwitchFrameMode(val);
    // Image sync can be chosen only for a non-zero frame method.
    ui.checkBox_img_sync->setEnabled(val != 0);
  } else if (from == ui.comboBox_filter_mode) {
    // Filter modes are written as the index plus 1, and FollowFilterMode then reads the mode back
    // from the camera.
    camera->SetIntValue(1090, val + 1);
    FollowFilterMode();
  } else if (from == ui.cmbInsideApp) {
    camera->SetIntValue(1065, val);
    FollowApplicationMode();
  } else if (from == ui.comboBox_tigger) {
    camera->SetIntValue(1069, val);
    FollowTriggerMode();
  }
  EndEdit();
}

// This needs a current camera, because it is dereferenced without a check. Mode 3's panel also
// needs a non-zero accessLevel.
void MainWindow::FollowFilterMode() {
  const CameraPtr camera = CurrentCamera();
  Ui::MainWindow& ui = *ui_;
  const int mode = camera->GetIntValue(1090, false).cur_value;
  ui.widget_filter_more->setVisible(mode == 3 && accessLevel != 0);
  ui.widget_filter_normal->setVisible(mode == 2);
  ui.widget_filter_simple->setVisible(mode == 1);
  // The returned string is discarded.
  camera->GetStringValue(4109, true);  // refreshes the copy the filter editors start from
}

void MainWindow::FollowApplicationMode() {
  const CameraPtr camera = CurrentCamera();
  Ui::MainWindow& ui = *ui_;
  const int mode = camera->GetIntValue(1065, false).cur_value;
  ShowObstacle2Rows(mode);
  QString version;
  if (mode == 0) {
    version = LanguageText("算法未开启", "Algorithm not enabled");
  } else {
    RereadFeatures({4006, 4005});
    // Outside location mode, with access_mode 1, each enabled image stream is switched off through
    // its own click slot.
    if (mode != 3 && camera->access_mode == 1) {
      if (ui.checkRgb->isChecked()) {
        ui.checkRgb->setChecked(false);
        on_checkRgb_clicked();
      }
      if (ui.checkAmpImg->isChecked()) {
        ui.checkAmpImg->setChecked(false);
        on_checkAmpImg_clicked();
      }
      if (ui.checkDepthImg->isChecked()) {
        ui.checkDepthImg->setChecked(false);
        on_checkDepthImg_clicked();
      }
    }
    version = camera->GetStringValue(4006, true);
  }
  ui.label_alg_ver->setText(version);
  // The cloud view is not reset when switching to location mode.
  if (cloudViewer != nullptr && mode != 3) cloudViewer->ResetView(mode == 1 || mode == 4);
  ShowObstaclePanel(mode == 1 || mode == 4);
  ShowPalletPanel(mode == 2);
  ShowVisionLocationPanel(mode == 3);
  // Old result blocks and drawn shapes are cleared so that ShowImg does not draw the previous
  // mode's result.
  camera->ClearResultBlocks();
  if (cloudViewer != nullptr) {
    cloudViewer->ClearHoleShapes();
    cloudViewer->ClearAvoidanceBoxes();
  }
}

void MainWindow::FollowTriggerMode() {
  const CameraPtr camera = CurrentCamera();
  Ui::MainWindow& ui = *ui_;
  const int mode = camera->GetIntValue(1069, false).cur_value;
  // Mode 2 fills the h_ trigger boxes and mode 1 the s_ boxes; both sets read features 1086 to
  // 1088.
  if (mode == 2) {
    FillSpinBox(ui.spinBox_TriggerFilter, 1085, true, false);
    FillSpinBox(ui.spinBox_TriggerPeriod, 1086, true, false);
    FillSpinBox(ui.spinBox_h_tigger_time, 1087, true, false);
    FillSpinBox(ui.spinBox_h_tigger_num, 1088, true, false);
  } else if (mode == 1) {
    FillSpinBox(ui.spinBox_s_tigger, 1087, true, false);
    FillSpinBox(ui.spinBox_s_period, 1086, true, false);
    FillSpinBox(ui.spinBox_s_tigger_num, 1088, true, false);
  }
  ui.checkBox_img_sync->setEnabled(mode != 0);
  ui.widget_s_tigger->setVisible(mode == 1);
  ui.widget_h_tigger->setVisible(mode == 2);
}

void MainWindow::LineEdit_editingFinished() {
  if (LeaveFocus(sender())) return;
  CameraPtr camera;
  if (!BeginEdit(&camera)) return;
  QObject* from = sender();
  if (from == ui_->lineEdit_3d_reg_addr) {
    ReadRegister();
  } else if (from == ui_->lineEdit_3d_reg_val) {
    WriteRegister();
  } else if (from == ui_->lineEdit_usr_cam_id) {
    camera->SetStringValue(4010, ui_->lineEdit_usr_cam_id->text());
  }
  EndEdit();
}

// The address is hexadecimal and the value read back is shown in decimal. For example, address
// "20" reads register 32.
void MainWindow::ReadRegister() {
  unsigned address = 0;
  if (!ParseHex(ui_->lineEdit_3d_reg_addr->text(), &address)) {
    ShowWarningTip(this, UiLanguage != 0 ? "格式有误" : "Format error");
    return;
  }
  unsigned value = 0;
  CurrentCamera()->OperCustomReg(ui_->comboBox_reg_type->currentIndex(), false, address, &value);
  ui_->lineEdit_3d_reg_val->setText(QString::number(value));
}

// The value must be decimal and the address hexadecimal. After the write the register is read
// back, so the field shows the camera's value rather than the typed one.
void MainWindow::WriteRegister() {
  unsigned value = 0;
  unsigned address = 0;
  if (!ParseDecimal(ui_->lineEdit_3d_reg_val->text(), &value) || !ParseHex(ui_->lineEdit_3d_reg_addr->text(), &address)) {
    ShowWarningTip(this, UiLanguage != 0 ? "格式有误" : "Format error");
    return;
  }
  const CameraPtr camera = CurrentCamera();
  const int sensor = ui_->comboBox_reg_type->currentIndex();
  camera->OperCustomReg(sensor, true, address, &value);
  camera->OperCustomReg(sensor, false, address, &value);
  ui_->lineEdit_3d_reg_val->setText(QString::number(value));
}
