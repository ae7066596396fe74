// setupUi ends by connecting the window's on_<object>_<signal> slots by name. The table holds every
// pair the shell's window declares; the rows whose widgets the form holds so far are built.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QMetaMethod>
#include <QSet>
#include <QSignalBlocker>

#include <gtest/gtest.h>

#include "form_inspect.h"
#include "form_probe.h"

namespace {

// Chooses how the parameterised test makes a widget emit. Click and State rows click a button,
// Index rows change a combo box's current index, and Value rows step a spin box.
enum class Fire { Click, Index, Value, State };

// One slot that setupUi should connect by name: the widget's object name, the slot's normalized
// signature, how to fire the signal, and whether the form builds the widget.
struct Connection {
  const char* object;
  const char* slot;  // the slot's signature on the window
  Fire fire;
  bool built;        // the form holds the widget
};

// clang-format off
const Connection kConnections[] = {
    // Top dock.
    {"qz_min", "on_qz_min_clicked()", Fire::Click, true},
    {"qz_max", "on_qz_max_clicked()", Fire::Click, true},
    {"qz_help", "on_qz_help_clicked()", Fire::Click, true},
    {"qz_close", "on_qz_close_clicked()", Fire::Click, true},
    {"pushButton_language", "on_pushButton_language_clicked()", Fire::Click, true},
    {"pushButton_switch_admin", "on_pushButton_switch_admin_clicked()", Fire::Click, true},
    {"pushButton_collect_once", "on_pushButton_collect_once_clicked()", Fire::Click, true},
    {"checkDepthImg", "on_checkDepthImg_clicked()", Fire::Click, true},
    {"checkAmpImg", "on_checkAmpImg_clicked()", Fire::Click, true},
    {"checkRgb", "on_checkRgb_clicked()", Fire::Click, true},
    {"checkTofPoint", "on_checkTofPoint_clicked()", Fire::Click, true},
    // Left dock.
    {"toolButton_dev_info", "on_toolButton_dev_info_clicked()", Fire::Click, true},
    {"show_device_list", "on_show_device_list_clicked()", Fire::Click, true},
    {"show_message_info", "on_show_message_info_clicked()", Fire::Click, true},
    // Right dock and the fold-out strips.
    {"toolButton_set_dock_show", "on_toolButton_set_dock_show_clicked()", Fire::Click, true},
    {"toolButton_set_dock_show_left", "on_toolButton_set_dock_show_left_clicked()", Fire::Click, true},
    {"toolButton_ctrl_img_info", "on_toolButton_ctrl_img_info_clicked()", Fire::Click, true},
    {"toolButton_ctrl_img_data", "on_toolButton_ctrl_img_data_clicked()", Fire::Click, true},
    {"toolButton_ctrl_cam_avg", "on_toolButton_ctrl_cam_avg_clicked()", Fire::Click, true},
    // Page "其他".
    {"pushButton_load_cloud", "on_pushButton_load_cloud_clicked()", Fire::Click, true},
    {"pushButton_ip_config", "on_pushButton_ip_config_clicked()", Fire::Click, true},
    {"pushButton_wireshark", "on_pushButton_wireshark_clicked()", Fire::Click, true},
    {"pushButton_netcfg", "on_pushButton_netcfg_clicked()", Fire::Click, true},
    {"pushButton_protocol", "on_pushButton_protocol_clicked()", Fire::Click, true},
    {"checkBox_gpu_enable", "on_checkBox_gpu_enable_clicked()", Fire::Click, true},
    {"comboBox_sdk_log", "on_comboBox_sdk_log_currentIndexChanged(int)", Fire::Index, true},
    // Page "基础".
    {"pushButton_dir", "on_pushButton_dir_clicked()", Fire::Click, true},
    {"checkBox_preserve_frames", "on_checkBox_preserve_frames_clicked()", Fire::Click, true},
    {"vtk_strong", "on_vtk_strong_clicked()", Fire::Click, true},
    {"spinBox_2d_fps", "on_spinBox_2d_fps_valueChanged(int)", Fire::Value, true},
    {"spinBox_3d_fps", "on_spinBox_3d_fps_valueChanged(int)", Fire::Value, true},
    {"comboBox_save_mode", "on_comboBox_save_mode_currentIndexChanged(int)", Fire::Index, true},
    {"comboBox_save_type", "on_comboBox_save_type_currentIndexChanged(int)", Fire::Index, true},
    {"show_camera_stl", "on_show_camera_stl_stateChanged(int)", Fire::State, true},
    // Page "算法".
    {"pushButton_map_show", "on_pushButton_map_show_clicked()", Fire::Click, true},
    {"checkBox_vision_local", "on_checkBox_vision_local_stateChanged(int)", Fire::State, true},
    {"checkBox_show_agv", "on_checkBox_show_agv_stateChanged(int)", Fire::State, true},
    {"checkBox_ob_semantics", "on_checkBox_ob_semantics_stateChanged(int)", Fire::State, true},
    {"checkBox_ob_simple_output", "on_checkBox_ob_simple_output_stateChanged(int)", Fire::State, true},
    {"checkBox_ob_none_semantic_cluster_output", "on_checkBox_ob_none_semantic_cluster_output_stateChanged(int)",
     Fire::State, true},
    {"checkBox_enhanced_detection", "on_checkBox_enhanced_detection_stateChanged(int)", Fire::State, true},
    {"checkBox_semantics_output", "on_checkBox_semantics_output_stateChanged(int)", Fire::State, true},
    {"hole_checkBox", "on_hole_checkBox_stateChanged(int)", Fire::State, true},
    {"spinBox_obs_index", "on_spinBox_obs_index_valueChanged(int)", Fire::Value, true},
    {"comboBox_obs_area_type", "on_comboBox_obs_area_type_currentIndexChanged(int)", Fire::Index, true},
    {"comboBox_pallet_quick", "on_comboBox_pallet_quick_currentIndexChanged(QString)", Fire::Index, true},
    {"doubleSpinBox_forklift_2d_enhance_minx", "on_doubleSpinBox_forklift_2d_enhance_minx_valueChanged(double)",
     Fire::Value, true},
    {"doubleSpinBox_forklift_2d_enhance_maxx", "on_doubleSpinBox_forklift_2d_enhance_maxx_valueChanged(double)",
     Fire::Value, true},
    {"doubleSpinBox_forklift_2d_enhance_miny", "on_doubleSpinBox_forklift_2d_enhance_miny_valueChanged(double)",
     Fire::Value, true},
    {"doubleSpinBox_forklift_2d_enhance_maxy", "on_doubleSpinBox_forklift_2d_enhance_maxy_valueChanged(double)",
     Fire::Value, true},
    {"hole_doubleSpinBox_FarD", "on_hole_doubleSpinBox_FarD_valueChanged(double)", Fire::Value, true},
    {"hole_doubleSpinBox_NeaD", "on_hole_doubleSpinBox_NeaD_valueChanged(double)", Fire::Value, true},
    {"hole_doubleSpinBox_HafD", "on_hole_doubleSpinBox_HafD_valueChanged(double)", Fire::Value, true},
    {"hole_doubleSpinBox_Res", "on_hole_doubleSpinBox_Res_valueChanged(double)", Fire::Value, true},
    {"hole_doubleSpinBox_HalTh", "on_hole_doubleSpinBox_HalTh_valueChanged(double)", Fire::Value, true},
    {"hole_doubleSpinBox_MinTh", "on_hole_doubleSpinBox_MinTh_valueChanged(double)", Fire::Value, true},
};
// clang-format on

std::vector<Connection> built() {
  // Returns only the rows whose widget the form builds. The table counts, the declared-slot
  // comparison and the parameterised instantiation all take their rows from here.
  std::vector<Connection> rows;
  for (const Connection& c : kConnections)
    if (c.built) rows.push_back(c);
  return rows;
}

// The form built on the probe window, with the warnings Qt printed meanwhile.
struct Probe {
  // The window the form is built on. The tests read its hits map, slot name to call count, to see
  // which slots ran.
  ProbeWindow window;
  Ui::MainWindow ui;
  QStringList warnings;
  Probe() {
    // The capture lives only around setupUi, so it collects the warnings Qt prints while the form
    // is built and connected by name.
    formtest::WarningCapture capture;
    ui.setupUi(&window);
    warnings = capture.warnings;
  }
};

TEST(FormConnections, TableHoldsEveryPairOfTheWindow) {
  // There are 56 rows and 56 of them are built, so every row's widget must be present in the form.
  EXPECT_EQ(std::size(kConnections), 56u);
  EXPECT_EQ(built().size(), 56u);
}

TEST(FormConnections, ProbeDeclaresExactlyTheBuiltRows) {
  QSet<QString> declared;
  // Starting at methodOffset skips the slots inherited from QMainWindow and its bases, so only the
  // probe window's own slots are compared.
  const QMetaObject* meta = &ProbeWindow::staticMetaObject;
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    // methodSignature is the normalized "name(types)" form, which is the same form as the table's
    // slot column.
    if (method.methodType() == QMetaMethod::Slot) declared << QString::fromLatin1(method.methodSignature());
  }
  QSet<QString> expected;
  for (const Connection& c : built()) expected << QString::fromLatin1(c.slot);
  // The sets must be equal. A probe slot with no row, or a built row whose slot the probe lacks,
  // both fail.
  EXPECT_EQ(declared, expected);
}

TEST(FormConnections, EverySlotFindsItsSignal) {
  Probe probe;
  // connectSlotsByName warns for a slot whose object or signal it cannot find. Any such warning
  // means a table row or a form object name is wrong.
  for (const QString& warning : probe.warnings) EXPECT_FALSE(warning.contains("connectSlotsByName")) << warning.toStdString();
  for (const Connection& c : built()) EXPECT_NE(formtest::find(probe.window, c.object), nullptr) << c.object;
}

class FormConnection : public testing::TestWithParam<Connection> {};

TEST_P(FormConnection, SignalRunsItsSlotOnce) {
  Probe probe;
  const Connection& c = GetParam();
  QObject* object = formtest::find(probe.window, c.object);
  ASSERT_NE(object, nullptr);
  // Building the form must not already have called any slot, otherwise the count checked at the
  // end would be off.
  ASSERT_TRUE(probe.window.hits.isEmpty());
  switch (c.fire) {
    case Fire::Click:
    // State rows are check boxes. A click toggles the check state, which emits stateChanged, the
    // signal their slot listens to.
    case Fire::State: {
      auto* button = qobject_cast<QAbstractButton*>(object);
      ASSERT_NE(button, nullptr);
      button->click();
      break;
    }
    case Fire::Index: {
      auto* combo = qobject_cast<QComboBox*>(object);
      ASSERT_NE(combo, nullptr);
      // Adding items to an empty combo box makes index 0 current and emits currentIndexChanged.
      // The blocker keeps that first emission from reaching the slot, so the count stays at one.
      if (combo->count() < 2) {  // a list the shell fills (the pallet presets): two items, added unheard
        const QSignalBlocker blocker(combo);
        combo->addItems({"preset_a", "preset_b"});
      }
      // Index 1 differs from the current index 0, so exactly one currentIndexChanged is emitted.
      combo->setCurrentIndex(1);
      break;
    }
    case Fire::Value: {
      auto* spin = qobject_cast<QAbstractSpinBox*>(object);
      ASSERT_NE(spin, nullptr);
      const QVariant before = spin->property("value");
      // One step up changes the value unless it already sits at the maximum. In that case the
      // check on the next line steps down instead, so the value changes exactly once.
      spin->stepBy(1);
      if (spin->property("value") == before) spin->stepBy(-1);  // at the top of its range
      break;
    }
  }
  QString slot = QString::fromLatin1(c.slot);
  // Cuts the parameter list, so "on_qz_min_clicked()" becomes "on_qz_min_clicked", the key form
  // the probe's hits map uses.
  slot.truncate(slot.indexOf('('));
  // Exactly one entry with count 1 means the intended slot ran once and no other slot ran. For
  // check boxes this also means no clicked slot fired alongside stateChanged.
  EXPECT_EQ(probe.window.hits, (QMap<QString, int>{{slot, 1}}));
}

// The pallet preset slot takes the text overload of currentIndexChanged: it receives the item's text.
TEST(FormConnections, PalletPresetSlotReceivesTheItemText) {
  Probe probe;
  QComboBox* combo = probe.ui.comboBox_pallet_quick;
  ASSERT_EQ(combo->count(), 0);
  // Adding to the empty combo box makes this item current and emits a first change carrying its
  // text.
  combo->addItem(QString::fromUtf8("标准托盘"));  // the first item becomes current
  combo->addItem(QString::fromUtf8("川字托盘"));
  // The move to index 1 emits the second text. Setting the same index again emits nothing, so the
  // list holds exactly two texts.
  combo->setCurrentIndex(1);
  combo->setCurrentIndex(1);  // no change, no call
  EXPECT_EQ(probe.window.palletPresets, QStringList({QString::fromUtf8("标准托盘"), QString::fromUtf8("川字托盘")}));
}

// Each case is named after its widget's object name, which is already a valid test name. Two built
// rows for one object would give duplicate names.
INSTANTIATE_TEST_SUITE_P(Built, FormConnection, testing::ValuesIn(built()),
                         [](const testing::TestParamInfo<Connection>& info) { return std::string(info.param.object); });

}  // namespace
