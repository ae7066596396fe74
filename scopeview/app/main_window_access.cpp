// The main window's access levels (the switch and what each level shows), the foldable parameter
// groups, the tool-page buttons, the context-menu actions and the device-information rows.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMenu>
#include <QSettings>
#include <QTreeWidget>

#include <array>

#include "camera_wrapper.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

namespace {

// The codes of the two levels above the normal one: settings of "./conf/QZSQAPP.ini" (group
// "access"), with the built-in values as defaults. They are compared, never logged or shown.
QString AccessCode(const char* key, const char* fallback) {
  QSettings ini(QStringLiteral("./conf/QZSQAPP.ini"), QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  return ini.value(QStringLiteral("access/") + key, QString::fromLatin1(fallback)).toString();
}

// The group table: number, caption label, group widget (object names of the form).
struct GroupRow {
  int num;
  const char* caption;
  const char* group;
};
constexpr GroupRow kGroups[] = {
    {1, "label_0", "group_imgshow_set"}, {2, "label_22", "gb_rgb_ctrl"},   {3, "label_", "gb_tof_ctrl"},
    {4, "label_1", "group_filter"},      {5, "label_128", "widget_tigger"}, {6, "label_23", "gb_camera_ctrl"},
    {7, "label_164", "widget_hard_interface"}, {10, "label_24", "widget_waican"},
    {11, "label_58", "widget_waican_2"}, {12, "label_62", "widget_4"},      {20, "label_70", "widget_7"},
    {21, "label_76", "widget_13"},       {22, "label_174", "widget_sdk_conf"},
};

}  // namespace

// Works as a toggle. At level 0 it asks for a code, and at level 1 or 2 it returns to level 0
// without asking.
void MainWindow::on_pushButton_switch_admin_clicked() {
  int level = 0;
  if (accessLevel == 0) {
    bool accepted = false;
    const QString code = QInputDialog::getText(this, QStringLiteral("登录"), QStringLiteral("请输入密码："),
                                               QLineEdit::Password, QString(), &accepted);
    // A cancelled dialog counts as empty input. Empty input that matches no code leaves the level
    // at 0 without the warning tip.
    const QString typed = accepted ? code : QString();
    // The admin code is compared first, so if both settings held the same text the result would be
    // level 1.
    if (typed == AccessCode("admin_code", "tulip8063")) {
      level = 1;
    } else if (typed == AccessCode("developer_code", "kmv.icwpiejxx.jqdos")) {
      level = 2;
    } else if (!typed.isEmpty()) {
      ShowWarningTip(this, "密码错误!");
    }
  }
  // Reaching the level already held does nothing more: no tip, no server start and no restyle. For
  // example, a wrong code typed at level 0 gives 0 == accessLevel and returns here.
  if (level == accessLevel) return;
  accessLevel = level;
  // The test server is started on each entry into level 2, so a logout followed by a new developer
  // login starts it again.
  if (level == 2) {
    ShowInfoTip(this, "已进入开发者模式!");
    StartTestServer();
  }
  ApplyAccessLevel();
}

// Makes visibility and styling follow accessLevel. Levels 1 and 2 both count as admin, and only
// level 2 counts as developer. It must run after every change of accessLevel.
void MainWindow::ApplyAccessLevel() {
  Ui::MainWindow& ui = *ui_;
  const bool admin = accessLevel != 0;
  const bool developer = accessLevel == 2;
  for (QWidget* w : {ui.widget_admin_2d, ui.widget_admin_3d, ui.widget_admin_show, ui.widget_admin_func,
                     ui.widget_admin_other, ui.widget_admin_pallet})
    w->setVisible(admin);
  // The extra filter widgets need both the filter mode at index 2 and an admin level.
  ui.widget_filter_more->setVisible(ui.comboBox_filter_mode->currentIndex() == 2 && admin);
  for (QWidget* w : {ui.widget_dev_func, ui.widget_dev_2d, ui.widget_dev_3d, ui.widget_dev_collect})
    w->setVisible(developer);
  for (QWidget* w : std::initializer_list<QWidget*>{ui.line_3, ui.label_205, ui.doubleSpinBox_obs_sector_accuracy,
                                                    ui.label_158, ui.motion_blur, ui.label_159, ui.log_level,
                                                    ui.pushButton_export_log, ui.checkBox_ob_debug})
    w->setVisible(admin);

  // Level 1 frames the panels in red. Level 2 gets the other colour, and at level 0 the framed
  // panels are hidden.
  const QString frame = accessLevel == 1 ? QStringLiteral("ff2424") : QStringLiteral("CF0DFF ");
  for (QWidget* w : {ui.widget_admin_2d, ui.widget_admin_3d, ui.widget_admin_show, ui.widget_admin_func,
                     ui.widget_admin_other, ui.widget_admin_pallet, ui.widget_dev_func, ui.widget_dev_2d,
                     ui.widget_dev_3d, ui.widget_dev_collect})
    w->setStyleSheet(QStringLiteral("#%1{border: 1px solid #%2;border-radius: 4px;}").arg(w->objectName(), frame));

  // Both branches style the same widgets, so each switch overwrites whatever the other branch set.
  if (admin) {
    // g and b are shared prefixes. e, d and l swap colours between admin and developer: line_1
    // gets e, line_2 gets d, and both gradients use l.
    const QString g = QStringLiteral("{background: qlineargradient(x1:0,y1:1,x2:1,y2:1,stop:0 #1b1d21,");
    const QString b = QStringLiteral("border: 1px solid #");
    const QString e = developer ? QStringLiteral("0c98dc;") : QStringLiteral("ffffff;");
    const QString d = developer ? QStringLiteral("980c2c;") : QStringLiteral("ff2424;");
    const QString l = developer ? QStringLiteral("ff2424") : QStringLiteral("0c98dc");
    ui.line_2->setStyleSheet(b + d);
    ui.line_1->setStyleSheet(b + e);
    ui.lab_nul_img->setStyleSheet(QStringLiteral("border-image:url(./res/Ablock.png)"));
    ui.pushButton_switch_admin->setStyleSheet(QStringLiteral("border-image:url(./res/admin.png)"));
    ui.widget_5->setStyleSheet("#widget_5" + g + " stop:0.4 #" + l + ", stop:0.6 #1b1d21) }");
    ui.widget_2->setStyleSheet("#widget_2" + g + " stop:0.6 #" + l + ", stop:0.4 #1b1d21) }");
  } else {
    // Empty style sheets drop the gradients, so the widgets fall back to the styles they inherit.
    ui.widget_5->setStyleSheet(QString());
    ui.widget_2->setStyleSheet(QString());
    ui.line_1->setStyleSheet(QStringLiteral("border: 1px solid black;"));
    ui.lab_nul_img->setStyleSheet(QStringLiteral("border-image:url(./res/block.png)"));
    ui.line_2->setStyleSheet(QStringLiteral("border: 1px solid #0c98dc;background-color:#0c98dc"));
    ui.pushButton_switch_admin->setStyleSheet(QStringLiteral("border:0px solid #0c98dc;background-color:transparent;"));
  }
}

// Flips the flag stored for num, then makes the caption image and the group's visibility follow
// it. at() throws std::out_of_range when num is beyond groupShown_.
void MainWindow::ToggleGroup(int num, QLabel* caption, QWidget* group) {
  bool& shown = groupShown_.at(static_cast<size_t>(num));
  shown = !shown;
  caption->setStyleSheet(QStringLiteral("QLabel{border-image:url(./res/group_%1.png); }")
                             .arg(shown ? QStringLiteral("show") : QStringLiteral("hide")));
  group->setVisible(shown);
}

// Has two modes. A nonzero num toggles that one group, and 0 shows or hides every group of the
// current tool page.
void MainWindow::GroupChecked(int num) {
  if (num != 0) {
    for (const GroupRow& row : kGroups) {
      if (row.num != num) continue;
      auto* caption = findChild<QLabel*>(QString::fromLatin1(row.caption));
      auto* group = findChild<QWidget*>(QString::fromLatin1(row.group));
      // When findChild misses either widget the flag is left as it is, so through this path the
      // flag and the widget's visibility stay in step.
      if (caption != nullptr && group != nullptr) ToggleGroup(num, caption, group);
    }
    return;
  }
  // Any other sender, and a direct call with no sender, means hide all.
  const bool wanted = sender() != nullptr && sender() == ui_->toolButton_all_show;
  const int page = ui_->tabWidget_tool->currentIndex();
  if (page < 0 || page > 2) return;
  // Example: page 1 gives 10 to 18 and page 2 gives 20 to 28. Page 0 starts at 1, not 0, because 0
  // would re-enter this branch.
  const int first = page == 0 ? 1 : page * 10;
  const int last = page == 0 ? 8 : page * 10 + 8;
  for (int n = first; n <= last; ++n) {
    // Only groups whose flag differs are toggled, so pressing show-all twice changes nothing the
    // second time. Numbers without a kGroups row toggle nothing, so their flags never change.
    if (groupShown_.at(static_cast<size_t>(n)) != wanted) GroupChecked(n);
  }
}

// pushButton_other opens the right dock on tool page 2 without needing a camera. The other buttons
// need an opened current camera.
void MainWindow::MainButton() {
  Ui::MainWindow& ui = *ui_;
  QObject* from = sender();
  int target = 0;
  if (from == ui.pushButton_other) {
    ui.dockWidget->show();
    // OpenDevice counts firstOpenPending down; until it reaches 0 the scroll area keeps a
    // background image.
    if (firstOpenPending != 0) {
      ui.scrollAreaWidgetContents->setStyleSheet(
          QStringLiteral("#scrollAreaWidgetContents{border-image:url(./res/backimg%1.png);border:0px solid blue;}")
              .arg(ui.dockWidget->isVisible() ? QString() : QStringLiteral("2")));
    }
    ui.tabWidget_tool->setCurrentIndex(2);
    return;
  }
  // pushButton_alg selects page 1. Any other sender also shows the left dock and selects page 0.
  if (from == ui.pushButton_alg) {
    target = 1;
  } else {
    ui.dockWidget_left->show();
  }
  const CameraPtr camera = CurrentCamera();
  // Without an opened camera, the left dock may already have been shown but the page does not
  // change.
  if (!camera || !camera->opened) return;
  ui.dockWidget->show();
  // The value read with id 1065 decides which obstacle rows show.
  ShowObstacle2Rows(camera->GetIntValue(1065, false).cur_value);
  ui.tabWidget_tool->setCurrentIndex(target);
}

void MainWindow::ShowObstacle2Rows(int mode) {
  // Only 4 and 1 act: 4 shows the rows, 1 hides them, and any other value leaves them as they
  // were.
  if (mode != 1 && mode != 4) return;
  Ui::MainWindow& ui = *ui_;
  for (QWidget* w : std::initializer_list<QWidget*>{ui.widget_15, ui.label_127, ui.checkBox_ob_semantics, ui.label_98,
                                                    ui.checkBox_ob_simple_output, ui.label_126,
                                                    ui.checkBox_ob_none_semantic_cluster_output})
    w->setVisible(mode == 4);
}

// The id goes into the action's data. MenuAction switches on it, and MenuPopup shows only the
// action whose id fits the camera's state. The menu becomes the action's parent and owner.
void MainWindow::AddMenuAction(QWidget* menu, const char* text, int id) {
  auto* action = new QAction(QString::fromUtf8(text), menu);
  action->setData(id);
  action->setVisible(true);
  menu->addAction(action);
  // The string-based connect finds the slot by name at run time, so MenuAction must stay declared
  // as a slot.
  connect(action, SIGNAL(triggered()), this, SLOT(MenuAction()));
}

void MainWindow::MenuAction() {
  auto* action = qobject_cast<QAction*>(sender());
  if (action == nullptr) return;
  QTreeWidgetItem* item = ui_->tree_camera->currentItem();
  switch (action->data().toInt()) {
    // 1000 closes and 1001 opens the tree's current item, which may be null. 1002 copies column 1
    // of the selected information row.
    case 1000: CloseDevice(item, false); break;
    case 1001: OpenDevice(item); break;
    case 1002: {
      QTreeWidgetItem* row = ui_->tree_camera_prop->currentItem();
      // Guards both a missing selection and a row with no value column.
      if (row == nullptr || row->columnCount() < 2) return;
      QApplication::clipboard()->setText(row->text(1));
      break;
    }
    default: break;
  }
}

// Several codes share one name, such as 1003 and 1007 or 2003 to 2005. Any code not listed returns
// the text "null".
std::string MainWindow::CameraModelName(int device_type) {
  switch (device_type) {
    case 1001: return "Q5";
    case 1002: return "Q8";
    case 1003: case 1007: return "Q6Pro";
    case 1004: return "Q6_MEGA";
    case 1005: case 1006: return "Q6";
    case 2001: return "R7";
    case 2002: return "R5";
    case 2003: case 2004: case 2005: return "R5Max";
    case 2101: return "R8";
    case 2108: return "R74";
    case 2109: return "R74Pro";
    case 2110: return "R74Ultra";
    case 2201: return "R77";
    case 3001: return "U7";
    case 3002: return "U5";
    case 4001: return "W7";
    case 4002: return "W5";
    case 5001: return "Y8";
    case 5002: return "Y6";
    case 6001: return "Z7Pro";
    case 6002: return "Z5Pro";
    default: return "null";
  }
}

void MainWindow::AddDeviceInfoRow(const QString& caption, const char* value) {
  auto* row = new QTreeWidgetItem(ui_->tree_camera_prop);
  row->setText(0, caption);
  // A null value gives an empty cell, and the text is shown in upper case.
  row->setText(1, QString::fromUtf8(value != nullptr ? value : "").toUpper());
}

// Returns an empty pointer when currentHandle is not in cameraMap, for example before any device
// was chosen or after RefreshCameraTree removed it.
CameraPtr MainWindow::CurrentCamera() const {
  const auto it = cameraMap.find(currentHandle);
  return it == cameraMap.end() ? CameraPtr() : it->second;
}
